// The disks and devices as a program asks about them (devices.h).
#include "sim/dos/devices.h"

#include <algorithm>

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

uint16_t InformationOf(const SystemFile& file) {
  switch (file.kind) {
    case SystemFile::kConsole: return kConsoleInfo;
    case SystemFile::kNullDevice: return kNullDeviceInfo;
    default: return uint16_t(file.path.drive | (file.written ? 0 : kFileNotWritten));
  }
}

}  // namespace

bool Devices::FreeSpace(uint8_t drive_number, DiskSpace* space) const {
  Drive* drive = directories_.DriveAt(directories_.Named(drive_number));
  if (!drive || !drive->HasDisk()) return false;
  int64_t free_bytes = drive->FreeBytes();
  uint32_t free_clusters =
      free_bytes < 0 ? kTotalClusters
                     : uint32_t(std::min<int64_t>(free_bytes / kClusterBytes, kTotalClusters));
  *space = DiskSpace{kSectorsPerCluster, uint16_t(free_clusters), kBytesPerSector, kTotalClusters};
  return true;
}

uint16_t Devices::Information(uint16_t psp, uint16_t handle, uint16_t* information) const {
  const SystemFile* file = files_.FileOf(psp, handle);
  if (!file) return dos_error::kInvalidHandle;
  *information = InformationOf(*file);
  return 0;
}

uint16_t Devices::SetInformation(uint16_t psp, uint16_t handle, uint8_t high_byte) const {
  const SystemFile* file = files_.FileOf(psp, handle);
  if (!file) return dos_error::kInvalidHandle;
  if (file->kind == SystemFile::kFile || high_byte != 0) return dos_error::kInvalidFunction;
  return 0;
}

uint16_t Devices::Ready(uint16_t psp, uint16_t handle, bool for_input, bool* ready) {
  const SystemFile* file = files_.FileOf(psp, handle);
  if (!file) return dos_error::kInvalidHandle;
  *ready = true;
  if (!for_input) return 0;
  if (file->kind == SystemFile::kConsole) *ready = console_.KeyWaiting();
  if (file->kind == SystemFile::kFile)
    *ready = int64_t(file->position) <
             directories_.DriveAt(file->path.drive)->FileSize(file->path.parts);
  if (file->kind == SystemFile::kNullDevice) *ready = false;
  return 0;
}

uint16_t Devices::CheckDriveCall(bool known, uint8_t drive) const {
  if (!known) return dos_error::kInvalidFunction;
  if (!directories_.DriveAt(directories_.Named(drive))) return dos_error::kInvalidDrive;
  return 0;
}

uint16_t Devices::Removable(uint8_t drive, bool* removable) const {
  if (uint16_t error = CheckDriveCall(AtLeast(3, 0), drive)) return error;
  *removable = directories_.Named(drive) < 2;
  return 0;
}

uint16_t Devices::Remote(uint8_t drive, bool* remote) const {
  if (uint16_t error = CheckDriveCall(AtLeast(3, 10), drive)) return error;
  *remote = false;
  return 0;
}

uint16_t Devices::LogicalDrive(uint8_t drive, uint8_t* letter) const {
  if (uint16_t error = CheckDriveCall(AtLeast(3, 20), drive)) return error;
  *letter = 0;
  return 0;
}

}  // namespace sim
