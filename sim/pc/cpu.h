// The emulated CPU of the simulated PC: real 16-bit code run by the Unicorn emulator over the
// machine's own memory image. Interrupts go through the vector table; reaching a callback's
// slot stops the CPU, runs the host function outside the emulator, and returns as IRET would.
#pragma once

#include <stdint.h>

#include <exception>
#include <string>
#include <vector>

#include "sim/pc/cpu8086.h"
#include "sim/pc/pc.h"

struct uc_struct;

namespace sim {

// The program ran past the instruction limit.
struct Runaway : MachineFault {
  using MachineFault::MachineFault;
};

// The processor the emulated CPU stands for.
enum class CpuModel {
  k8086,  // refuses what an 8086 lacks, pushes FLAGS and SP as it does, counts 8088 cycles
  k386,   // runs whatever the emulator runs
};

// The instruction limit of a CPU that is given none: many times what a whole installation of
// the sample package into the door runs (bench/FIGURES.md), the longest run of the tests, so
// that code caught in an endless loop ends in seconds, even one that makes a DOS call in
// every few instructions. A run that needs more (the rewrite of a settings file of tens of
// kilobytes, several million) sets a limit of its own.
constexpr uint64_t kDefaultInstructionLimit = 3'000'000;

class Cpu {
 public:
  // Attaches itself to `machine`, whose far calls into real code it then carries out, as the
  // processor `model`.
  Cpu(Pc& machine, CpuModel model);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Runs a program from CS:IP on SS:SP with the given registers until it ends; its end comes
  // as an exception from the DOS model (ProcessEnded for the first program), a fault as
  // MachineFault. A child program runs this way from inside its parent's exec call.
  [[noreturn]] void RunProgram(FarPtr start, FarPtr stack, const Regs& regs);

  // Runs real code at `target` as an interrupt handler called from the host: FLAGS and a
  // return address are pushed on the current stack, and the call returns when the code
  // returns there. `regs` go in and come back out; every other register is kept.
  void CallFar(FarPtr target, Regs& regs);

  // Every register of the CPU, 32 bits wide where the CPU has them, segments, IP and flags.
  struct State {
    uint32_t values[16];
  };
  // The whole register state now, and puts one back.
  State Save() const;
  void Restore(const State& state);
  // Has the callback running now for real code return with every register that DOS does not
  // return scrambled: BX, CX, DX, SI, DI, BP, SP, DS, ES, SS and the upper halves of the
  // 32-bit registers get values no program can rely on; AX, the flags and CS:IP stay.
  void ScrambleOnReturn() { scramble_on_return_ = true; }
  // Where the callback running now for real code returns to: the frame its INT pushed.
  FarPtr ReturnAddress() const;
  // The stack of the code that called the callback running now, as it is after the return.
  FarPtr CallerStack() const;

  // Drops what the emulator has translated of the code in `size` bytes from `linear`, so that
  // a program loaded there runs as its new bytes say. The emulator sees writes of the host
  // to the memory image only through this.
  void ForgetCode(uint32_t linear, uint32_t size);

  uint64_t instructions() const { return instructions_; }
  void set_instruction_limit(uint64_t limit) { instruction_limit_ = limit; }
  // The 8088 cycles of the instructions run so far (CpuModel::k8086 only, else 0): the sum of
  // the longer of execution and bus time per instruction, and the execution times alone.
  uint64_t cycles() const { return cycles_; }
  uint64_t execution_cycles() const { return execution_cycles_; }

 private:
  enum class Stop { kNone, kCallback, kHalt, kLimit, kFault };

  struct Context;

  // Runs until the return slot is reached with the stack as `depth` expects it.
  void Execute(size_t depth);
  void RunCallbackAndReturn(uint32_t linear);
  // Has the program go on where a process that ended hands it over.
  void Continue(const ContinueAt& to);
  // Gives the registers that DOS 2.x loses in an exec call values that change from call to call.
  void Scramble();
  void Iret(uint16_t result_flags, bool merge_status);
  void Push(uint16_t value);
  uint16_t Pop();
  Regs ReadRegs() const;
  void WriteRegs(const Regs& regs);
  uint16_t Reg(int id) const;
  void SetReg(int id, uint16_t value);
  FarPtr Position() const;
  void JumpTo(FarPtr target);

  static void OnCode(uc_struct* uc, uint64_t address, uint32_t size, void* self);
  // The 8086's view of the instruction at `linear`: refuses what it lacks, counts its cycles.
  // Returns false when the run must stop.
  bool Examine8086(uint32_t linear, uint32_t size);
  // Stops the run with the machine fault "WHAT at CS:IP: BYTES (WHY)" on the instruction at
  // `linear` of `length` bytes; returns false.
  bool Refuse(uint32_t linear, const uint8_t* bytes, size_t length, const std::string& what,
              const std::string& why);
  // Mends the word the instruction just run pushed (see Instruction8086::pushed).
  void MendPushed();
  // Counts the conditional transfer just run as taken when the code goes on at `next` rather
  // than after it.
  void SettleBranch(uint32_t next);
  // FLAGS as this model pushes them.
  uint16_t PushedFlags(uint16_t flags) const;
  static void OnInterrupt(uc_struct* uc, uint32_t number, void* self);
  static uint32_t OnIn(uc_struct* uc, uint32_t port, int size, void* self);
  static void OnOut(uc_struct* uc, uint32_t port, int size, uint32_t value, void* self);

  Pc& machine_;
  uc_struct* uc_ = nullptr;
  FarPtr return_slot_;
  std::vector<uint32_t> expected_stack_;  // linear SS:SP at which each pending call returns
  Stop stop_ = Stop::kNone;
  uint32_t stop_address_ = 0;
  std::exception_ptr hook_error_;
  bool scramble_on_return_ = false;
  uint32_t scramble_seed_ = 0x2F6B1D3Bu;
  CpuModel model_;
  Instruction8086::Pushed pushed_ = Instruction8086::Pushed::kNothingToMend;
  // The conditional transfer just run, counted as not taken: where it goes on when it is not,
  // and what it costs more when it is.
  struct Branch {
    bool pending = false;
    uint32_t fall_through = 0;
    uint32_t cycles = 0;
    uint32_t execution_cycles = 0;
  } branch_;
  uint64_t instructions_ = 0;
  uint64_t instruction_limit_ = kDefaultInstructionLimit;
  uint64_t cycles_ = 0;
  uint64_t execution_cycles_ = 0;
};

}  // namespace sim
