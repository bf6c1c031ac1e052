// The disks of the simulated PC as DOS sees them: an abstract drive that looks names up
// without regard to case and reads and writes files, lists and changes directories, and a
// drive over one host folder.
#pragma once

#include <stdint.h>
#include <time.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/facts/facts.h"
#include "sim/pc/pc.h"

namespace sim {

// Where a drive keeps its disk: in a host folder, which its files change, or in memory, where
// it starts as a copy of what the host folder holds (an empty disk without one) and leaves
// the folder as it was.
enum class DriveKind { kHostFolder, kMemory };

// A drive of the simulated PC: a host folder, its current directory and its faults.
struct DriveConfig {
  // Empty: for a drive in memory an empty disk; for a host-folder drive no disk at all, on
  // which every path is not found.
  std::string host_folder;
  std::string current_directory;  // without drive or leading backslash, "" for the root
  // Faults of the drive's disk, raised as critical errors by the calls that read or write it.
  bool not_ready = false;
  bool write_protected = false;
  int64_t free_bytes = -1;  // bytes that can still be written; -1 for no limit
  DriveKind kind = DriveKind::kHostFolder;
};

// What a name on a drive is.
enum class EntryKind { kNone, kFile, kDirectory };

// Two host entries answer to one DOS name, which no DOS disk can hold.
struct AmbiguousName : MachineFault {
  using MachineFault::MachineFault;
};

// The parts of a path below a drive's root, without drive or backslashes: {"DOOR", "X.CFG"}.
using PathParts = std::vector<std::string>;

// A DOS path taken apart: the drive it is on and its parts from that drive's root.
struct DosPath {
  uint8_t drive;
  PathParts parts;
  // The path as DOS writes it in full: "C:\DIR\NAME.COM".
  std::string Full() const;
};

// One entry of a directory as a listing gives it.
struct DirectoryEntry {
  std::string name;  // as the host folder spells it
  EntryKind kind;
  uint32_t size;  // 0 for a directory
  time_t modified;
};

// A disk as DOS needs it. Names are matched regardless of case; new names are made in upper
// case, as DOS writes them. A drive kind knows no faults: FaultyDrive (faulty_drive.h) gives
// any drive the faults of its disk.
class Drive {
 public:
  virtual ~Drive() = default;

  // What the path names: a file, a directory, or nothing (a missing part on the way included).
  // The root, an empty path, is a directory.
  virtual EntryKind Kind(const PathParts& path) const = 0;
  // The whole content of a file; false when the path names no file.
  virtual bool ReadFile(const PathParts& path, std::vector<uint8_t>* bytes) const = 0;
  // At most `count` bytes of a file from `offset` on (none past its end); false when the path
  // names no file.
  virtual bool ReadAt(const PathParts& path, uint32_t offset, uint32_t count,
                      std::vector<uint8_t>* bytes) const = 0;
  // The size of a file in bytes, or -1 when the path names no file.
  virtual int64_t FileSize(const PathParts& path) const = 0;
  // Makes the file empty, creating it in an existing directory when it is not there; false
  // when its directory is missing or a directory has its name. The bytes it held are free again.
  virtual bool CreateFile(const PathParts& path) = 0;
  // Writes `bytes` into an existing file from `offset` on, fewer of them when the disk cannot
  // take them all; `written` gets the count. False when the path names no file.
  virtual bool WriteFile(const PathParts& path, uint32_t offset, const std::vector<uint8_t>& bytes,
                         uint32_t* written) = 0;
  // Cuts a file to `size` bytes, or makes it longer with zero bytes, which come out of the free
  // space; false when the path names no file.
  virtual bool SetFileSize(const PathParts& path, uint32_t size) = 0;
  // Removes a file, whose bytes are free again; false when the path names no file.
  virtual bool DeleteFile(const PathParts& path) = 0;
  // Gives an entry a new path on the same drive; false when `from` names nothing, `to` already
  // names something or its directory is missing.
  virtual bool Rename(const PathParts& from, const PathParts& to) = 0;
  // Makes a directory in an existing one; false when the name is taken or the parent missing.
  virtual bool MakeDirectory(const PathParts& path) = 0;
  // Removes an empty directory; false when the path names no empty directory.
  virtual bool RemoveDirectory(const PathParts& path) = 0;
  // The entries of a directory sorted by name, without "." and ".."; empty for no directory.
  virtual std::vector<DirectoryEntry> List(const PathParts& path) const = 0;

  // What DOS keeps of an entry besides its bytes, as a directory entry of a DOS disk holds
  // it, so that it goes with the entry when it is renamed or removed.
  // The attributes (read-only, hidden, system, archive) a call gave the entry; none when no
  // call has.
  virtual std::optional<uint8_t> Attributes(const PathParts& path) const = 0;
  // False when the path names nothing, or the drive changes nothing.
  virtual bool SetAttributes(const PathParts& path, uint8_t attributes) = 0;
  // The date (high word) and time of the last write as DOS packs them, where a call set them;
  // none for the time the drive keeps (DirectoryEntry::modified).
  virtual std::optional<uint32_t> Stamp(const PathParts& path) const = 0;
  // Sets the stamp, or with none goes back to the drive's own time; false as SetAttributes.
  virtual bool SetStamp(const PathParts& path, std::optional<uint32_t> stamp) = 0;

