// Directories (39h, 3Ah, 3Bh) and the searches of a directory (4Eh, 4Fh) through the disk
// transfer address (1Ah, 2Fh).
//
// A search keeps its state where DOS keeps it, in the 21 reserved bytes at the start of the
// DTA, so that a program may run several searches at once from different DTAs:
//   00h      the drive, counted from 1
//   01h-0Bh  the name pattern as eleven characters, * already spread into ?
//   0Ch      the attribute mask
//   0Dh-0Eh  the index of the next entry of the directory to look at
//   0Fh-10h  which directory: an index into the directories searched so far, where DOS keeps
//            the directory's first cluster
// The entry found follows: attribute 15h, time 16h, date 18h, size 1Ah, name 1Eh.
#include <time.h>

#include <algorithm>

#include "sim/dos/dos.h"
#include "sim/dos/dos_internal.h"

namespace sim {
namespace {

namespace dta {
constexpr uint16_t kDrive = 0x00;
constexpr uint16_t kPattern = 0x01;
constexpr uint16_t kMask = 0x0C;
constexpr uint16_t kSearchStarted = 0x0D;  // nonzero once the search has found an entry
constexpr uint16_t kDirectory = 0x0F;
constexpr uint16_t kAttribute = 0x15;
constexpr uint16_t kTime = 0x16;
constexpr uint16_t kDate = 0x18;
constexpr uint16_t kSize = 0x1A;
constexpr uint16_t kName = 0x1E;
constexpr uint16_t kNameBytes = 13;
}  // namespace dta

constexpr size_t kPatternBytes = 11;

// The order of a directory's listing: "." and ".." first, then the names without regard to
// case. Whether `name` comes after `last` in it.
bool ListedAfter(const std::string& name, const std::string& last) {
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  if (rank(name) != rank(last)) return rank(name) > rank(last);
  return UpperCase(name) > UpperCase(last);
}
// The longest current directory DOS keeps, without drive and leading backslash.
constexpr size_t kMaxCurrentDirectory = 63;
// The attributes that hide an entry from a search that does not ask for them.
constexpr uint8_t kSearchedAttributes = attribute::kHidden | attribute::kSystem |
                                        attribute::kDirectory;

// Spreads one field of a name into the pattern: the characters in upper case, blanks after
// them, and a * making the rest of the field match anything.
void FillField(std::string* pattern, size_t at, size_t width, const std::string& field) {
  for (size_t i = 0; i < field.size() && i < width; ++i) {
    if (field[i] == '*') {
      std::fill(pattern->begin() + long(at + i), pattern->begin() + long(at + width), '?');
      return;
    }
    (*pattern)[at + i] = UpperCase(field.substr(i, 1))[0];
  }
}

// A name as the eleven characters of a directory entry (or a pattern as those it matches):
// "A*.C" is "A???????C  ". "." and ".." stay as they are, as their entries hold them.
std::string ElevenCharacters(const std::string& name) {
  std::string eleven(kPatternBytes, ' ');
  if (name == "." || name == "..") return eleven.replace(0, name.size(), name);
  size_t dot = name.find('.');
  FillField(&eleven, 0, 8, name.substr(0, dot));
  if (dot != std::string::npos) FillField(&eleven, 8, 3, name.substr(dot + 1));
  return eleven;
}

// Whether a host name can be a DOS name at all: eight characters at most, a dot and three at
// most, none that DOS refuses in a name. Others are invisible to DOS.
bool IsShortName(const std::string& name) {
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
  if (extension.find('.') != std::string::npos) return false;
  for (char c : base + extension)
    if (uint8_t(c) <= ' ' || std::string("\"*+,/:;<=>?[\\]|").find(c) != std::string::npos)
      return false;
  return true;
}

bool Matches(const std::string& pattern, const std::string& eleven) {
  for (size_t i = 0; i < kPatternBytes; ++i)
    if (pattern[i] != '?' && pattern[i] != eleven[i]) return false;
  return true;
}

// DOS's packed local date and time: years from 1980, seconds in steps of two.
uint16_t DosDate(const struct tm& t) {
  int year = std::max(t.tm_year + 1900, 1980);
  return uint16_t((year - 1980) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}
uint16_t DosTime(const struct tm& t) {
  return uint16_t(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
}

std::string Joined(const DosPath& path) { return path.Full().substr(3); }

}  // namespace

uint32_t Dos::Stamp(const DosPath& path, time_t modified) const {
  auto set = stamps_.find(path.Full());
  if (set != stamps_.end()) return set->second;
  struct tm local {};
  localtime_r(&modified, &local);
  return uint32_t(DosDate(local)) << 16 | DosTime(local);
}

void Dos::MakeDirectory(Regs& r) {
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
  attributes_.erase(path.Full());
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

FarPtr Dos::Dta() const {
  auto found = dtas_.find(current_psp_);
  return found == dtas_.end() ? FarPtr{0x80, current_psp_} : found->second;
}

void Dos::SetDta(Regs& r) { dtas_[current_psp_] = FarPtr{r.dx, r.ds}; }

void Dos::GetDta(Regs& r) {
  FarPtr dta = Dta();
  r.bx = dta.offset;
  r.es = dta.segment;
}

void Dos::FindFirst(Regs& r) {
  DosPath path;
  if (uint16_t error = ResolvePathAt(r.ds, r.dx, &path)) return Fail(r, error);
  if (path.parts.empty()) return Fail(r, dos_error::kPathNotFound);
  DosPath directory{path.drive, ParentOf(path.parts)};
  for (const std::string& part : directory.parts)
    if (HasWildcard(part)) return Fail(r, dos_error::kPathNotFound);
  if (DriveAt(path.drive)->Kind(directory.parts) != EntryKind::kDirectory)
    return Fail(r, dos_error::kPathNotFound);
  auto known = std::find_if(searched_directories_.begin(), searched_directories_.end(),
                            [&](const DosPath& d) { return d.Full() == directory.Full(); });
  size_t id = size_t(known - searched_directories_.begin());
  if (known == searched_directories_.end()) searched_directories_.push_back(directory);

  uint32_t at = Dta().linear();
  memory_.Write8(at + dta::kDrive, uint8_t(path.drive + 1));
  std::string pattern = ElevenCharacters(path.parts.back());
  memory_.WriteBytes(at + dta::kPattern, pattern.data(), kPatternBytes);
  memory_.Write8(at + dta::kMask, r.cl());
  memory_.Write16(at + dta::kSearchStarted, 0);
  memory_.Write16(at + dta::kDirectory, uint16_t(id));
  if (FindFromDta()) return Succeed(r);
  // DOS 2.x reports a first search that found nothing as a missing file.
  Fail(r, major_ < 3 ? dos_error::kFileNotFound : dos_error::kNoMoreFiles);
}

void Dos::FindNext(Regs& r) {
  uint16_t id = memory_.Read16(Dta().linear() + dta::kDirectory);
  if (id >= searched_directories_.size() || !FindFromDta())
    return Fail(r, dos_error::kNoMoreFiles);
  Succeed(r);
}

bool Dos::FindFromDta() {
  uint32_t at = Dta().linear();
  const DosPath& directory = searched_directories_[memory_.Read16(at + dta::kDirectory)];
  std::string pattern(kPatternBytes, ' ');
  for (size_t i = 0; i < kPatternBytes; ++i) pattern[i] = char(memory_.Read8(at + dta::kPattern + uint32_t(i)));
  uint8_t mask = memory_.Read8(at + dta::kMask);
  // A search for the volume label alone finds only the label, which these disks do not have.
  if (mask == attribute::kVolumeLabel && major_ >= 3) return false;

  std::vector<DirectoryEntry> entries;
  if (!directory.parts.empty())
    for (const char* dots : {".", ".."}) entries.push_back({dots, EntryKind::kDirectory, 0, 0});
  for (DirectoryEntry& entry : DriveAt(directory.drive)->List(directory.parts))
    if (IsShortName(entry.name)) entries.push_back(entry);

  // DOS keeps its place in the directory, so a search goes on after the name it found last
  // even when entries were deleted or made meanwhile; the listing is in a fixed order.
  size_t first = 0;
  if (memory_.Read16(at + dta::kSearchStarted) != 0) {
    std::string last;
    for (uint32_t i = 0; i < dta::kNameBytes; ++i) {
      char c = char(memory_.Read8(at + dta::kName + i));
      if (c == 0) break;
      last.push_back(c);
    }
    while (first < entries.size() && !ListedAfter(entries[first].name, last)) ++first;
  }
  for (size_t index = first; index < entries.size(); ++index) {
    const DirectoryEntry& entry = entries[index];
    std::string name = UpperCase(entry.name);
    DosPath path{directory.drive, directory.parts};
    path.parts.push_back(name);
    uint8_t attributes = name[0] == '.' ? uint8_t(attribute::kDirectory)
                                        : AttributesOf(path, entry.kind);
    if ((attributes & kSearchedAttributes & ~mask) != 0) continue;
    if (!Matches(pattern, ElevenCharacters(name))) continue;
    uint32_t stamp = Stamp(path, entry.modified);
    memory_.Write16(at + dta::kSearchStarted, 1);
    memory_.Write8(at + dta::kAttribute, attributes);
    memory_.Write16(at + dta::kTime, uint16_t(stamp));
    memory_.Write16(at + dta::kDate, uint16_t(stamp >> 16));
    memory_.Write16(at + dta::kSize, uint16_t(entry.size));
    memory_.Write16(at + dta::kSize + 2, uint16_t(entry.size >> 16));
    std::string field = name.substr(0, dta::kNameBytes - 1);
    field.resize(dta::kNameBytes, '\0');
    memory_.WriteBytes(at + dta::kName, field.data(), field.size());
    return true;
  }
  return false;
}

}  // namespace sim
