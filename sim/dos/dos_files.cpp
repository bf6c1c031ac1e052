// Files: handles (3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h), deleting and renaming (41h, 56h) and
// attributes (43h). Each process has a job file table of 20 handles in its PSP at 18h, each
// byte the index of an entry of the system file table, FFh for a free handle; a child gets a
// copy of its parent's, so both share the open files, and an entry is free again when the
// last handle that points to it is closed.
//
// DOS 3.0 and later check sharing as a DOS with file sharing loaded does: every open system
// file of a path keeps the sharing mode and access it was opened with, and a new open (3Dh)
// or create (3Ch) of that path is refused with 32 when the two exclude each other. A file
// that is open anywhere cannot be deleted or renamed; that is refused with 5, the code such
// a DOS gives those two calls. DOS 2.x has no sharing and ignores the mode bits.
#include <stdio.h>

#include <algorithm>

#include "sim/dos/dos.h"
#include "sim/dos/dos_internal.h"
#include "sim/pc/bios.h"

namespace sim {
namespace {

constexpr uint16_t kJobFileEntries = 20;
constexpr uint8_t kFreeHandle = 0xFF;
// The system file table, as FILES=20 gives it; its first three entries are devices.
constexpr size_t kSystemFiles = 20;
constexpr uint8_t kAuxDevice = 0, kConsoleDevice = 1, kPrinterDevice = 2;
constexpr uint8_t kStandardHandles[] = {kConsoleDevice, kConsoleDevice, kConsoleDevice,
                                        kAuxDevice, kPrinterDevice};

// The attributes a program may give a file; the volume-label and directory bits are not
// attributes of a file.
constexpr uint8_t kFileAttributes = attribute::kReadOnly | attribute::kHidden |
                                    attribute::kSystem | attribute::kArchive;

// A line typed at the keyboard through INT 16h, echoed, Backspace taking back the last
// character, ending in CR LF.
std::vector<uint8_t> ReadTypedLine(Machine& machine) {
  Bios& bios = machine.bios();
  std::vector<uint8_t> line;
  for (;;) {
    Regs key;
    machine.Interrupt(0x16, key);
    uint8_t c = key.al();
    if (c == '\r') break;
    if (c == '\b' && !line.empty()) {
      line.pop_back();
      for (uint8_t echo : {'\b', ' ', '\b'}) bios.Teletype(echo);
    } else if (c != 0 && c != '\b') {
      line.push_back(c);
      bios.Teletype(c);
    }
  }
  bios.Teletype('\r');
  bios.Teletype('\n');
  line.insert(line.end(), {'\r', '\n'});
  return line;
}

// The sharing modes of an open, bits 4 to 6 of its AL, and its access codes, bits 0 to 2.
constexpr uint8_t kCompatibility = 0, kDenyAll = 1, kDenyWrite = 2, kDenyRead = 3, kDenyNone = 4;
constexpr uint8_t kReadAccess = 0, kWriteAccess = 1, kReadWriteAccess = 2;

// Whether a file open with a sharing mode lets another open in for `access`: deny-all lets
// nobody in, deny-write readers only, deny-read writers only, deny-none everybody.
bool ModeAdmits(uint8_t sharing, uint8_t access) {
  switch (sharing) {
    case kDenyNone:
      return true;
    case kDenyWrite:
      return access == kReadAccess;
    case kDenyRead:
      return access == kWriteAccess;
    default:
      return false;
  }
}

// The rule table of two opens of one file. Compatibility opens never exclude each other.
// Compatibility mode mixed with a sharing mode excludes when two processes are involved; a
// process's own compatibility open counts as deny-none against its own sharing-mode open.
// Two sharing-mode opens exclude each other when either mode refuses the other's access.
bool Excludes(uint8_t open_sharing, uint8_t open_access, bool same_process, uint8_t sharing,
              uint8_t access) {
  if (open_sharing == kCompatibility && sharing == kCompatibility) return false;
  if (open_sharing == kCompatibility || sharing == kCompatibility) {
    if (!same_process) return true;
    if (open_sharing == kCompatibility) open_sharing = kDenyNone;
    if (sharing == kCompatibility) sharing = kDenyNone;
  }
  return !ModeAdmits(open_sharing, access) || !ModeAdmits(sharing, open_access);
}

uint32_t JobFileEntry(uint16_t psp, uint16_t handle) {
  return Memory::Linear(psp, uint16_t(psp::kJobFileTable + handle));
}

// A write of no bytes makes the file end at the file pointer: it is cut there, or grows up to
// it with zero bytes when the disk has room for them (a full disk leaves it as it is).
bool CutOrExtend(Drive& drive, const PathParts& path, uint32_t position) {
  int64_t size = drive.FileSize(path);
  if (size < 0) return false;
  int64_t growth = int64_t(position) - size;
  if (growth > 0 && drive.free_bytes() >= 0 && growth > drive.free_bytes()) return true;
  return drive.SetFileSize(path, position);
}

}  // namespace

void Dos::OpenStandardDevices(uint16_t shell_psp) {
  system_files_.assign(kSystemFiles, SystemFile{});
  system_files_[kAuxDevice].kind = SystemFile::kNullDevice;
  system_files_[kConsoleDevice].kind = SystemFile::kConsole;
  system_files_[kPrinterDevice].kind = SystemFile::kNullDevice;
  for (uint16_t handle = 0; handle < kJobFileEntries; ++handle)
    memory_.Write8(JobFileEntry(shell_psp, handle), kFreeHandle);
  for (uint16_t handle = 0; handle < sizeof kStandardHandles; ++handle) {
    memory_.Write8(JobFileEntry(shell_psp, handle), kStandardHandles[handle]);
    ++system_files_[kStandardHandles[handle]].handles;
  }
}

void Dos::InheritHandles(uint16_t parent, uint16_t child) {
  for (uint16_t handle = 0; handle < kJobFileEntries; ++handle) {
    uint8_t entry = memory_.Read8(JobFileEntry(parent, handle));
    if (entry < system_files_.size() && system_files_[entry].kind != SystemFile::kFree)
      ++system_files_[entry].handles;
    else
      entry = kFreeHandle;
    memory_.Write8(JobFileEntry(child, handle), entry);
  }
}

std::vector<OpenFileRecord> Dos::OpenFiles() const {
  std::vector<OpenFileRecord> open;
  for (const SystemFile& file : system_files_)
    if (file.kind == SystemFile::kFile && file.owner != 0)
      open.push_back(OpenFileRecord{file.path.Full(), file.owner, file.handles});
  return open;
}

void Dos::CloseProcessFiles(uint16_t psp) {
  for (uint16_t handle = 0; handle < kJobFileEntries; ++handle) ReleaseHandle(psp, handle);
  dtas_.erase(psp);
}

Dos::SystemFile* Dos::FileOfHandle(uint16_t handle) {
  if (handle >= kJobFileEntries) return nullptr;
  uint8_t entry = memory_.Read8(JobFileEntry(current_psp_, handle));
  if (entry >= system_files_.size() || system_files_[entry].kind == SystemFile::kFree)
    return nullptr;
  return &system_files_[entry];
}

void Dos::ReleaseHandle(uint16_t psp, uint16_t handle) {
  uint8_t entry = memory_.Read8(JobFileEntry(psp, handle));
  memory_.Write8(JobFileEntry(psp, handle), kFreeHandle);
  if (entry >= system_files_.size()) return;
  SystemFile& file = system_files_[entry];
  if (file.kind == SystemFile::kFree) return;
  // The devices stay open whatever closes them.
  if (--file.handles <= 0 && file.kind == SystemFile::kFile) file = SystemFile{};
}

uint16_t Dos::OpenHandle(const DosPath& path, uint8_t access, uint8_t sharing,
                         uint16_t* handle) {
  uint16_t free_handle = 0;
  while (free_handle < kJobFileEntries &&
         memory_.Read8(JobFileEntry(current_psp_, free_handle)) != kFreeHandle)
    ++free_handle;
  size_t entry = 0;
  while (entry < system_files_.size() && system_files_[entry].kind != SystemFile::kFree) ++entry;
  if (free_handle == kJobFileEntries || entry == system_files_.size())
    return dos_error::kTooManyOpenFiles;
  system_files_[entry] = SystemFile{SystemFile::kFile, path, 0, access, sharing, current_psp_, 1};
  memory_.Write8(JobFileEntry(current_psp_, free_handle), uint8_t(entry));
  *handle = free_handle;
  return 0;
}

uint16_t Dos::SharingConflict(const DosPath& path, uint8_t access, uint8_t sharing) const {
  if (major_ < 3) return 0;
  std::string full = path.Full();
  for (const SystemFile& open : system_files_) {
    if (open.kind != SystemFile::kFile || open.path.Full() != full) continue;
    if (Excludes(open.sharing, open.access, open.owner == current_psp_, sharing, access))
      return dos_error::kSharingViolation;
  }
  return 0;
}

bool Dos::IsOpenUnderSharing(const DosPath& path) const {
  if (major_ < 3) return false;
  std::string full = path.Full();
  return std::any_of(system_files_.begin(), system_files_.end(), [&](const SystemFile& open) {
    return open.kind == SystemFile::kFile && open.path.Full() == full;
  });
}

void Dos::HoldFiles(const std::vector<HeldFile>& held) {
  for (const HeldFile& file : held) {
    DosPath path;
    Drive* drive = nullptr;
    if (ResolvePath(file.path, &path) == 0) drive = DriveAt(path.drive);
    if (!drive || drive->Kind(path.parts) != EntryKind::kFile)
      throw MachineFault("the held file " + file.path + " is no file of the machine");
    auto free_entry = std::find_if(system_files_.begin(), system_files_.end(),
                                   [](const SystemFile& f) { return f.kind == SystemFile::kFree; });
    if (free_entry == system_files_.end())
      throw MachineFault("the system file table has no room for the held file " + file.path);
    *free_entry = SystemFile{SystemFile::kFile, path, 0, uint8_t(file.mode & 0x07),
                             uint8_t((file.mode >> 4) & 0x07), 0, 1};
  }
}

uint8_t Dos::AttributesOf(const DosPath& path, EntryKind kind) const {
  auto found = attributes_.find(path.Full());
  if (kind == EntryKind::kDirectory)
    return uint8_t(attribute::kDirectory | (found == attributes_.end() ? 0 : found->second));
  return found == attributes_.end() ? attribute::kArchive : found->second;
}

Drive* Dos::FilePlaceAt(Regs& r, DosPath* path) {
  uint16_t error = ResolvePathAt(r.ds, r.dx, path);
  if (error == 0) error = CheckPlace(*path, *DriveAt(path->drive));
  if (error == 0) return DriveAt(path->drive);
  Fail(r, error);
  return nullptr;
}

// DOS marks a file it creates as not yet backed up: the archive bit joins the attributes in CX.
void Dos::CreateFile(Regs& r) {
  DosPath path;
  Drive* place = FilePlaceAt(r, &path);
  if (!place) return;
  Drive& drive = *place;
  EntryKind kind = drive.Kind(path.parts);
  if (kind == EntryKind::kDirectory || (r.cx & ~kFileAttributes) != 0 ||
      (kind == EntryKind::kFile && (AttributesOf(path, kind) & attribute::kReadOnly)))
    return Fail(r, dos_error::kAccessDenied);
  if (kind == EntryKind::kFile) {
    if (uint16_t error = SharingConflict(path, kReadWriteAccess, kCompatibility))
      return Fail(r, error);
  }
  uint16_t handle;
  if (uint16_t error = OpenHandle(path, kReadWriteAccess, kCompatibility, &handle))
    return Fail(r, error);
  if (!drive.CreateFile(path.parts)) {
    ReleaseHandle(current_psp_, handle);
    return Fail(r, dos_error::kAccessDenied);
  }
  attributes_[path.Full()] = uint8_t(r.cx | attribute::kArchive);
  r.ax = handle;
  Succeed(r);
}

// DOS 2.x ignores the sharing bits; later versions refuse a mode above deny-none.
void Dos::OpenFile(Regs& r) {
  uint8_t access = r.al() & 0x07;
  uint8_t sharing = major_ < 3 ? kCompatibility : uint8_t((r.al() >> 4) & 0x07);
  if (access > kReadWriteAccess || sharing > kDenyNone)
    return Fail(r, dos_error::kInvalidAccess);
  DosPath path;
  Drive* place = FilePlaceAt(r, &path);
  if (!place) return;
  Drive& drive = *place;
  EntryKind kind = drive.Kind(path.parts);
  if (kind == EntryKind::kNone) return Fail(r, dos_error::kFileNotFound);
  if (kind == EntryKind::kDirectory ||
      (access != kReadAccess && (AttributesOf(path, kind) & attribute::kReadOnly)))
    return Fail(r, dos_error::kAccessDenied);
  if (uint16_t error = SharingConflict(path, access, sharing)) return Fail(r, error);
  uint16_t handle;
  if (uint16_t error = OpenHandle(path, access, sharing, &handle)) return Fail(r, error);
  r.ax = handle;
  Succeed(r);
}

void Dos::CloseHandle(Regs& r) {
  if (!FileOfHandle(r.bx)) return Fail(r, dos_error::kInvalidHandle);
  ReleaseHandle(current_psp_, r.bx);
  Succeed(r);
}

// The line is typed to its end before any of it is read, as DOS's buffered input does.
std::vector<uint8_t> Dos::ReadConsole(uint16_t count) {
  if (console_line_.empty()) console_line_ = ReadTypedLine(machine_);
  size_t taken = std::min<size_t>(count, console_line_.size());
  std::vector<uint8_t> bytes(console_line_.begin(), console_line_.begin() + long(taken));
  console_line_.erase(console_line_.begin(), console_line_.begin() + long(taken));
  return bytes;
}

void Dos::ReadHandle(Regs& r) {
  SystemFile* file = FileOfHandle(r.bx);
  if (!file) return Fail(r, dos_error::kInvalidHandle);
  std::vector<uint8_t> bytes;
  if (file->kind == SystemFile::kConsole) {
    bytes = ReadConsole(r.cx);
  } else if (file->kind == SystemFile::kFile) {
    if (file->access == 1) return Fail(r, dos_error::kAccessDenied);
    if (!DriveAt(file->path.drive)->ReadAt(file->path.parts, file->position, r.cx, &bytes))
      return Fail(r, dos_error::kAccessDenied);
    file->position += uint32_t(bytes.size());
  }
  memory_.WriteBytes(Memory::Linear(r.ds, r.dx), bytes.data(), bytes.size());
  r.ax = uint16_t(bytes.size());
  Succeed(r);
}

// A full disk takes what it can: the call succeeds with AX short of CX.
void Dos::WriteHandle(Regs& r) {
  SystemFile* file = FileOfHandle(r.bx);
  if (!file) return Fail(r, dos_error::kInvalidHandle);
  uint32_t at = Memory::Linear(r.ds, r.dx);
  std::vector<uint8_t> bytes;
  for (uint16_t i = 0; i < r.cx; ++i) bytes.push_back(memory_.Read8(at + i));
  if (file->kind != SystemFile::kFile) {
    if (file->kind == SystemFile::kConsole)
      for (uint8_t c : bytes) ConsoleOut(c);
    r.ax = r.cx;
    return Succeed(r);
  }
  if (file->access == 0) return Fail(r, dos_error::kAccessDenied);
  Drive& drive = *DriveAt(file->path.drive);
  uint32_t written = 0;
  if (bytes.empty()) {
    if (!CutOrExtend(drive, file->path.parts, file->position))
      return Fail(r, dos_error::kAccessDenied);
  } else if (!drive.WriteFile(file->path.parts, file->position, bytes, &written)) {
    return Fail(r, dos_error::kAccessDenied);
  }
  file->written = true;
  stamps_.erase(file->path.Full());
  attributes_[file->path.Full()] =
      uint8_t(AttributesOf(file->path, EntryKind::kFile) | attribute::kArchive);
  file->position += written;
  r.ax = uint16_t(written);
  Succeed(r);
}

// The pointer is DOS's unsigned 32-bit one: a move before the start wraps, and only the next
// read or write finds out.
void Dos::SeekHandle(Regs& r) {
  SystemFile* file = FileOfHandle(r.bx);
  if (!file) return Fail(r, dos_error::kInvalidHandle);
  if (r.al() > 2) return Fail(r, dos_error::kInvalidFunction);
  uint32_t offset = uint32_t(r.cx) << 16 | r.dx;
  uint32_t base = 0;
  if (file->kind == SystemFile::kFile) {
    if (r.al() == 1) base = file->position;
    if (r.al() == 2) base = uint32_t(DriveAt(file->path.drive)->FileSize(file->path.parts));
    file->position = base + offset;
  }
  uint32_t position = file->kind == SystemFile::kFile ? file->position : 0;
  r.ax = uint16_t(position);
  r.dx = uint16_t(position >> 16);
  Succeed(r);
}

void Dos::DeleteFile(Regs& r) {
  DosPath path;
  Drive* place = FilePlaceAt(r, &path);
  if (!place) return;
  Drive& drive = *place;
  EntryKind kind = drive.Kind(path.parts);
  if (kind == EntryKind::kNone) return Fail(r, dos_error::kFileNotFound);
  if (kind == EntryKind::kDirectory || (AttributesOf(path, kind) & attribute::kReadOnly) ||
      IsOpenUnderSharing(path) || !drive.DeleteFile(path.parts))
    return Fail(r, dos_error::kAccessDenied);
  attributes_.erase(path.Full());
  stamps_.erase(path.Full());
  Succeed(r);
}

// A file may move to another directory of its drive; a directory only takes a new name in
// its own parent.
void Dos::RenameFile(Regs& r) {
  DosPath from, to;
  if (uint16_t error = ResolvePathAt(r.ds, r.dx, &from)) return Fail(r, error);
  if (uint16_t error = ResolvePathAt(r.es, r.di, &to)) return Fail(r, error);
  if (from.drive != to.drive) return Fail(r, dos_error::kNotSameDevice);
  Drive& drive = *DriveAt(from.drive);
  if (uint16_t error = CheckPlace(from, drive)) return Fail(r, error);
  EntryKind kind = drive.Kind(from.parts);
  if (kind == EntryKind::kNone) return Fail(r, dos_error::kFileNotFound);
  if (uint16_t error = CheckPlace(to, drive)) return Fail(r, error);
  bool moves_directory =
      kind == EntryKind::kDirectory && ParentOf(from.parts) != ParentOf(to.parts);
  if (moves_directory || IsOpenUnderSharing(from) || !drive.Rename(from.parts, to.parts))
    return Fail(r, dos_error::kAccessDenied);
  auto found = attributes_.find(from.Full());
  if (found != attributes_.end()) {
    attributes_[to.Full()] = found->second;
    attributes_.erase(from.Full());
  }
  Succeed(r);
}

void Dos::FileAttributes(Regs& r) {
  if (r.al() > 1) return Fail(r, dos_error::kInvalidFunction);
  DosPath path;
  Drive* place = FilePlaceAt(r, &path);
  if (!place) return;
  Drive& drive = *place;
  EntryKind kind = drive.Kind(path.parts);
  if (kind == EntryKind::kNone) return Fail(r, dos_error::kFileNotFound);
  if (r.al() == 0) {
    r.cx = AttributesOf(path, kind);
    r.ax = r.cx;
    return Succeed(r);
  }
  if (r.cx & ~kFileAttributes) return Fail(r, dos_error::kAccessDenied);
  attributes_[path.Full()] = uint8_t(r.cx);
  Succeed(r);
}

// 45h: a second handle for the system file of BX; 46h: handle CX made one for it, closing
// what CX had open first.
void Dos::DuplicateHandle(Regs& r) {
  if (!FileOfHandle(r.bx)) return Fail(r, dos_error::kInvalidHandle);
  uint8_t entry = memory_.Read8(JobFileEntry(current_psp_, r.bx));
  uint16_t target = r.cx;
  if (r.ah() == 0x46) {
    if (target >= kJobFileEntries) return Fail(r, dos_error::kInvalidHandle);
    if (target == r.bx) return Succeed(r);
    ReleaseHandle(current_psp_, target);
  } else {
    target = 0;
    while (target < kJobFileEntries &&
           memory_.Read8(JobFileEntry(current_psp_, target)) != kFreeHandle)
      ++target;
    if (target == kJobFileEntries) return Fail(r, dos_error::kTooManyOpenFiles);
    r.ax = target;
  }
  memory_.Write8(JobFileEntry(current_psp_, target), entry);
  ++system_files_[entry].handles;
  Succeed(r);
}

// 57h: AL 0 gives the date and time of the file's last write (DX, CX), AL 1 sets them.
void Dos::FileStamp(Regs& r) {
  SystemFile* file = FileOfHandle(r.bx);
  if (r.al() > 1) return Fail(r, dos_error::kInvalidFunction);
  if (!file) return Fail(r, dos_error::kInvalidHandle);
  if (file->kind != SystemFile::kFile) {
    // A device has no date: DOS gives the clock's.
    if (r.al() == 0) r.cx = r.dx = 0;
    return Succeed(r);
  }
  if (r.al() == 1) {
    stamps_[file->path.Full()] = uint32_t(r.dx) << 16 | r.cx;
    return Succeed(r);
  }
  time_t modified = 0;
  for (const DirectoryEntry& entry : DriveAt(file->path.drive)->List(ParentOf(file->path.parts)))
    if (UpperCase(entry.name) == file->path.parts.back()) modified = entry.modified;
  uint32_t stamp = Stamp(file->path, modified);
  r.cx = uint16_t(stamp);
  r.dx = uint16_t(stamp >> 16);
  Succeed(r);
}

// 5Ah: a new file with a name of eight hex digits that no entry of the directory at DS:DX
// has, which DOS appends to the path there.
void Dos::CreateUniqueFile(Regs& r) {
  uint32_t at = Memory::Linear(r.ds, r.dx);
  std::string directory = ReadText(at, kMaxPath - 13);
  if (!directory.empty() && directory.back() != '\\' && directory.back() != ':')
    directory += '\\';
  for (int attempt = 0; attempt < 0x100; ++attempt) {
    char name[9];
    snprintf(name, sizeof name, "%08X", unsigned(++unique_names_ * 0x1F3Bu));
    DosPath path;
    if (uint16_t error = ResolvePath(directory + name, &path)) return Fail(r, error);
    if (DriveAt(path.drive)->Kind(path.parts) != EntryKind::kNone) continue;
    std::string full = directory + name;
    memory_.WriteBytes(at, full.c_str(), full.size() + 1);
    return CreateFile(r);
  }
  Fail(r, dos_error::kAccessDenied);
}

// 5Bh: 3Ch for a name that nothing has yet.
void Dos::CreateNewFile(Regs& r) {
  DosPath path;
  Drive* place = FilePlaceAt(r, &path);
  if (!place) return;
  if (place->Kind(path.parts) != EntryKind::kNone) return Fail(r, dos_error::kFileExists);
  CreateFile(r);
}

// 6Ch: open, create or replace the file at DS:SI as DL's actions say (bits 0 to 3 for a file
// that is there: 0 fail, 1 open, 2 replace; bits 4 to 7 for one that is not: 0 fail,
// 1 create), with BL's access and sharing as in 3Dh. CX gives back what was done.
void Dos::ExtendedOpen(Regs& r) {
  uint8_t if_there = r.dl() & 0x0F, if_not = r.dl() >> 4;
  if (if_there > 2 || if_not > 1 || (r.bl() & 0x07) > 2)
    return Fail(r, dos_error::kInvalidAccess);
  Regs call = r;
  call.dx = r.si;
  DosPath path;
  Drive* place = FilePlaceAt(call, &path);
  if (!place) return Fail(r, call.ax);
  bool there = place->Kind(path.parts) != EntryKind::kNone;
  uint16_t action = 0;
  if (there && if_there == 1) {
    call.ax = uint16_t(0x3D00 | r.bl());
    OpenFile(call);
    action = 1;
  } else if (there && if_there == 2) {
    CreateFile(call);
    action = 3;
  } else if (!there && if_not == 1) {
    CreateFile(call);
    action = 2;
  } else {
    return Fail(r, there ? dos_error::kFileExists : dos_error::kFileNotFound);
  }
  r.ax = call.ax;
  r.flags = call.flags;
  if (!call.carry()) r.cx = action;
}

}  // namespace sim
