#include "sim/dos/directory_search.h"

#include <algorithm>

#include "sim/dos/dos.h"
#include "sim/dos/dos_internal.h"

namespace sim {
namespace {

namespace dta {
constexpr uint16_t kDrive = 0x00;
constexpr uint16_t kPattern = 0x01;
constexpr uint16_t kMask = 0x0C;
constexpr uint16_t kSearchStarted = 0x0D;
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
// The attributes that hide an entry from a search that does not ask for them.
constexpr uint8_t kSearchedAttributes =
    attribute::kHidden | attribute::kSystem | attribute::kDirectory;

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

}  // namespace

FarPtr DirectorySearches::Dta(uint16_t psp) const {
  auto found = dtas_.find(psp);
  return found == dtas_.end() ? FarPtr{psp::kCommandTail, psp} : found->second;
}

void DirectorySearches::SetDta(uint16_t psp, FarPtr dta) { dtas_[psp] = dta; }

uint16_t DirectorySearches::First(uint16_t psp, const DosPath& path, uint8_t mask) {
  uint32_t dta = Dta(psp).linear();
  if (path.parts.empty()) return dos_error::kPathNotFound;
  DosPath directory{path.drive, ParentOf(path.parts)};
  for (const std::string& part : directory.parts)
    if (HasWildcard(part)) return dos_error::kPathNotFound;
  if (drive_of_(path.drive)->Kind(directory.parts) != EntryKind::kDirectory)
    return dos_error::kPathNotFound;
  auto known = std::find_if(directories_.begin(), directories_.end(),
                            [&](const DosPath& d) { return d.Full() == directory.Full(); });
  size_t id = size_t(known - directories_.begin());
  if (known == directories_.end()) directories_.push_back(directory);

  memory_.Write8(dta + dta::kDrive, uint8_t(path.drive + 1));
  std::string pattern = ElevenCharacters(path.parts.back());
  memory_.WriteBytes(dta + dta::kPattern, pattern.data(), kPatternBytes);
  memory_.Write8(dta + dta::kMask, mask);
  memory_.Write16(dta + dta::kSearchStarted, 0);
  memory_.Write16(dta + dta::kDirectory, uint16_t(id));
  if (FindFrom(dta)) return 0;
  // DOS 2.x reports a first search that found nothing as a missing file.
  return major_ < 3 ? dos_error::kFileNotFound : dos_error::kNoMoreFiles;
}

uint16_t DirectorySearches::Next(uint16_t psp) {
  uint32_t dta = Dta(psp).linear();
  uint16_t id = memory_.Read16(dta + dta::kDirectory);
  if (id >= directories_.size() || !FindFrom(dta)) return dos_error::kNoMoreFiles;
  return 0;
}

bool DirectorySearches::FindFrom(uint32_t dta) {
  const DosPath& directory = directories_[memory_.Read16(dta + dta::kDirectory)];
  std::string pattern(kPatternBytes, ' ');
  for (size_t i = 0; i < kPatternBytes; ++i)
    pattern[i] = char(memory_.Read8(dta + dta::kPattern + uint32_t(i)));
  uint8_t mask = memory_.Read8(dta + dta::kMask);
  // A search for the volume label alone finds only the label, which these disks do not have.
  if (mask == attribute::kVolumeLabel && major_ >= 3) return false;

  std::vector<DirectoryEntry> entries;
  if (!directory.parts.empty())
    for (const char* dots : {".", ".."}) entries.push_back({dots, EntryKind::kDirectory, 0, 0});
  for (DirectoryEntry& entry : drive_of_(directory.drive)->List(directory.parts))
    if (IsShortName(entry.name)) entries.push_back(entry);

  // DOS keeps its place in the directory, so a search goes on after the name it found last
  // even when entries were deleted or made meanwhile; the listing is in a fixed order.
  size_t first = 0;
  if (memory_.Read16(dta + dta::kSearchStarted) != 0) {
    std::string last;
    for (uint32_t i = 0; i < dta::kNameBytes; ++i) {
      char c = char(memory_.Read8(dta + dta::kName + i));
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
    EntryDetails details = details_of_(path, entry);
    if (name[0] == '.') details.attributes = attribute::kDirectory;
    if ((details.attributes & kSearchedAttributes & ~mask) != 0) continue;
    if (!Matches(pattern, ElevenCharacters(name))) continue;
    WriteFound(dta, entry, name, details);
    return true;
  }
  return false;
}

void DirectorySearches::WriteFound(uint32_t dta, const DirectoryEntry& entry,
                                   const std::string& name, const EntryDetails& details) {
  memory_.Write16(dta + dta::kSearchStarted, 1);
  memory_.Write8(dta + dta::kAttribute, details.attributes);
  memory_.Write16(dta + dta::kTime, uint16_t(details.stamp));
  memory_.Write16(dta + dta::kDate, uint16_t(details.stamp >> 16));
  memory_.Write16(dta + dta::kSize, uint16_t(entry.size));
  memory_.Write16(dta + dta::kSize + 2, uint16_t(entry.size >> 16));
  std::string field = name.substr(0, dta::kNameBytes - 1);
  field.resize(dta::kNameBytes, '\0');
  memory_.WriteBytes(dta + dta::kName, field.data(), field.size());
}

}  // namespace sim
