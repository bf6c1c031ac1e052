// Built-in programs: programs of the simulated PC that are native models rather than real code
// (the command interpreter, the archive extractor). Each is a file whose bytes are a marker
// naming the model; exec of that file makes a real child process (its PSP, environment copy,
// memory, exit code) and runs the model in it, whose DOS calls go through INT 21h like any
// program's. The built-in drive Z: holds one such file for each model, and any drive may hold
// a copy of one.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/dos/dos.h"
#include "sim/dos/drive.h"
#include "sim/pc/pc.h"

namespace sim {

// The drive that holds the built-in programs, Z:, unless the machine maps a folder there.
constexpr uint8_t kBuiltinDrive = 25;
// The files of the built-in drive, as the default environment names them.
constexpr const char* kBuiltinShellPath = "Z:\\COMMAND.COM";
constexpr const char* kBuiltinUnzipPath = "Z:\\PKUNZIP.EXE";

class BuiltinProcess;

// A model's body: runs in its own process and returns the exit code.
using BuiltinMain = uint8_t (*)(BuiltinProcess& process);

// The models as DOS runs them on `machine`: each in its own process, ended with its exit
// code through INT 21h.
HostPrograms BuiltinPrograms(Pc& machine);

// The read-only drive of the built-in programs: one file for each model, in its root.
class BuiltinDrive : public Drive {
 public:
  EntryKind Kind(const PathParts& path) const override;
  bool ReadFile(const PathParts& path, std::vector<uint8_t>* bytes) const override;
  bool ReadAt(const PathParts& path, uint32_t offset, uint32_t count,
              std::vector<uint8_t>* bytes) const override;
  int64_t FileSize(const PathParts& path) const override;
  std::vector<DirectoryEntry> List(const PathParts& path) const override;
  // Nothing on the drive changes: every call that would change it refuses.
  bool CreateFile(const PathParts&) override { return false; }
  bool WriteFile(const PathParts&, uint32_t, const std::vector<uint8_t>&, uint32_t*) override {
    return false;
  }
  bool SetFileSize(const PathParts&, uint32_t) override { return false; }
  bool DeleteFile(const PathParts&) override { return false; }
  bool Rename(const PathParts&, const PathParts&) override { return false; }
  bool MakeDirectory(const PathParts&) override { return false; }
  bool RemoveDirectory(const PathParts&) override { return false; }
  std::optional<uint8_t> Attributes(const PathParts&) const override { return std::nullopt; }
  bool SetAttributes(const PathParts&, uint8_t) override { return false; }
  std::optional<uint32_t> Stamp(const PathParts&) const override { return std::nullopt; }
  bool SetStamp(const PathParts&, std::optional<uint32_t>) override { return false; }
};

// What DOS gave back for a call: the error code, 0 when the call succeeded, and AX otherwise.
struct DosResult {
  uint16_t error;
  uint16_t value;
  bool ok() const { return error == 0; }
};

// The running built-in program as DOS sees it: its PSP, and DOS calls made as that program
// makes them, through INT 21h with their buffers in its own work area.
class BuiltinProcess {
 public:
  BuiltinProcess(Pc& machine, uint16_t psp);

  uint16_t psp() const { return psp_; }
  // The command tail of its PSP, without the count byte and the CR.
  std::string CommandTail() const;
  // The value of a variable of its own environment, "" when it has none.
  std::string Environment(const std::string& name) const;

  // 4Ch: ends the program with `exit_code`; the call does not return.
  [[noreturn]] void Exit(uint8_t exit_code);
  // 4Ah: keeps BuiltinParagraphs() of its block and gives the rest back.
  DosResult ShrinkBlock();
  // 40h on handle 1: the text at the cursor.
  void Print(const std::string& text);
  // 3Dh (for reading), 3Fh, 3Eh.
  DosResult Open(const std::string& path);
  // Reads up to the work area's size; the bytes read are appended to `bytes`.
  DosResult Read(uint16_t handle, std::vector<uint8_t>* bytes);
  DosResult Close(uint16_t handle);
  // 3Ch, 40h: a write gives the count written in `value`.
  DosResult Create(const std::string& path);
  DosResult Write(uint16_t handle, const uint8_t* bytes, size_t count);
  // 39h, 3Bh.
  DosResult MakeDirectory(const std::string& path);
  DosResult ChangeDirectory(const std::string& path);
  // 0Eh then 19h: the drive current afterwards.
  uint8_t SelectDrive(uint8_t drive);
  // 19h: the current drive, 0 for A.
  uint8_t CurrentDrive();
  // 47h: the current directory of the current drive, without drive or leading backslash.
  std::string CurrentDirectory();
  // 4Bh AL=0 with a copy of its environment and `tail` as the command tail (DOS form: a count
  // byte, the text, a CR).
  DosResult Exec(const std::string& path, const std::string& tail);
  // The size of the work area a single read or write goes through.
  static size_t ChunkSize();

 private:
  Regs Call(Regs r);
  // The registers of a call of function AX that takes a path in DS:DX: the path put, ended by
  // a zero byte, into the work area.
  Regs PathCall(uint16_t ax, const std::string& path);
  DosResult Result(const Regs& r) const;

  Pc& machine_;
  uint16_t psp_;
};

// The bodies of the models (shell.cpp, pkunzip.cpp).
uint8_t RunShell(BuiltinProcess& process);
uint8_t RunUnzip(BuiltinProcess& process);

}  // namespace sim