  // Whether DOS finds anything on the drive: false for a host-folder drive given no folder,
  // on which every path is not found (drive C: of a machine set up without files).
  virtual bool HasDisk() const { return true; }
  // The bytes the disk can still take, -1 for no limit.
  virtual int64_t FreeBytes() const { return -1; }
  // The critical error (its code as INT 24h gets it) that a call reading the disk, or with
  // `writes` writing it, meets now; none for a disk that takes the call.
  virtual std::optional<uint8_t> CriticalError(bool /*writes*/) const { return std::nullopt; }
};

// A drive over one host folder: each DOS name is the host entry of that name in any case.
class HostFolderDrive : public Drive {
 public:
  // A drive over `folder`; one without a folder has no disk.
  explicit HostFolderDrive(const std::string& folder) : folder_(folder) {}

  // The host path of what `path` names, or "" when a part is missing or a part before the last
  // is not a directory. Throws AmbiguousName when a folder holds two entries of one name.
  std::string HostPath(const PathParts& path) const;

  EntryKind Kind(const PathParts& path) const override;
  bool ReadFile(const PathParts& path, std::vector<uint8_t>* bytes) const override;
  bool ReadAt(const PathParts& path, uint32_t offset, uint32_t count,
              std::vector<uint8_t>* bytes) const override;
  int64_t FileSize(const PathParts& path) const override;
  bool CreateFile(const PathParts& path) override;
  bool WriteFile(const PathParts& path, uint32_t offset, const std::vector<uint8_t>& bytes,
                 uint32_t* written) override;
  bool SetFileSize(const PathParts& path, uint32_t size) override;
  bool DeleteFile(const PathParts& path) override;
  bool Rename(const PathParts& from, const PathParts& to) override;
  bool MakeDirectory(const PathParts& path) override;
  bool RemoveDirectory(const PathParts& path) override;
  std::vector<DirectoryEntry> List(const PathParts& path) const override;
  std::optional<uint8_t> Attributes(const PathParts& path) const override;
  bool SetAttributes(const PathParts& path, uint8_t attributes) override;
  std::optional<uint32_t> Stamp(const PathParts& path) const override;
  bool SetStamp(const PathParts& path, std::optional<uint32_t> stamp) override;
  bool HasDisk() const override { return !folder_.empty(); }

 private:
  // The host path a new entry of `path` gets: its name in upper case in its existing
  // directory, or "" when the directory is missing or the name is taken.
  std::string NewHostPath(const PathParts& path) const;

  // What DOS keeps of an entry that a host folder cannot hold, by the entry's path in upper
  // case; kept beside the folder as long as the drive lives.
  struct Facts {
    std::optional<uint8_t> attributes;
    std::optional<uint32_t> stamp;
  };
  static std::string Key(const PathParts& path);

  std::string folder_;
  std::map<std::string, Facts> facts_;
};

// A drive whose disk is in memory: it starts as a copy of the entries a host folder holds
// (empty for no folder), whose names it keeps as the host spells them, and never touches that
// folder again. Throws AmbiguousName when a host folder holds two entries of one DOS name.
class MemoryDrive : public Drive {
 public:
  explicit MemoryDrive(const std::string& folder);
  ~MemoryDrive() override;

  EntryKind Kind(const PathParts& path) const override;
  bool ReadFile(const PathParts& path, std::vector<uint8_t>* bytes) const override;
  bool ReadAt(const PathParts& path, uint32_t offset, uint32_t count,
              std::vector<uint8_t>* bytes) const override;
  int64_t FileSize(const PathParts& path) const override;
  bool CreateFile(const PathParts& path) override;
  bool WriteFile(const PathParts& path, uint32_t offset, const std::vector<uint8_t>& bytes,
                 uint32_t* written) override;
  bool SetFileSize(const PathParts& path, uint32_t size) override;
  bool DeleteFile(const PathParts& path) override;
  bool Rename(const PathParts& from, const PathParts& to) override;
  bool MakeDirectory(const PathParts& path) override;
  bool RemoveDirectory(const PathParts& path) override;
  std::vector<DirectoryEntry> List(const PathParts& path) const override;
  std::optional<uint8_t> Attributes(const PathParts& path) const override;
  bool SetAttributes(const PathParts& path, uint8_t attributes) override;
  std::optional<uint32_t> Stamp(const PathParts& path) const override;
  bool SetStamp(const PathParts& path, std::optional<uint32_t> stamp) override;

 private:
  struct Entry;
  // Copies the entries of the host folder into `directory`, their times kept.
  static void CopyIn(const std::string& folder, Entry* directory);
  // The entry `path` names, or nullptr.
  Entry* Find(const PathParts& path) const;
  Entry* FindFile(const PathParts& path) const;
  // The directory a new entry of `path` goes in, or nullptr when it is missing or the name is
  // taken.
  Entry* NewPlace(const PathParts& path) const;

  std::unique_ptr<Entry> root_;
};

// The drive a config asks for, over its host folder or in memory, without its faults.
std::unique_ptr<Drive> MakeDrive(const DriveConfig& config);

// The text with its ASCII letters in upper case, as DOS shows names.
std::string UpperCase(std::string text);

}  // namespace sim
