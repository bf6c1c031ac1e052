// DOS's drives and their directories: the current drive (0Eh, 19h), the current directory of
// each drive (3Bh, 47h), how a path a program gives becomes a full one, and making and
// removing directories (39h, 3Ah). Every call returns 0 or the DOS error.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>

#include "sim/dos/drive.h"

namespace sim {

// The disks DOS is handed, by drive number (0 for A).
using Drives = std::map<uint8_t, std::unique_ptr<Drive>>;

class Directories {
 public:
  // Over `drives`, with the current directories `configs` give; throws MachineFault when
  // `current_drive` is none of them.
  Directories(Drives drives, const std::map<uint8_t, DriveConfig>& configs, uint8_t current_drive);

  // The drive of a number (0 for A), or nullptr when the machine has none there.
  Drive* DriveAt(uint8_t number) const;
  uint8_t current_drive() const { return current_drive_; }
  // The drive a call names by a number counted from 1, 0 for the current one.
  uint8_t Named(uint8_t from_one) const {
    return from_one == 0 ? current_drive_ : uint8_t(from_one - 1);
  }
  // 0Eh: selects drive `number` when there is one, else leaves the current one. Returns the
  // count of drive letters DOS knows, at least 5 (LASTDRIVE).
  uint8_t Select(uint8_t number);

  // Makes a DOS path full by the current drive and directory. Returns 0, or the DOS error:
  // path not found for a drive without a disk, a ".." above the root or an empty name.
  uint16_t Resolve(const std::string& path, DosPath* resolved) const;
  // 47h: the current directory of a drive counted from 1 (0 the current one), without drive
  // or leading backslash; invalid drive for one the machine lacks.
  uint16_t CurrentDirectory(uint8_t from_one, std::string* directory) const;
  // 3Bh: the current directory of the drive the path names, which need not be the current
  // drive; the current drive stays as it is.
  uint16_t Change(const std::string& path);
  // 39h, 3Ah.
  uint16_t Make(const std::string& path);
  uint16_t Remove(const std::string& path);

 private:
  struct DriveState {
    std::unique_ptr<Drive> drive;
    std::string current_directory;  // without drive or leading backslash, "" for the root
  };

  std::map<uint8_t, DriveState> drives_;
  uint8_t current_drive_;
};

}  // namespace sim
