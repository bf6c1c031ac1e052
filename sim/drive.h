// The disks of the simulated PC as DOS sees them: an abstract drive that looks names up
// without regard to case and reads and writes whole files, and a drive over one host folder.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "machine.h"

namespace sim {

// What a name on a drive is.
enum class EntryKind { kNone, kFile, kDirectory };

// Two host entries answer to one DOS name, which no DOS disk can hold.
struct AmbiguousName : MachineFault {
  using MachineFault::MachineFault;
};

// The parts of a path below a drive's root, without drive or backslashes: {"DOOR", "X.CFG"}.
using PathParts = std::vector<std::string>;

// A disk as DOS needs it. Names are matched regardless of case; the drive's faults (not ready,
// write-protected, the bytes it can still take) come with it for the calls that act on them.
class Drive {
 public:
  explicit Drive(const DriveConfig& config) : config_(config) {}
  virtual ~Drive() = default;

  // What the path names: a file, a directory, or nothing (a missing part on the way included).
  // The root, an empty path, is a directory.
  virtual EntryKind Kind(const PathParts& path) const = 0;
  // The whole content of a file; false when the path names no file.
  virtual bool ReadFile(const PathParts& path, std::vector<uint8_t>* bytes) const = 0;
  // Makes the file empty, creating it in an existing directory when it is not there; false
  // when its directory is missing or a directory has its name.
  virtual bool CreateFile(const PathParts& path) = 0;
  // Writes `bytes` into an existing file from `offset` on; false when the path names no file.
  virtual bool WriteFile(const PathParts& path, uint32_t offset,
                         const std::vector<uint8_t>& bytes) = 0;

  const DriveConfig& config() const { return config_; }

 private:
  DriveConfig config_;
};

// A drive over one host folder: each DOS name is the host entry of that name in any case.
class HostFolderDrive : public Drive {
 public:
  explicit HostFolderDrive(const DriveConfig& config);
  // A drive over `folder` with no faults.
  explicit HostFolderDrive(const std::string& folder);

  // The host path of what `path` names, or "" when a part is missing or a part before the last
  // is not a directory. Throws AmbiguousName when a folder holds two entries of one name.
  std::string HostPath(const PathParts& path) const;

  EntryKind Kind(const PathParts& path) const override;
  bool ReadFile(const PathParts& path, std::vector<uint8_t>* bytes) const override;
  bool CreateFile(const PathParts& path) override;
  bool WriteFile(const PathParts& path, uint32_t offset,
                 const std::vector<uint8_t>& bytes) override;
};

// The text with its ASCII letters in upper case, as DOS shows names.
std::string UpperCase(std::string text);

}  // namespace sim
