// DOS's files: handles (3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h, 45h, 46h, 5Ah, 5Bh, 6Ch), deleting and
// renaming (41h, 56h), attributes (43h) and stamps (57h), over the file table (file_table.h),
// which keeps the handles and the system files they point to and checks sharing on DOS 3.0 and
// later. There a file that is open anywhere cannot be deleted or renamed; that is refused with
// 5, the code a DOS with file sharing loaded gives those two calls. DOS 2.x has no sharing and
// ignores the mode bits. Paths come as a program gave them and are made full by the DOS that
// owns the current directories; every call returns 0 or the DOS error.
#pragma once

#include <stdint.h>
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/dos/console.h"
#include "sim/dos/directory_search.h"
#include "sim/dos/drive.h"
#include "sim/dos/file_table.h"

namespace sim {

// A file that another program holds open while the machine runs, as a resident program or
// a second task on a network would: it never closes it, and it is no process of the machine.
struct HeldFile {
  std::string path;  // the full DOS path, "D:\\TOVIM\\TOVIMBRA.CFG"
  uint8_t mode;      // the AL of its open (3Dh): sharing mode in bits 4 to 6, access in 0 to 2
};

// What 6Ch did: opened a file that was there, made one that was not, or replaced one.
enum class ExtendedOpenAction : uint16_t { kOpened = 1, kCreated = 2, kReplaced = 3 };

class Files {
 public:
  // The drive of a number, or nullptr; a path made full, 0 or the DOS error.
  using DriveOf = std::function<Drive*(uint8_t)>;
  using Resolve = std::function<uint16_t(const std::string&, DosPath*)>;

  Files(Memory& memory, Console& console, uint8_t dos_major, DriveOf drive_of, Resolve resolve)
      : table_(memory, dos_major >= 3),
        console_(console),
        major_(dos_major),
        drive_of_(std::move(drive_of)),
        resolve_(std::move(resolve)) {}

  // The handles of every process and the system files they point to.
  FileTable& table() { return table_; }
  const FileTable& table() const { return table_; }
  // Opens the files another program holds in system files of their own, with no handle of
  // any process; throws MachineFault for a path that names no file.
  void Hold(const std::vector<HeldFile>& held);

  // 3Ch: makes or empties the file and opens it for reading and writing with `attributes`
  // and the archive bit, which DOS sets on a file it creates.
  uint16_t Create(uint16_t psp, const std::string& path, uint16_t attributes, uint16_t* handle);
  // 5Bh: 3Ch for a name that nothing has yet.
  uint16_t CreateNew(uint16_t psp, const std::string& path, uint16_t attributes, uint16_t* handle);
  // 5Ah: 3Ch for a name of eight hex digits that no entry of `directory` has; *full is the
  // path DOS made of them, which it writes back over the caller's even when the create fails,
  // and stays empty when there was none to make.
  uint16_t CreateUnique(uint16_t psp, const std::string& directory, uint16_t attributes,
                        std::string* full, uint16_t* handle);
  // 3Dh: opens with the access (bits 0 to 2) and sharing mode (bits 4 to 6) of `mode`.
  uint16_t Open(uint16_t psp, const std::string& path, uint8_t mode, uint16_t* handle);
  // 6Ch: opens, creates or replaces as `actions` says (bits 0 to 3 for a file that is there:
  // 0 fail, 1 open, 2 replace; bits 4 to 7 for one that is not: 0 fail, 1 create), with the
  // access and sharing of `mode` as in 3Dh.
  uint16_t ExtendedOpen(uint16_t psp, const std::string& path, uint8_t actions, uint8_t mode,
                        uint16_t attributes, uint16_t* handle, ExtendedOpenAction* done);
  uint16_t Close(uint16_t psp, uint16_t handle);
  // Up to `count` bytes from the file pointer; the console gives a typed line.
  uint16_t Read(uint16_t psp, uint16_t handle, uint16_t count, std::vector<uint8_t>* bytes);
  // A full disk takes what it can: the call succeeds with *written short of the bytes. No
  // bytes make the file end at the file pointer.
  uint16_t Write(uint16_t psp, uint16_t handle, const std::vector<uint8_t>& bytes,
                 uint16_t* written);
  // Moves the file pointer to `offset` from the start (origin 0), from where it is (1) or
  // from the end (2), and gives where it now is.
  uint16_t Seek(uint16_t psp, uint16_t handle, uint8_t origin, uint32_t offset, uint32_t* position);
  uint16_t Delete(const std::string& path);
  // A file may move to another directory of its drive; a directory only takes a new name in
  // its own parent.
  uint16_t Rename(const std::string& from, const std::string& to);
  uint16_t Attributes(const std::string& path, uint8_t* attributes);
  uint16_t SetAttributes(const std::string& path, uint16_t attributes);
  // 57h: the date (high word) and time of the last write of the file of a handle, as DOS
  // packs them; a device gives 0.
  uint16_t Stamp(uint16_t psp, uint16_t handle, uint32_t* stamp);
  uint16_t SetStamp(uint16_t psp, uint16_t handle, uint32_t stamp);

  // What DOS keeps of an entry beside the drive's listing, as a search shows it.
  EntryDetails DetailsOf(const DosPath& path, const DirectoryEntry& entry);

 private:
  // The full path of a file that may be made, opened or removed there, and its drive.
  uint16_t Place(const std::string& text, DosPath* path, Drive** drive);
  // The attributes as 43h gives them (10h for a directory, 20h for a file nobody set any for).
  uint8_t AttributesOf(const DosPath& path, EntryKind kind);
  // The stamp 57h set, else the host's `modified`.
  uint32_t StampOf(const DosPath& path, time_t modified);

  FileTable table_;
  Console& console_;
  uint8_t major_;
  DriveOf drive_of_;
  Resolve resolve_;
  uint32_t unique_names_ = 0;  // of 5Ah so far
};

}  // namespace sim
