// DOS's drives and their directories (directories.h), and the checks of a path that the
// other services share (dos_internal.h).
#include "sim/dos/directories.h"

#include "sim/dos/dos_internal.h"

namespace sim {
namespace {

// The longest current directory DOS keeps, without drive and leading backslash; DOS hands it
// back in a 64-byte buffer, its closing zero included.
constexpr size_t kMaxCurrentDirectory = 63;

// The drive letter of a number, A for 0.
char Letter(uint8_t drive) { return char('A' + drive); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Splits at backslashes (or slashes, which DOS takes as well); keeps empty names, which the
// caller refuses.
PathParts Split(const std::string& text) {
  // The loop runs one step past the last character, so the end of the text closes the last name as
  // a separator would. "A\B" gives A and B, "A\" gives A and an empty name, and an empty text
  // gives one empty name, not none.
  PathParts parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsSeparator(text[i])) continue;
    parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

// Full() puts three characters, such as "C:\", before the first name; without them the root
// becomes "".
std::string Joined(const DosPath& path) { return path.Full().substr(3); }

}  // namespace

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// The path must have at least one part, as the end is stepped back without a check; callers handle
// the root first.
PathParts ParentOf(const PathParts& path) { return PathParts(path.begin(), path.end() - 1); }

// Checks where an entry would stand, not whether it exists: the parent must be a directory and no
// name, the last included, may hold a wildcard. The root has no parent and is refused.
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

Directories::Directories(Drives drives, const std::map<uint8_t, DriveConfig>& configs,
                         uint8_t current_drive)
    : current_drive_(current_drive) {
  for (auto& [number, drive] : drives) {
    auto configured = configs.find(number);
    std::string directory = configured == configs.end() ? "" : configured->second.current_directory;
    drives_[number] = DriveState{std::move(drive), directory};
  }
  // The map never loses a drive later, so this also ensures that Select finds a last entry in it.
  if (!drives_.count(current_drive_))
    throw MachineFault(std::string("the current drive ") + Letter(current_drive_) +
                       ": is not one of the machine's drives");
}

Drive* Directories::DriveAt(uint8_t number) const {
  auto found = drives_.find(number);
  return found == drives_.end() ? nullptr : found->second.drive.get();
}

uint8_t Directories::Select(uint8_t number) {
  if (drives_.count(number)) current_drive_ = number;
  // The map is ordered by number, so its last key is the highest drive. With A and C alone the
  // count is 3, answered as 5; with G as the highest it is 7.
  uint8_t count = uint8_t(drives_.rbegin()->first + 1);
  return count < 5 ? 5 : count;
}

// Builds the parts from the drive's current directory or its root, then applies the names one by
// one. With GAMES\SAVE current on C, "c:..\new" becomes C:\GAMES\NEW. The result is written only
// on success, and has no parts for the root.
uint16_t Directories::Resolve(const std::string& path, DosPath* resolved) const {
  std::string rest = path;
  uint8_t drive = current_drive_;
  if (rest.size() >= 2 && rest[1] == ':') {
    // Either case of C gives 2. A character below A wraps to a high number, as "1" gives 240, and
    // is left to the lookup below.
    drive = uint8_t(UpperCase(rest.substr(0, 1))[0] - 'A');
    rest = rest.substr(2);
  }
  auto found = drives_.find(drive);
  if (found == drives_.end() || !found->second.drive->HasDisk()) return dos_error::kPathNotFound;
  PathParts parts;
  if (rest.empty() || !IsSeparator(rest[0])) {
    const std::string& current = found->second.current_directory;
    // Splitting "" would add an empty name to the root.
    if (!current.empty()) parts = Split(current);
  } else {
    rest = rest.substr(1);
  }
  // Nothing left after the drive or the first separator names the starting directory itself, so it
  // must not reach Split, whose single empty name would be refused.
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

// A configured directory is stored without a check of its length, so it is cut here to fit the
// caller's buffer; Change refuses a longer one.
uint16_t Directories::CurrentDirectory(uint8_t from_one, std::string* directory) const {
  auto found = drives_.find(Named(from_one));
  if (found == drives_.end()) return dos_error::kInvalidDrive;
  *directory = found->second.current_directory.substr(0, kMaxCurrentDirectory);
  return 0;
}

uint16_t Directories::Change(const std::string& text) {
  DosPath path;
  if (uint16_t error = Resolve(text, &path)) return error;
  for (const std::string& part : path.parts)
    if (HasWildcard(part)) return dos_error::kPathNotFound;
  if (DriveAt(path.drive)->Kind(path.parts) != EntryKind::kDirectory ||
      Joined(path).size() > kMaxCurrentDirectory)
    return dos_error::kPathNotFound;
  // Kept in the form Resolve splits again for the next relative path.
  drives_[path.drive].current_directory = Joined(path);
  return 0;
}

uint16_t Directories::Make(const std::string& text) {
  // An empty name is no path to make, where it would otherwise name the current directory.
  if (text.empty()) return dos_error::kPathNotFound;
  DosPath path;
  if (uint16_t error = Resolve(text, &path)) return error;
  // Resolve succeeds only for a drive that is there, so the pointer is not null.
  Drive& drive = *DriveAt(path.drive);
  // Tested before CheckPlace, which would answer path not found for the root.
  if (path.parts.empty()) return dos_error::kAccessDenied;
  if (uint16_t error = CheckPlace(path, drive)) return error;
  // The drive is asked to make the directory only when neither a file nor a directory has the
  // name.
  if (drive.Kind(path.parts) != EntryKind::kNone || !drive.MakeDirectory(path.parts))
    return dos_error::kAccessDenied;
  return 0;
}

uint16_t Directories::Remove(const std::string& text) {
  DosPath path;
  if (uint16_t error = Resolve(text, &path)) return error;
  Drive& drive = *DriveAt(path.drive);
  if (path.parts.empty()) return dos_error::kAccessDenied;
  if (uint16_t error = CheckPlace(path, drive)) return error;
  // A name that is missing and one that belongs to a file get the same answer.
  if (drive.Kind(path.parts) != EntryKind::kDirectory) return dos_error::kPathNotFound;
  if (UpperCase(drives_.at(path.drive).current_directory) == Joined(path))
    return dos_error::kCurrentDirectory;
  if (!drive.RemoveDirectory(path.parts)) return dos_error::kAccessDenied;
  return 0;
}

}  // namespace sim
