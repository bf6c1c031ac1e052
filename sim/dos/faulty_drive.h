// The faults of a disk around any drive: a disk taken out of its drive, a closed
// write-protect tab, a disk that fills up. The drive inside knows nothing of them.
#pragma once

#include <stdint.h>

#include <memory>
#include <optional>
#include <vector>

#include "sim/dos/drive.h"

namespace sim {

class FaultyDrive : public Drive {
 public:
  // `drive` with the faults that `config` sets up.
  FaultyDrive(std::unique_ptr<Drive> drive, const DriveConfig& config);

  // The drive inside, whose calls meet none of the faults (a test's own changes to the disk).
  Drive& disk() { return *drive_; }
  // The disk taken out of the drive (true) or put back, as an operator does between calls.
  void SetNotReady(bool not_ready) { not_ready_ = not_ready; }
  // The disk's write-protect tab closed (true) or opened.
  void SetWriteProtected(bool write_protected) { write_protected_ = write_protected; }
  // The disk filled by another program down to `bytes` that it can still take; -1 for no limit.
  void SetFreeBytes(int64_t bytes) { free_bytes_ = bytes; }

  int64_t FreeBytes() const override { return free_bytes_; }
  std::optional<uint8_t> CriticalError(bool writes) const override;
  bool HasDisk() const override { return drive_->HasDisk(); }

  EntryKind Kind(const PathParts& path) const override { return drive_->Kind(path); }
  bool ReadFile(const PathParts& path, std::vector<uint8_t>* bytes) const override {
    return drive_->ReadFile(path, bytes);
  }
  bool ReadAt(const PathParts& path, uint32_t offset, uint32_t count,
              std::vector<uint8_t>* bytes) const override {
    return drive_->ReadAt(path, offset, count, bytes);
  }
  int64_t FileSize(const PathParts& path) const override { return drive_->FileSize(path); }
  std::vector<DirectoryEntry> List(const PathParts& path) const override {
    return drive_->List(path);
  }
  bool Rename(const PathParts& from, const PathParts& to) override {
    return drive_->Rename(from, to);
  }
  bool MakeDirectory(const PathParts& path) override { return drive_->MakeDirectory(path); }
  bool RemoveDirectory(const PathParts& path) override { return drive_->RemoveDirectory(path); }
  std::optional<uint8_t> Attributes(const PathParts& path) const override {
    return drive_->Attributes(path);
  }
  bool SetAttributes(const PathParts& path, uint8_t attributes) override {
    return drive_->SetAttributes(path, attributes);
  }
  std::optional<uint32_t> Stamp(const PathParts& path) const override {
    return drive_->Stamp(path);
  }
  bool SetStamp(const PathParts& path, std::optional<uint32_t> stamp) override {
    return drive_->SetStamp(path, stamp);
  }

  // The calls that change how many bytes the files hold, which the free space follows.
  bool CreateFile(const PathParts& path) override;
  bool WriteFile(const PathParts& path, uint32_t offset, const std::vector<uint8_t>& bytes,
                 uint32_t* written) override;
  bool SetFileSize(const PathParts& path, uint32_t size) override;
  bool DeleteFile(const PathParts& path) override;

 private:
  // Counts bytes the files grew by as used (or, negative, bytes they gave back as free).
  void UseSpace(int64_t bytes) {
    if (free_bytes_ >= 0) free_bytes_ -= bytes;
  }

  std::unique_ptr<Drive> drive_;
  bool not_ready_;
  bool write_protected_;
  int64_t free_bytes_;
};

}  // namespace sim
