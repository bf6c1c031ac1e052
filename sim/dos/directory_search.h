// The searches of a directory (find first and find next): the search state that DOS keeps in
// the 21 reserved bytes at the start of a disk transfer area, so that a program may run several
// searches at once from different DTAs, and the directories searched so far, which the state
// names by index where DOS keeps a directory's first cluster:
//   00h      the drive, counted from 1
//   01h-0Bh  the name pattern as eleven characters, * already spread into ?
//   0Ch      the attribute mask
//   0Dh-0Eh  nonzero once the search has found an entry
//   0Fh-10h  which directory: the index into the directories searched
// The entry found follows: attribute 15h, time 16h, date 18h, size 1Ah, name 1Eh.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "sim/dos/drive.h"
#include "sim/pc/pc.h"

namespace sim {

// What a search shows of an entry beyond the drive's listing, which DOS keeps apart from it:
// the attributes and the packed date (high word) and time of the last write.
struct EntryDetails {
  uint8_t attributes;
  uint32_t stamp;
};

class DirectorySearches {
 public:
  // The drive of a number, or nullptr; the details of an entry at a full path.
  using DriveOf = std::function<Drive*(uint8_t)>;
  using DetailsOf = std::function<EntryDetails(const DosPath&, const DirectoryEntry&)>;

  DirectorySearches(Memory& memory, uint8_t dos_major, DriveOf drive_of, DetailsOf details_of)
      : memory_(memory), major_(dos_major), drive_of_(std::move(drive_of)),
        details_of_(std::move(details_of)) {}

  // Starts a search in the DTA at `dta` for the entries that the last part of `path` and the
  // attribute mask match, and writes the first there. Returns 0 or the DOS error: path not
  // found for a directory that is missing or has wildcards, no more files (file not found on
  // DOS 2.x) when nothing matches.
  uint16_t First(uint32_t dta, const DosPath& path, uint8_t mask);
  // Writes the next entry of the search in the DTA at `dta`; 0 or no more files.
  uint16_t Next(uint32_t dta);

 private:
  // Writes the entry after the last one the search in the DTA found; false at the end.
  bool FindFrom(uint32_t dta);
  void WriteFound(uint32_t dta, const DirectoryEntry& entry, const std::string& name,
                  const EntryDetails& details);

  Memory& memory_;
  uint8_t major_;
  DriveOf drive_of_;
  DetailsOf details_of_;
  std::vector<DosPath> directories_;
};

}  // namespace sim
