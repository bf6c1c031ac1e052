// The DOS of the simulated PC: version, processes with their program segment prefix and
// environment, the memory arena, drives and their current directories, exec of child
// programs, the break and critical-error machinery, and the INT 21h functions the installer
// and its helpers call. Int21 only moves registers to and from the services, each in its own
// file (dos_process.cpp, dos_drives.cpp, dos_exec.cpp, dos_files.cpp), applies the injected
// faults and keeps the trace.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drive.h"
#include "machine.h"

namespace sim {

class BuiltinProcess;

// Fields of the program segment prefix.
namespace psp {
constexpr uint16_t kTopOfMemory = 0x02;
constexpr uint16_t kTerminateAddress = 0x0A;
constexpr uint16_t kBreakAddress = 0x0E;
constexpr uint16_t kCriticalErrorAddress = 0x12;
constexpr uint16_t kParent = 0x16;
constexpr uint16_t kEnvironment = 0x2C;
constexpr uint16_t kCommandTail = 0x80;
}  // namespace psp

// Fields of the parameter block that exec (4Bh AL=0) takes at ES:BX.
namespace exec_block {
constexpr uint16_t kEnvironment = 0x00;  // segment, 0 for a copy of the parent's
constexpr uint16_t kCommandTail = 0x02;  // far pointer to a count byte, the text, a CR
constexpr uint16_t kFcb1 = 0x06;         // far pointers, ignored
constexpr uint16_t kFcb2 = 0x0A;
}  // namespace exec_block

// A DOS path taken apart: the drive it is on and its parts from that drive's root.
struct DosPath {
  uint8_t drive;
  PathParts parts;
  // The path as DOS writes it in full: "C:\DIR\NAME.COM".
  std::string Full() const;
};

class Dos {
 public:
  Dos(Machine& machine, const MachineConfig& config);
  ~Dos();

  // Installs DOS's interrupt handlers (20h to 24h, its own break handler on 1Bh, and the
  // multiplex interrupt 2Fh).
  void InstallVectors();

  // Makes the first process as the loader of a .COM program does: environment block, a
  // memory block holding all free memory, the program segment prefix with its command tail.
  // Returns the PSP segment; the program's image goes at its offset 100h. Its end reaches the
  // harness as ProcessEnded; throws MachineFault when memory is short.
  uint16_t CreateProcess(const std::string& command_tail);
  uint16_t CurrentPsp() const { return current_psp_; }
  // The name the trace gives a process: its program's file name, or "PSP xxxx" without one.
  std::string ProcessName(uint16_t psp) const;

  // The drive of a number (0 for A), or nullptr when the machine has none there.
  Drive* DriveAt(uint8_t number);

  // Faults, each striking once.
  void AddFault(const DosFault& fault) { faults_.push_back(fault); }
  // Runs before every INT 21h call, with its number counted from 1 (for tests that need to act
  // at a given moment, such as typing a key during a call).
  void OnCall(std::function<void(Regs&, int)> hook) { on_call_ = std::move(hook); }
  const std::vector<DosCallRecord>& Trace() const { return trace_; }
  // One trace line: the process, the function, the registers it was given, the path it was
  // given in DS:DX where it takes one, what it gave back.
  static std::string Describe(const DosCallRecord& call);

  // Ends the current process as DOS does: vectors 22h to 24h back from its PSP, its memory
  // and environment freed, and on to its terminate address (into the exec call of its parent,
  // or to the harness for the first program).
  [[noreturn]] void Terminate(uint8_t exit_code, uint8_t termination);

  // Paragraph counts of the memory arena, for tests: the size of the block at a segment.
  uint16_t BlockParagraphs(uint16_t segment) const;
  // The paragraphs of the largest free block, for tests.
  uint16_t LargestFreeBlock() const;

 private:
  struct Mcb {
    uint16_t segment;  // of the MCB itself; the block starts one paragraph later
    char kind;         // 'M' or 'Z'
    uint16_t owner;
    uint16_t size;
  };
  struct DriveState {
    std::unique_ptr<Drive> drive;
    std::string current_directory;  // without drive or leading backslash, "" for the root
  };
  struct OpenFile {
    DosPath path;
    uint32_t position;
  };

