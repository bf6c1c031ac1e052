// The disks and devices as a program asks about them: disk reset (0Dh), the free space of a
// drive (36h), and the device control calls of 44h a program makes to learn what a handle or
// a drive is (00h, 01h, 06h, 07h, 08h, 09h, 0Eh).
#include <algorithm>

#include "sim/dos/dos.h"

namespace sim {
namespace {

// The geometry 36h gives every drive: 4 KiB clusters of eight 512-byte sectors, and the most
// clusters one drive of the model has.
constexpr uint16_t kSectorsPerCluster = 8;
constexpr uint16_t kBytesPerSector = 512;
constexpr uint32_t kClusterBytes = uint32_t(kSectorsPerCluster) * kBytesPerSector;
constexpr uint16_t kTotalClusters = 0xFFF0;

// The device information word of 44h 00h: a character device, standard input and output,
// the console; a device that takes and gives nothing; for a file, the drive in bits 0 to 5.
constexpr uint16_t kConsoleInfo = 0x80D3;
constexpr uint16_t kNullDeviceInfo = 0x8084;
// Bit 6 of a file's word: nothing was written through this handle yet.
constexpr uint16_t kFileNotWritten = 0x0040;

}  // namespace

void Dos::FreeSpace(Regs& r) {
  uint8_t number = directories_.Named(r.dl());
  Drive* drive = DriveAt(number);
  if (!drive || !drive->HasDisk()) {
    r.ax = 0xFFFF;
    return;
  }
  int64_t free_bytes = drive->FreeBytes();
  uint32_t free_clusters =
      free_bytes < 0 ? kTotalClusters
                     : uint32_t(std::min<int64_t>(free_bytes / kClusterBytes, kTotalClusters));
  r.ax = kSectorsPerCluster;
  r.bx = uint16_t(free_clusters);
  r.cx = kBytesPerSector;
  r.dx = kTotalClusters;
}

uint16_t Dos::DeviceInfo(const SystemFile& file) const {
  switch (file.kind) {
    case SystemFile::kConsole: return kConsoleInfo;
    case SystemFile::kNullDevice: return kNullDeviceInfo;
    default: return uint16_t(file.path.drive | (file.written ? 0 : kFileNotWritten));
  }
}

// The drive of 44h 08h and 09h, BL counted from 1 with 0 the current one; nullptr with `r`
// failed for a drive the machine does not have.
Drive* Dos::IoctlDrive(Regs& r) {
  uint8_t number = directories_.Named(r.bl());
  Drive* drive = DriveAt(number);
  if (!drive) Fail(r, dos_error::kInvalidDrive);
  return drive;
}

void Dos::DeviceControl(Regs& r) {
  uint8_t function = r.al();
  if (function <= 0x01 || function == 0x06 || function == 0x07) {
    SystemFile* file = FileOfHandle(r.bx);
    if (!file) return Fail(r, dos_error::kInvalidHandle);
    if (function == 0x00) {
      r.dx = DeviceInfo(*file);
      r.ax = r.dx;
      return Succeed(r);
    }
    if (function == 0x01) {
      if (file->kind == SystemFile::kFile || r.dh() != 0)
        return Fail(r, dos_error::kInvalidFunction);
      return Succeed(r);
    }
    bool ready = true;
    if (function == 0x06 && file->kind == SystemFile::kConsole) ready = console_.KeyWaiting();
    if (function == 0x06 && file->kind == SystemFile::kFile)
      ready = int64_t(file->position) < DriveAt(file->path.drive)->FileSize(file->path.parts);
    if (function == 0x06 && file->kind == SystemFile::kNullDevice) ready = false;
    r.set_al(ready ? 0xFF : 0x00);
    return Succeed(r);
  }
  // 08h from DOS 3.0, 09h from 3.1, 0Eh from 3.2 on.
  bool known = (function == 0x08 && major_ >= 3) ||
               (function == 0x09 && (major_ > 3 || (major_ == 3 && minor_ >= 10))) ||
               (function == 0x0E && (major_ > 3 || (major_ == 3 && minor_ >= 20)));
  if (!known) return Fail(r, dos_error::kInvalidFunction);
  Drive* drive = IoctlDrive(r);
  if (!drive) return;
  uint8_t number = directories_.Named(r.bl());
  if (function == 0x08) r.ax = number < 2 ? 0 : 1;  // A: and B: take removable disks
  if (function == 0x09) r.dx = 0;                   // no drive is on a network
  if (function == 0x0E) r.set_al(0);                // one letter for each drive
  Succeed(r);
}

}  // namespace sim
