// DOS's files over the file table (files.h).
#include "sim/dos/files.h"

#include <stdio.h>
#include <time.h>

#include <algorithm>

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

// DOS's packed local date and time: years from 1980, seconds in steps of two.
uint16_t DosDate(const struct tm& t) {
  int year = std::max(t.tm_year + 1900, 1980);
  return uint16_t((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}
uint16_t DosTime(const struct tm& t) {
  return uint16_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

}  // namespace

void Files::Hold(const std::vector<HeldFile>& held) {
  for (const HeldFile& file : held) {
    DosPath path;
    Drive* drive = nullptr;
    if (resolve_(file.path, &path) == 0) drive = drive_of_(path.drive);
    if (!drive || drive->Kind(path.parts) != EntryKind::kFile)
      throw MachineFault("the held file " + file.path + " is no file of the machine");
    if (!table_.Hold(path, uint8_t(file.mode & 0x07), uint8_t((file.mode >> 4) & 0x07)))
      throw MachineFault("the system file table has no room for the held file " + file.path);
  }
}

uint8_t Files::AttributesOf(const DosPath& path, EntryKind kind) {
  std::optional<uint8_t> set = drive_of_(path.drive)->Attributes(path.parts);
  if (kind == EntryKind::kDirectory) return uint8_t(attribute::kDirectory | set.value_or(0));
  return set.value_or(attribute::kArchive);
}

uint32_t Files::StampOf(const DosPath& path, time_t modified) {
  if (std::optional<uint32_t> set = drive_of_(path.drive)->Stamp(path.parts)) return *set;
  struct tm local {};
  localtime_r(&modified, &local);
  return uint32_t(DosDate(local)) << 16 | DosTime(local);
}

EntryDetails Files::DetailsOf(const DosPath& path, const DirectoryEntry& entry) {
  return EntryDetails{AttributesOf(path, entry.kind), StampOf(path, entry.modified)};
}

uint16_t Files::Place(const std::string& text, DosPath* path, Drive** drive) {
  uint16_t error = resolve_(text, path);
  if (error == 0) error = CheckPlace(*path, *drive_of_(path->drive));
  if (error == 0) *drive = drive_of_(path->drive);
  return error;
}

uint16_t Files::Create(uint16_t psp, const std::string& text, uint16_t attributes,
                       uint16_t* handle) {
  DosPath path;
  Drive* drive = nullptr;
  if (uint16_t error = Place(text, &path, &drive)) return error;
  EntryKind kind = drive->Kind(path.parts);
  if (kind == EntryKind::kDirectory || (attributes & ~kFileAttributes) != 0 ||
      (kind == EntryKind::kFile && (AttributesOf(path, kind) & attribute::kReadOnly)))
    return dos_error::kAccessDenied;
  if (kind == EntryKind::kFile) {
    if (uint16_t error = table_.SharingConflict(psp, path, kReadWriteAccess, kCompatibility))
      return error;
  }
  if (uint16_t error = table_.Open(psp, path, kReadWriteAccess, kCompatibility, handle))
    return error;
  if (!drive->CreateFile(path.parts)) {
    table_.Release(psp, *handle);
    return dos_error::kAccessDenied;
  }
  drive->SetAttributes(path.parts, uint8_t(attributes | attribute::kArchive));
  return 0;
}

uint16_t Files::CreateNew(uint16_t psp, const std::string& text, uint16_t attributes,
                          uint16_t* handle) {
  DosPath path;
  Drive* drive = nullptr;
  if (uint16_t error = Place(text, &path, &drive)) return error;
  if (drive->Kind(path.parts) != EntryKind::kNone) return dos_error::kFileExists;
  return Create(psp, text, attributes, handle);
}

uint16_t Files::CreateUnique(uint16_t psp, const std::string& directory_text, uint16_t attributes,
                             std::string* full, uint16_t* handle) {
  std::string directory = directory_text;
  if (!directory.empty() && directory.back() != '\\' && directory.back() != ':') directory += '\\';
  for (int attempt = 0; attempt < 0x100; ++attempt) {
    char name[9];
    snprintf(name, sizeof name, "%08X", unsigned(++unique_names_ * 0x1F3Bu));
    DosPath path;
    if (uint16_t error = resolve_(directory + name, &path)) return error;
    if (drive_of_(path.drive)->Kind(path.parts) != EntryKind::kNone) continue;
    *full = directory + name;
    return Create(psp, *full, attributes, handle);
  }
  return dos_error::kAccessDenied;
}

// DOS 2.x ignores the sharing bits; later versions refuse a mode above deny-none.
uint16_t Files::Open(uint16_t psp, const std::string& text, uint8_t mode, uint16_t* handle) {
  uint8_t access = mode & 0x07;
  uint8_t sharing = major_ < 3 ? kCompatibility : uint8_t((mode >> 4) & 0x07);
  if (access > kReadWriteAccess || sharing > kDenyNone) return dos_error::kInvalidAccess;
  DosPath path;
  Drive* drive = nullptr;
  if (uint16_t error = Place(text, &path, &drive)) return error;
  EntryKind kind = drive->Kind(path.parts);
  if (kind == EntryKind::kNone) return dos_error::kFileNotFound;
  if (kind == EntryKind::kDirectory ||
      (access != kReadAccess && (AttributesOf(path, kind) & attribute::kReadOnly)))
    return dos_error::kAccessDenied;
  if (uint16_t error = table_.SharingConflict(psp, path, access, sharing)) return error;
  return table_.Open(psp, path, access, sharing, handle);
}

uint16_t Files::ExtendedOpen(uint16_t psp, const std::string& text, uint8_t actions, uint8_t mode,
                             uint16_t attributes, uint16_t* handle, ExtendedOpenAction* done) {
  uint8_t if_there = actions & 0x0F, if_not = actions >> 4;
  if (if_there > 2 || if_not > 1 || (mode & 0x07) > 2) return dos_error::kInvalidAccess;
  DosPath path;
  Drive* drive = nullptr;
  if (uint16_t error = Place(text, &path, &drive)) return error;
  bool there = drive->Kind(path.parts) != EntryKind::kNone;
  if (there && if_there == 1) {
    *done = ExtendedOpenAction::kOpened;
    return Open(psp, text, mode, handle);
  }
  if (there && if_there == 2) {
    *done = ExtendedOpenAction::kReplaced;
    return Create(psp, text, attributes, handle);
  }
  if (!there && if_not == 1) {
    *done = ExtendedOpenAction::kCreated;
    return Create(psp, text, attributes, handle);
  }
  return there ? dos_error::kFileExists : dos_error::kFileNotFound;
}

uint16_t Files::Close(uint16_t psp, uint16_t handle) {
  if (!table_.FileOf(psp, handle)) return dos_error::kInvalidHandle;
  table_.Release(psp, handle);
  return 0;
}

// The line is typed to its end before any of it is read, as DOS's buffered input does.
uint16_t Files::Read(uint16_t psp, uint16_t handle, uint16_t count, std::vector<uint8_t>* bytes) {
  SystemFile* file = table_.FileOf(psp, handle);
  if (!file) return dos_error::kInvalidHandle;
  bytes->clear();
  if (file->kind == SystemFile::kConsole) {
    *bytes = console_.ReadInput(count);
  } else if (file->kind == SystemFile::kFile) {
    if (file->access == kWriteAccess) return dos_error::kAccessDenied;
    if (!drive_of_(file->path.drive)->ReadAt(file->path.parts, file->position, count, bytes))
      return dos_error::kAccessDenied;
    file->position += uint32_t(bytes->size());
  }
  return 0;
}

uint16_t Files::Write(uint16_t psp, uint16_t handle, const std::vector<uint8_t>& bytes,
                      uint16_t* written) {
  SystemFile* file = table_.FileOf(psp, handle);
  if (!file) return dos_error::kInvalidHandle;
  if (file->kind != SystemFile::kFile) {
    if (file->kind == SystemFile::kConsole)
      for (uint8_t c : bytes) console_.Put(c);
    *written = uint16_t(bytes.size());
    return 0;
  }
  if (file->access == kReadAccess) return dos_error::kAccessDenied;
  Drive& drive = *drive_of_(file->path.drive);
  uint32_t taken = 0;
  if (bytes.empty()) {
    if (!CutOrExtend(drive, file->path.parts, file->position)) return dos_error::kAccessDenied;
  } else if (!drive.WriteFile(file->path.parts, file->position, bytes, &taken)) {
    return dos_error::kAccessDenied;
  }
  file->written = true;
  drive.SetStamp(file->path.parts, std::nullopt);
  drive.SetAttributes(file->path.parts,
                      uint8_t(AttributesOf(file->path, EntryKind::kFile) | attribute::kArchive));
  file->position += taken;
  *written = uint16_t(taken);
  return 0;
}

// The pointer is DOS's unsigned 32-bit one: a move before the start wraps, and only the next
// read or write finds out. A device's stays at 0.
uint16_t Files::Seek(uint16_t psp, uint16_t handle, uint8_t origin, uint32_t offset,
                     uint32_t* position) {
  SystemFile* file = table_.FileOf(psp, handle);
  if (!file) return dos_error::kInvalidHandle;
  if (origin > 2) return dos_error::kInvalidFunction;
  *position = 0;
  if (file->kind != SystemFile::kFile) return 0;
  uint32_t base = 0;
  if (origin == 1) base = file->position;
  if (origin == 2) base = uint32_t(drive_of_(file->path.drive)->FileSize(file->path.parts));
  file->position = base + offset;
  *position = file->position;
  return 0;
}

uint16_t Files::Delete(const std::string& text) {
  DosPath path;
  Drive* drive = nullptr;
  if (uint16_t error = Place(text, &path, &drive)) return error;
  EntryKind kind = drive->Kind(path.parts);
  if (kind == EntryKind::kNone) return dos_error::kFileNotFound;
  if (kind == EntryKind::kDirectory || (AttributesOf(path, kind) & attribute::kReadOnly) ||
      table_.IsOpenUnderSharing(path) || !drive->DeleteFile(path.parts))
    return dos_error::kAccessDenied;
  return 0;
}

uint16_t Files::Rename(const std::string& from_text, const std::string& to_text) {
  DosPath from, to;
  if (uint16_t error = resolve_(from_text, &from)) return error;
  if (uint16_t error = resolve_(to_text, &to)) return error;
  if (from.drive != to.drive) return dos_error::kNotSameDevice;
  Drive& drive = *drive_of_(from.drive);
  if (uint16_t error = CheckPlace(from, drive)) return error;
  EntryKind kind = drive.Kind(from.parts);
  if (kind == EntryKind::kNone) return dos_error::kFileNotFound;
  if (uint16_t error = CheckPlace(to, drive)) return error;
  bool moves_directory =
      kind == EntryKind::kDirectory && ParentOf(from.parts) != ParentOf(to.parts);
  if (moves_directory || table_.IsOpenUnderSharing(from) || !drive.Rename(from.parts, to.parts))
    return dos_error::kAccessDenied;
  return 0;
}

uint16_t Files::Attributes(const std::string& text, uint8_t* attributes) {
  DosPath path;
  Drive* drive = nullptr;
  if (uint16_t error = Place(text, &path, &drive)) return error;
  EntryKind kind = drive->Kind(path.parts);
  if (kind == EntryKind::kNone) return dos_error::kFileNotFound;
  *attributes = AttributesOf(path, kind);
  return 0;
}

uint16_t Files::SetAttributes(const std::string& text, uint16_t attributes) {
  DosPath path;
  Drive* drive = nullptr;
  if (uint16_t error = Place(text, &path, &drive)) return error;
  if (drive->Kind(path.parts) == EntryKind::kNone) return dos_error::kFileNotFound;
  if ((attributes & ~kFileAttributes) || !drive->SetAttributes(path.parts, uint8_t(attributes)))
    return dos_error::kAccessDenied;
  return 0;
}

uint16_t Files::Stamp(uint16_t psp, uint16_t handle, uint32_t* stamp) {
  SystemFile* file = table_.FileOf(psp, handle);
  if (!file) return dos_error::kInvalidHandle;
  // A device has no date: DOS gives the clock's.
  *stamp = 0;
  if (file->kind != SystemFile::kFile) return 0;
  time_t modified = 0;
  for (const DirectoryEntry& entry : drive_of_(file->path.drive)->List(ParentOf(file->path.parts)))
    if (UpperCase(entry.name) == file->path.parts.back()) modified = entry.modified;
  *stamp = StampOf(file->path, modified);
  return 0;
}

uint16_t Files::SetStamp(uint16_t psp, uint16_t handle, uint32_t stamp) {
  SystemFile* file = table_.FileOf(psp, handle);
  if (!file) return dos_error::kInvalidHandle;
  if (file->kind != SystemFile::kFile) return 0;
  if (!drive_of_(file->path.drive)->SetStamp(file->path.parts, stamp))
    return dos_error::kAccessDenied;
  return 0;
}

}  // namespace sim
