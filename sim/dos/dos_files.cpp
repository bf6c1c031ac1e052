// Files: handles (3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 45h, 46h), deleting and renaming (41h, 56h)
// and attributes (43h), over the file table (file_table.h), which keeps the handles and the
// system files they point to and checks sharing on DOS 3.0 and later. There a file that is
// open anywhere cannot be deleted or renamed; that is refused with 5, the code a DOS with file
// sharing loaded gives those two calls. DOS 2.x has no sharing and ignores the mode bits.
#include <stdio.h>

#include <algorithm>

#include "sim/dos/dos.h"
#include "sim/dos/dos_internal.h"

namespace sim {
namespace {

using namespace open_mode;

// The attributes a program may give a file; the volume-label and directory bits are not
// attributes of a file.
constexpr uint8_t kFileAttributes =
    attribute::kReadOnly | attribute::kHidden | attribute::kSystem | attribute::kArchive;

// A write of no bytes makes the file end at the file pointer: it is cut there, or grows up to
// it with zero bytes when the disk has room for them (a full disk leaves it as it is).
bool CutOrExtend(Drive& drive, const PathParts& path, uint32_t position) {
  int64_t size = drive.FileSize(path);
  if (size < 0) return false;
  int64_t growth = int64_t(position) - size;
  if (growth > 0 && drive.FreeBytes() >= 0 && growth > drive.FreeBytes()) return true;
  return drive.SetFileSize(path, position);
}

}  // namespace

std::vector<OpenFileRecord> Dos::OpenFiles() const { return files_.OpenFiles(); }

void Dos::CloseProcessFiles(uint16_t psp) {
  files_.ReleaseAll(psp);
  searches_.Forget(psp);
}

SystemFile* Dos::FileOfHandle(uint16_t handle) { return files_.FileOf(current_psp_, handle); }

void Dos::HoldFiles(const std::vector<HeldFile>& held) {
  for (const HeldFile& file : held) {
    DosPath path;
    Drive* drive = nullptr;
    if (ResolvePath(file.path, &path) == 0) drive = DriveAt(path.drive);
    if (!drive || drive->Kind(path.parts) != EntryKind::kFile)
      throw MachineFault("the held file " + file.path + " is no file of the machine");
    if (!files_.Hold(path, uint8_t(file.mode & 0x07), uint8_t((file.mode >> 4) & 0x07)))
      throw MachineFault("the system file table has no room for the held file " + file.path);
  }
}

uint8_t Dos::AttributesOf(const DosPath& path, EntryKind kind) {
  std::optional<uint8_t> set = DriveAt(path.drive)->Attributes(path.parts);
  if (kind == EntryKind::kDirectory) return uint8_t(attribute::kDirectory | set.value_or(0));
  return set.value_or(attribute::kArchive);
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
    if (uint16_t error =
            files_.SharingConflict(current_psp_, path, kReadWriteAccess, kCompatibility))
      return Fail(r, error);
  }
  uint16_t handle;
  if (uint16_t error = files_.Open(current_psp_, path, kReadWriteAccess, kCompatibility, &handle))
    return Fail(r, error);
  if (!drive.CreateFile(path.parts)) {
    files_.Release(current_psp_, handle);
    return Fail(r, dos_error::kAccessDenied);
  }
  drive.SetAttributes(path.parts, uint8_t(r.cx | attribute::kArchive));
  r.ax = handle;
  Succeed(r);
}

// DOS 2.x ignores the sharing bits; later versions refuse a mode above deny-none.
void Dos::OpenFile(Regs& r) {
  uint8_t access = r.al() & 0x07;
  uint8_t sharing = major_ < 3 ? kCompatibility : uint8_t((r.al() >> 4) & 0x07);
  if (access > kReadWriteAccess || sharing > kDenyNone) return Fail(r, dos_error::kInvalidAccess);
  DosPath path;
  Drive* place = FilePlaceAt(r, &path);
  if (!place) return;
  Drive& drive = *place;
  EntryKind kind = drive.Kind(path.parts);
  if (kind == EntryKind::kNone) return Fail(r, dos_error::kFileNotFound);
  if (kind == EntryKind::kDirectory ||
      (access != kReadAccess && (AttributesOf(path, kind) & attribute::kReadOnly)))
    return Fail(r, dos_error::kAccessDenied);
  if (uint16_t error = files_.SharingConflict(current_psp_, path, access, sharing))
    return Fail(r, error);
  uint16_t handle;
  if (uint16_t error = files_.Open(current_psp_, path, access, sharing, &handle))
    return Fail(r, error);
  r.ax = handle;
  Succeed(r);
}

void Dos::CloseHandle(Regs& r) {
  if (!FileOfHandle(r.bx)) return Fail(r, dos_error::kInvalidHandle);
  files_.Release(current_psp_, r.bx);
  Succeed(r);
}

// The line is typed to its end before any of it is read, as DOS's buffered input does.
void Dos::ReadHandle(Regs& r) {
  SystemFile* file = FileOfHandle(r.bx);
  if (!file) return Fail(r, dos_error::kInvalidHandle);
  std::vector<uint8_t> bytes;
  if (file->kind == SystemFile::kConsole) {
    bytes = console_.ReadInput(r.cx);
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
      for (uint8_t c : bytes) console_.Put(c);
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
  drive.SetStamp(file->path.parts, std::nullopt);
  drive.SetAttributes(file->path.parts,
                      uint8_t(AttributesOf(file->path, EntryKind::kFile) | attribute::kArchive));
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
      files_.IsOpenUnderSharing(path) || !drive.DeleteFile(path.parts))
    return Fail(r, dos_error::kAccessDenied);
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
  if (moves_directory || files_.IsOpenUnderSharing(from) || !drive.Rename(from.parts, to.parts))
    return Fail(r, dos_error::kAccessDenied);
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
  if ((r.cx & ~kFileAttributes) || !drive.SetAttributes(path.parts, uint8_t(r.cx)))
    return Fail(r, dos_error::kAccessDenied);
  Succeed(r);
}

// 45h: a second handle for the system file of BX; 46h: handle CX made one for it, closing
// what CX had open first.
void Dos::DuplicateHandle(Regs& r) {
  uint16_t copy = r.cx;
  uint16_t error = r.ah() == 0x46 ? files_.ForceDuplicate(current_psp_, r.bx, r.cx)
                                  : files_.Duplicate(current_psp_, r.bx, &copy);
  if (error != 0) return Fail(r, error);
  if (r.ah() == 0x45) r.ax = copy;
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
  Drive& drive = *DriveAt(file->path.drive);
  if (r.al() == 1) {
    if (!drive.SetStamp(file->path.parts, uint32_t(r.dx) << 16 | r.cx))
      return Fail(r, dos_error::kAccessDenied);
    return Succeed(r);
  }
  time_t modified = 0;
  for (const DirectoryEntry& entry : drive.List(ParentOf(file->path.parts)))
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
  if (!directory.empty() && directory.back() != '\\' && directory.back() != ':') directory += '\\';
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
  if (if_there > 2 || if_not > 1 || (r.bl() & 0x07) > 2) return Fail(r, dos_error::kInvalidAccess);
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
