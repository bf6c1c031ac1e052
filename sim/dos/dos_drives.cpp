// Drives and current directories: the current drive (0Eh, 19h), the current directory of
// each drive (47h), how a path a program gives becomes a full one, and the faults of a drive's
// disk, raised around the services rather than inside each of them.
#include "sim/dos/dos.h"
#include "sim/dos/dos_internal.h"

namespace sim {
namespace {

// DOS hands the current directory back in a 64-byte buffer, its closing zero included.
constexpr size_t kMaxCurrentDirectory = 63;

// The drive letter of a number, A for 0.
char Letter(uint8_t drive) { return char('A' + drive); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits at backslashes (or slashes, which DOS takes as well); keeps empty names, which the
// caller refuses.
PathParts Split(const std::string& text) {
  PathParts parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsSeparator(text[i])) continue;
    parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

}  // namespace

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

PathParts ParentOf(const PathParts& path) { return PathParts(path.begin(), path.end() - 1); }

uint16_t CheckPlace(const DosPath& path, const Drive& drive) {
  if (path.parts.empty()) return dos_error::kPathNotFound;
  for (const std::string& part : path.parts)
    if (HasWildcard(part)) return dos_error::kPathNotFound;
  if (drive.Kind(ParentOf(path.parts)) != EntryKind::kDirectory) return dos_error::kPathNotFound;
  return 0;
}

std::string DosPath::Full() const {
  std::string full = std::string(1, Letter(drive)) + ":\\";
  for (size_t i = 0; i < parts.size(); ++i) full += (i ? "\\" : "") + parts[i];
  return full;
}

Drive* Dos::DriveAt(uint8_t number) {
  auto found = drives_.find(number);
  return found == drives_.end() ? nullptr : found->second.drive.get();
}

uint16_t Dos::ResolvePath(const std::string& path, DosPath* resolved) const {
  std::string rest = path;
  uint8_t drive = current_drive_;
  if (rest.size() >= 2 && rest[1] == ':') {
    drive = uint8_t(UpperCase(rest.substr(0, 1))[0] - 'A');
    rest = rest.substr(2);
  }
  auto found = drives_.find(drive);
  if (found == drives_.end() || !found->second.drive->HasDisk()) return dos_error::kPathNotFound;
  PathParts parts;
  if (rest.empty() || !IsSeparator(rest[0])) {
    const std::string& current = found->second.current_directory;
    if (!current.empty()) parts = Split(current);
  } else {
    rest = rest.substr(1);
  }
  for (const std::string& part : rest.empty() ? PathParts{} : Split(rest)) {
    if (part.empty()) return dos_error::kPathNotFound;
    if (part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return dos_error::kPathNotFound;
      parts.pop_back();
      continue;
    }
    parts.push_back(UpperCase(part));
  }
  *resolved = DosPath{drive, parts};
  return 0;
}

uint16_t Dos::ResolvePathAt(uint16_t segment, uint16_t offset, DosPath* resolved) const {
  return ResolvePath(ReadText(Memory::Linear(segment, offset), kMaxPath), resolved);
}

Dos::DriveUse Dos::DriveUseOf(const Regs& r) {
  DosPath path;
  auto on_path = [&](bool writes) {
    if (ResolvePathAt(r.ds, r.ah() == 0x6C ? r.si : r.dx, &path) != 0) return DriveUse{};
    return DriveUse{true, path.drive, writes};
  };
  auto on_handle = [&](bool writes) {
    SystemFile* file = FileOfHandle(r.bx);
    if (!file || file->kind != SystemFile::kFile) return DriveUse{};
    return DriveUse{true, file->path.drive, writes};
  };
  switch (r.ah()) {
    case 0x39:
    case 0x3A:
    case 0x3C:
    case 0x41:
    case 0x56:
    case 0x5A:
    case 0x5B:
    case 0x6C: return on_path(true);
    case 0x3B:
    case 0x3D:
    case 0x4E: return on_path(false);
    case 0x43: return on_path(r.al() == 1);
    case 0x4B: return r.al() == 0 || r.al() == 3 ? on_path(false) : DriveUse{};
    case 0x3F:
    case 0x42: return on_handle(false);
    case 0x40: return on_handle(true);
    case 0x57: return on_handle(r.al() == 1);
    case 0x47: {
      uint8_t drive = r.dl() == 0 ? current_drive_ : uint8_t(r.dl() - 1);
      return drives_.count(drive) ? DriveUse{true, drive, false} : DriveUse{};
    }
    default: return DriveUse{};
  }
}

// An ignored critical error cannot make the disk do what it refused: the call is left undone
// and fails with the error code of the critical error, as DOS's extended error gives it.
bool Dos::StrikesDriveFault(Regs& r) {
  DriveUse use = DriveUseOf(r);
  if (!use.touches) return false;
  std::optional<uint8_t> code = DriveAt(use.drive)->CriticalError(use.writes);
  if (!code) return false;
  if (!RaiseCriticalError(r, *code, use.drive, use.writes))
    Fail(r, uint16_t(dos_error::kFirstCriticalError + *code));
  return true;
}

void Dos::GetCurrentDirectory(Regs& r) {
  uint8_t drive = r.dl() == 0 ? current_drive_ : uint8_t(r.dl() - 1);
  auto found = drives_.find(drive);
  if (found == drives_.end()) return Fail(r, dos_error::kInvalidDrive);
  std::string directory = found->second.current_directory.substr(0, kMaxCurrentDirectory);
  memory_.WriteBytes(Memory::Linear(r.ds, r.si), directory.c_str(), directory.size() + 1);
  r.ax = 0x0100;
  Succeed(r);
}

// DOS gives the number of drive letters it knows, at least 5 (LASTDRIVE), and ignores a
// drive it does not have.
void Dos::SelectDrive(Regs& r) {
  if (drives_.count(r.dl())) current_drive_ = r.dl();
  uint8_t count = uint8_t(drives_.rbegin()->first + 1);
  r.set_al(count < 5 ? 5 : count);
}

}  // namespace sim
