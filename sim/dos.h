// The DOS of the simulated PC: version, processes with their program segment prefix and
// environment, the memory arena, the break and critical-error machinery, and the INT 21h
// functions the installer and its helpers call. Faults are injected around the calls.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "machine.h"

namespace sim {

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

class Dos {
 public:
  Dos(Machine& machine, const MachineConfig& config);

  // Installs DOS's interrupt handlers (20h to 24h, its own break handler on 1Bh, and the
  // multiplex interrupt 2Fh).
  void InstallVectors();

  // Makes a process as the loader of a .COM program does: environment block, a memory block
  // holding all free memory, the program segment prefix with its command tail. Returns the
  // PSP segment; the program's image goes at its offset 100h.
  uint16_t CreateProcess(const std::string& command_tail);
  uint16_t CurrentPsp() const { return current_psp_; }

  // Faults, each striking once.
  void AddFault(const DosFault& fault) { faults_.push_back(fault); }
  // Runs before every INT 21h call, with its number counted from 1 (for tests that need to act
  // at a given moment, such as typing a key during a call).
  void OnCall(std::function<void(Regs&, int)> hook) { on_call_ = std::move(hook); }
  const std::vector<DosCallRecord>& Trace() const { return trace_; }
  // One trace line: the function, the registers it was given, what it gave back.
  static std::string Describe(const DosCallRecord& call);

  // Ends the current process as DOS does: vectors 22h to 24h back from its PSP, its memory
  // freed, and on to its terminate address.
  [[noreturn]] void Terminate(uint8_t exit_code, uint8_t termination);

  // Paragraph counts of the memory arena, for tests: the size of the block at a segment.
  uint16_t BlockParagraphs(uint16_t segment) const;

 private:
  struct Mcb {
    uint16_t segment;  // of the MCB itself; the block starts one paragraph later
    char kind;         // 'M' or 'Z'
    uint16_t owner;
    uint16_t size;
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

  Mcb ReadMcb(uint16_t segment) const;
  void WriteMcb(const Mcb& mcb);
  uint16_t Allocate(uint16_t paragraphs, uint16_t owner);
  void ResizeBlock(Regs& r);

  Machine& machine_;
  Memory& memory_;
  uint8_t major_, minor_;
  bool break_on_;
  bool break_pending_ = false;
  uint16_t top_segment_;
  std::vector<std::string> environment_;
  std::string program_path_;
  std::map<uint8_t, DriveConfig> drives_;
  uint8_t current_drive_;
  uint16_t current_psp_ = 0;
  uint16_t last_error_ = 0;    // for function 59h
  uint16_t exit_status_ = 0;   // termination type high, exit code low, as function 4Dh gives it
  FarPtr parent_return_;
  std::vector<DosFault> faults_;
  std::function<void(Regs&, int)> on_call_;
  std::vector<DosCallRecord> trace_;
  int calls_ = 0;
};

// DOS error codes the model returns.
namespace dos_error {
constexpr uint16_t kArenaTrashed = 7;
constexpr uint16_t kInsufficientMemory = 8;
constexpr uint16_t kInvalidBlock = 9;
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kFailOnCriticalError = 83;
}  // namespace dos_error

}  // namespace sim
