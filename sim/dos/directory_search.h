// The searches of a directory (find first and find next) and the disk transfer address of
// each process, where they write: the search state that DOS keeps in the 21 reserved bytes at
// the start of a DTA, so that a program may run several searches at once from different DTAs,
// and the directories searched so far, which the state names by index where DOS keeps a
// directory's first cluster:
//   00h      the drive, counted from 1
//   01h-0Bh  the name pattern as eleven characters, * already spread into ?
//   0Ch      the attribute mask
//   0Dh-0Eh  nonzero once the search has found an entry
//   0Fh-10h  which directory: the index into the directories searched
// The entry found follows: attribute 15h, time 16h, date 18h, size 1Ah, name 1Eh.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <vector>

#include "sim/dos/drive.h"
#include "sim/pc/pc.h"

namespace sim {

// What a search shows of an entry beyond the drive's listing, as DOS gives them: the
// attributes and the packed date (high word) and time of the last write.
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
      : memory_(memory),
        major_(dos_major),
        drive_of_(std::move(drive_of)),
        details_of_(std::move(details_of)) {}

  // The disk transfer address of the process at `psp`: PSP:0080h until it sets its own.
  FarPtr Dta(uint16_t psp) const;
  void SetDta(uint16_t psp, FarPtr dta);
  // Forgets the DTA of a process that has ended.
  void Forget(uint16_t psp) { dtas_.erase(psp); }

  // Starts a search in the DTA of the process at `psp` for the entries that the last part of
  // `path` and the attribute mask match, and writes the first there. Returns 0 or the DOS
  // error: path not found for a directory that is missing or has wildcards, no more files
  // (file not found on DOS 2.x) when nothing matches.
  uint16_t First(uint16_t psp, const DosPath& path, uint8_t mask);
  // Writes the next entry of the search in the DTA of the process at `psp`; 0 or no more
  // files.
  uint16_t Next(uint16_t psp);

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
  std::map<uint16_t, FarPtr> dtas_;  // by PSP, for processes that set their own
};

}  // namespace sim
