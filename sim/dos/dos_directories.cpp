// Directories (39h, 3Ah, 3Bh) and the searches of a directory (4Eh, 4Fh, directory_search.h)
// through the disk transfer address (1Ah, 2Fh).
#include "sim/dos/dos.h"
#include "sim/dos/dos_internal.h"

namespace sim {
namespace {

// The longest current directory DOS keeps, without drive and leading backslash.
constexpr size_t kMaxCurrentDirectory = 63;

std::string Joined(const DosPath& path) { return path.Full().substr(3); }

}  // namespace

void Dos::MakeDirectory(Regs& r) {
  // An empty name is no path to make, where it would otherwise name the current directory.
  if (ReadText(Memory::Linear(r.ds, r.dx), 1).empty()) return Fail(r, dos_error::kPathNotFound);
  DosPath path;
  if (uint16_t error = ResolvePathAt(r.ds, r.dx, &path)) return Fail(r, error);
  Drive& drive = *DriveAt(path.drive);
  if (path.parts.empty()) return Fail(r, dos_error::kAccessDenied);
  if (uint16_t error = CheckPlace(path, drive)) return Fail(r, error);
  if (drive.Kind(path.parts) != EntryKind::kNone || !drive.MakeDirectory(path.parts))
    return Fail(r, dos_error::kAccessDenied);
  Succeed(r);
}

void Dos::RemoveDirectory(Regs& r) {
  DosPath path;
  if (uint16_t error = ResolvePathAt(r.ds, r.dx, &path)) return Fail(r, error);
  Drive& drive = *DriveAt(path.drive);
  if (path.parts.empty()) return Fail(r, dos_error::kAccessDenied);
  if (uint16_t error = CheckPlace(path, drive)) return Fail(r, error);
  if (drive.Kind(path.parts) != EntryKind::kDirectory) return Fail(r, dos_error::kPathNotFound);
  if (UpperCase(drives_[path.drive].current_directory) == Joined(path))
    return Fail(r, dos_error::kCurrentDirectory);
  if (!drive.RemoveDirectory(path.parts)) return Fail(r, dos_error::kAccessDenied);
  Succeed(r);
}

// Changes the current directory of the drive the path names, which need not be the current
// drive; the current drive stays as it is.
void Dos::ChangeDirectory(Regs& r) {
  DosPath path;
  if (uint16_t error = ResolvePathAt(r.ds, r.dx, &path)) return Fail(r, error);
  for (const std::string& part : path.parts)
    if (HasWildcard(part)) return Fail(r, dos_error::kPathNotFound);
  if (DriveAt(path.drive)->Kind(path.parts) != EntryKind::kDirectory ||
      Joined(path).size() > kMaxCurrentDirectory)
    return Fail(r, dos_error::kPathNotFound);
  drives_[path.drive].current_directory = Joined(path);
  Succeed(r);
}

}  // namespace sim