  void Int21(Regs& r);
  void Dispatch(Regs& r);
  bool ChecksBreak(uint8_t function) const;
  // A Ctrl+C in the keyboard buffer, or a Ctrl+Break the BIOS reported: "^C", then INT 23h.
  void CheckForBreak(Regs& r, uint8_t function);
  // Puts the injected fault that strikes this call into effect; true when the call must fail
  // with `r` already set.
  bool InjectFault(Regs& r, int call);
  // Calls INT 24h for a critical error and acts on its answer; true when the call fails.
  bool RaiseCriticalError(Regs& r, uint8_t code);
  void Fail(Regs& r, uint16_t code);
  void Succeed(Regs& r) { r.set_carry(false); }
  // The zero-ended text at an address, at most `limit` bytes of it.
  std::string ReadText(uint32_t linear, size_t limit) const;

  // Processes and memory (dos_process.cpp).
  Mcb ReadMcb(uint16_t segment) const;
  void WriteMcb(const Mcb& mcb);
  // First fit, or the largest free block when `paragraphs` is FFFFh. Returns 0 when nothing
  // fits.
  uint16_t Allocate(uint16_t paragraphs, uint16_t owner);
  void FreeBlocksOf(uint16_t owner);
  void ResizeBlock(Regs& r);
  // The environment block of a process: the strings, an empty one, and on DOS 3.0 and later a
  // count of 1 and the program's full path.
  std::vector<uint8_t> EnvironmentBlock(const std::vector<std::string>& strings,
                                        const std::string& program_path) const;
  // The strings of the environment block at a segment.
  std::vector<std::string> EnvironmentStrings(uint16_t segment) const;
  // A process of the current one: its environment, all free memory (at least `min_bytes` from
  // the start of the PSP) and its PSP with the command tail. Returns its PSP segment, or 0,
  // leaving nothing allocated, when memory is short.
  uint16_t MakeProcess(const std::vector<uint8_t>& environment, const std::string& command_tail,
                       uint32_t min_bytes);

  // Drives and current directories (dos_drives.cpp).
  // Makes a DOS path full by the current drive and directory. Returns 0, or the DOS error:
  // path not found for a drive without a disk, a ".." above the root or an empty name.
  uint16_t ResolvePath(const std::string& path, DosPath* resolved) const;
  // 47h: the current directory of drive DL (0 the current one) into DS:SI.
  void GetCurrentDirectory(Regs& r);
  // 0Eh: selects drive DL; AL is the count of drives.
  void SelectDrive(Regs& r);

  // Exec (dos_exec.cpp).
  // 4Bh AL=0: loads and runs the program at DS:DX with the parameter block at ES:BX, back when
  // it has ended.
  void Exec(Regs& r);
  // 4Dh: the exit code and termination type of the last child, once.
  void ChildExitStatus(Regs& r);
  // Runs the loaded child at `child` until it ends: a built-in program's model, or else real
  // code on the CPU, with the caller's CPU state kept around it.
  void RunChild(uint16_t child, uint8_t (*builtin)(BuiltinProcess&));

  // Files (dos_files.cpp): the handles a program writes a file through.
  void CreateFile(Regs& r);
  void WriteHandle(Regs& r);
  void CloseHandle(Regs& r);

  Machine& machine_;
  Memory& memory_;
  uint8_t major_, minor_;
  bool break_on_;
  bool break_pending_ = false;
  uint16_t top_segment_;
  std::vector<std::string> environment_;
  std::string program_path_;
  std::map<uint8_t, DriveState> drives_;
  uint8_t current_drive_;
  uint16_t current_psp_ = 0;
  std::map<uint16_t, std::string> process_names_;
  std::map<uint16_t, OpenFile> files_;
  uint16_t last_error_ = 0;    // for function 59h
  uint16_t exit_status_ = 0;   // termination type high, exit code low, as function 4Dh gives it
  FarPtr parent_return_;
  FarPtr exec_return_;
  std::vector<DosFault> faults_;
  std::function<void(Regs&, int)> on_call_;
  std::vector<DosCallRecord> trace_;
  int calls_ = 0;
};

// DOS error codes the model returns.
namespace dos_error {
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kArenaTrashed = 7;
constexpr uint16_t kInsufficientMemory = 8;
constexpr uint16_t kInvalidBlock = 9;
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kFailOnCriticalError = 83;
}  // namespace dos_error

}  // namespace sim
