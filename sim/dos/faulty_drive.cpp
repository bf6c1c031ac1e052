#include "sim/dos/faulty_drive.h"

#include <algorithm>

namespace sim {

FaultyDrive::FaultyDrive(std::unique_ptr<Drive> drive, const DriveConfig& config)
    : drive_(std::move(drive)),
      not_ready_(config.not_ready),
      write_protected_(config.write_protected),
      free_bytes_(config.free_bytes) {}

std::optional<uint8_t> FaultyDrive::CriticalError(bool writes) const {
  if (not_ready_) return critical_error::kDriveNotReady;
  if (writes && write_protected_) return critical_error::kWriteProtected;
  return std::nullopt;
}

bool FaultyDrive::CreateFile(const PathParts& path) {
  int64_t old_size = drive_->FileSize(path);
  if (!drive_->CreateFile(path)) return false;
  if (old_size > 0) UseSpace(-old_size);
  return true;
}

// Bytes inside the file cost nothing; those beyond its end, the gap before them included, come
// out of the free space, and a write takes no more of them than the disk has.
bool FaultyDrive::WriteFile(const PathParts& path, uint32_t offset,
                            const std::vector<uint8_t>& bytes, uint32_t* written) {
  int64_t size = drive_->FileSize(path);
  if (size < 0) return false;
  int64_t count = int64_t(bytes.size());
  if (free_bytes_ >= 0 && int64_t(offset) + count > size)
    count = std::max<int64_t>(0, std::min(count, size + free_bytes_ - int64_t(offset)));
  bool done =
      count == int64_t(bytes.size())
          ? drive_->WriteFile(path, offset, bytes, written)
          : drive_->WriteFile(path, offset,
                              std::vector<uint8_t>(bytes.begin(), bytes.begin() + count), written);
  if (done) UseSpace(std::max<int64_t>(0, int64_t(offset) + *written - size));
  return done;
}

bool FaultyDrive::SetFileSize(const PathParts& path, uint32_t size) {
  int64_t old_size = drive_->FileSize(path);
  if (!drive_->SetFileSize(path, size)) return false;
  UseSpace(int64_t(size) - old_size);
  return true;
}

bool FaultyDrive::DeleteFile(const PathParts& path) {
  int64_t size = drive_->FileSize(path);
  if (!drive_->DeleteFile(path)) return false;
  UseSpace(-size);
  return true;
}

}  // namespace sim
