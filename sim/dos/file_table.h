// The open files of the DOS model: the system file table, one entry for each open file or
// device, and the job file table of 20 handles that each process keeps in its PSP at 18h, each
// byte the index of a system file, FFh for a free handle. A child gets a copy of its parent's,
// so both share the open files, and an entry is free again when the last handle that points
// to it is closed.
//
// With sharing checked (DOS 3.0 and later) every open system file of a path keeps the sharing
// mode and access it was opened with, and a new open of that path is refused with 32 when the
// two exclude each other.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/dos/drive.h"
#include "sim/pc/pc.h"

namespace sim {

// The sharing modes of an open, bits 4 to 6 of its AL, and its access codes, bits 0 to 2.
namespace open_mode {
constexpr uint8_t kCompatibility = 0, kDenyAll = 1, kDenyWrite = 2, kDenyRead = 3, kDenyNone = 4;
constexpr uint8_t kReadAccess = 0, kWriteAccess = 1, kReadWriteAccess = 2;
}  // namespace open_mode

// A file that a process of the machine holds open, as the system file table keeps it.
struct OpenFileRecord {
  std::string path;  // the full DOS path
  uint16_t owner;    // the PSP of the process that opened it
  int handles;       // the handles of any process that point to it
};

// An entry of the system file table, which the handles of every process point into.
struct SystemFile {
  enum Kind { kFree, kConsole, kNullDevice, kFile } kind = kFree;
  DosPath path;
  uint32_t position = 0;
  uint8_t access = 0;    // 0 read, 1 write, 2 both
  uint8_t sharing = 0;   // the sharing mode it was opened with, 0 compatibility to 4 deny none
  uint16_t owner = 0;    // the PSP of the process that opened it, 0 for another program's
  int handles = 0;       // job file table entries that point here
  bool written = false;  // whether a write went through it
};

class FileTable {
 public:
  static constexpr uint16_t kHandles = 20;

  FileTable(Memory& memory, bool checks_sharing)
      : memory_(memory), checks_sharing_(checks_sharing) {}

  // Opens the standard devices and gives the command interpreter's PSP its handles 0 to 4:
  // the console three times, then two devices that take and give nothing.
  void OpenStandardDevices(uint16_t shell_psp);
  // A child's job file table as a copy of its parent's, each open file shared.
  void Inherit(uint16_t parent, uint16_t child);
  // Opens `path` for `access` with `sharing` in a free system file and a free handle of
  // `psp`; 0 or the DOS error (4 when either table is full).
  uint16_t Open(uint16_t psp, const DosPath& path, uint8_t access, uint8_t sharing,
                uint16_t* handle);
  // Opens a file another program holds, in a system file with no handle of any process;
  // false when the table has no room.
  bool Hold(const DosPath& path, uint8_t access, uint8_t sharing);
  // The system file a handle of `psp` points to, or nullptr.
  SystemFile* FileOf(uint16_t psp, uint16_t handle);
  // Frees a handle, and its system file when no other handle points there.
  void Release(uint16_t psp, uint16_t handle);
  void ReleaseAll(uint16_t psp);
  // 45h: a second handle of `psp` for the file of `handle`; 0 or the DOS error.
  uint16_t Duplicate(uint16_t psp, uint16_t handle, uint16_t* copy);
  // 46h: `target` made a handle for the file of `handle`, closing what it had open first.
  uint16_t ForceDuplicate(uint16_t psp, uint16_t handle, uint16_t target);

  // Whether an open of `path` by `psp` for `access` with `sharing` is refused by the modes of
  // the files open there: 0, or 32.
  uint16_t SharingConflict(uint16_t psp, const DosPath& path, uint8_t access,
                           uint8_t sharing) const;
  // Whether `path` is open in any system file where sharing is checked, which refuses
  // deleting or renaming it.
  bool IsOpenUnderSharing(const DosPath& path) const;
  // The files open for a process of the machine.
  std::vector<OpenFileRecord> OpenFiles() const;

 private:
  static uint32_t Entry(uint16_t psp, uint16_t handle);
  uint16_t FreeHandle(uint16_t psp) const;

  Memory& memory_;
  bool checks_sharing_;
  std::vector<SystemFile> files_;
};

}  // namespace sim
