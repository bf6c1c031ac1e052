// The disks and devices as a program asks about them: the free space of a drive (36h), and
// the device control calls of 44h a program makes to learn what a handle or a drive is (00h,
// 01h, 06h, 07h, 08h, 09h, 0Eh). A drive is named by a number counted from 1, 0 for the
// current one; every call of 44h returns 0 or the DOS error.
#pragma once

#include <stdint.h>

#include "sim/dos/console.h"
#include "sim/dos/directories.h"
#include "sim/dos/file_table.h"

namespace sim {

// What 36h gives of a drive.
struct DiskSpace {
  uint16_t sectors_per_cluster;
  uint16_t free_clusters;
  uint16_t bytes_per_sector;
  uint16_t total_clusters;
};

class Devices {
 public:
  Devices(uint8_t dos_major, uint8_t dos_minor, Console& console, Directories& directories,
          FileTable& files)
      : major_(dos_major),
        minor_(dos_minor),
        console_(console),
        directories_(directories),
        files_(files) {}

  // 36h: false for a drive the machine lacks or one without a disk.
  bool FreeSpace(uint8_t drive, DiskSpace* space) const;
  // 44h 00h: the device information word of a handle of `psp`.
  uint16_t Information(uint16_t psp, uint16_t handle, uint16_t* information) const;
  // 44h 01h: sets it, which only a device takes, and only with a high byte of 0.
  uint16_t SetInformation(uint16_t psp, uint16_t handle, uint8_t high_byte) const;
  // 44h 06h and 07h: whether the handle is ready for input (bytes left to read, a key
  // waiting) or for output (always).
  uint16_t Ready(uint16_t psp, uint16_t handle, bool for_input, bool* ready);
  // 44h 08h, from DOS 3.0: whether the drive takes removable disks (A: and B: do).
  uint16_t Removable(uint8_t drive, bool* removable) const;
  // 44h 09h, from DOS 3.1: whether the drive is on a network (none is).
  uint16_t Remote(uint8_t drive, bool* remote) const;
  // 44h 0Eh, from DOS 3.2: the letter last used for the drive, 0 as each drive has one.
  uint16_t LogicalDrive(uint8_t drive, uint8_t* letter) const;

 private:
  bool AtLeast(uint8_t major, uint8_t minor) const {
    return major_ > major || (major_ == major && minor_ >= minor);
  }
  // 0 when the version knows the call and the machine the drive, else the DOS error.
  uint16_t CheckDriveCall(bool known, uint8_t drive) const;

  uint8_t major_, minor_;
  Console& console_;
  Directories& directories_;
  FileTable& files_;
};

}  // namespace sim
