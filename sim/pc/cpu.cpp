#include "sim/pc/cpu.h"

#include <string.h>
#include <unicorn/unicorn.h>

#include <algorithm>

namespace sim {
namespace {

constexpr uint16_t kStatusFlags = 0x08D5;  // CF PF AF ZF SF OF
constexpr uint16_t kInterruptFlag = 0x0200;
constexpr uint16_t kTrapFlag = 0x0100;
// Bits 12-15 of FLAGS, which an 8086 always has set.
constexpr uint16_t k8086FixedFlags = 0xF000;

// The registers of Cpu::State, in its order.
constexpr int kStateRegisters[16] = {
    UC_X86_REG_EAX, UC_X86_REG_EBX,    UC_X86_REG_ECX, UC_X86_REG_EDX,
    UC_X86_REG_ESI, UC_X86_REG_EDI,    UC_X86_REG_EBP, UC_X86_REG_ESP,
    UC_X86_REG_EIP, UC_X86_REG_EFLAGS, UC_X86_REG_CS,  UC_X86_REG_DS,
    UC_X86_REG_ES,  UC_X86_REG_FS,     UC_X86_REG_GS,  UC_X86_REG_SS};

// Whether code at a linear address is in one of the areas of callback slots.
bool InCallbackArea(uint32_t linear) {
  constexpr uint32_t kBios = uint32_t(kCallbackSegment) * 16 + kCallbackBase;
  constexpr uint32_t kDos = uint32_t(kDosCallbackSegment) * 16 + kDosCallbackBase;
  constexpr uint32_t kBytes = 4u * kCallbackSlots;
  return (linear >= kBios && linear < kBios + kBytes) || (linear >= kDos && linear < kDos + kBytes);
}

// The far address of a callback slot at a linear address in one of the areas.
FarPtr SlotAddress(uint32_t linear) {
  if (linear >= uint32_t(kCallbackSegment) * 16)
    return FarPtr{uint16_t(linear - kCallbackSegment * 16u), kCallbackSegment};
  return FarPtr{uint16_t(linear - kDosCallbackSegment * 16u), kDosCallbackSegment};
}

void Check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) throw MachineFault(std::string(what) + ": " + uc_strerror(error));
}

}  // namespace

Cpu::Cpu(Pc& machine, CpuModel model) : machine_(machine), model_(model) {
  Check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "the CPU emulator does not start");
  Check(uc_mem_map_ptr(uc_, 0, Memory::kMappedSize, UC_PROT_ALL, machine.memory().data()),
        "the CPU emulator cannot map the memory image");
  uc_hook hook;
  Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&OnCode), this, 1, 0),
        "code hook");
  Check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&OnInterrupt), this, 1, 0),
        "interrupt hook");
  Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&OnIn), this, 1, 0,
                    UC_X86_INS_IN),
        "port input hook");
  Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&OnOut), this, 1, 0,
                    UC_X86_INS_OUT),
        "port output hook");
  return_slot_ = machine.AddCallback("return to the host", [](Regs&) {});
  machine.AttachCpu(this);
}

Cpu::~Cpu() {
  machine_.AttachCpu(nullptr);
  uc_close(uc_);
}

uint16_t Cpu::Reg(int id) const {
  uint16_t value = 0;
  uc_reg_read(uc_, id, &value);
  return value;
}

void Cpu::SetReg(int id, uint16_t value) { uc_reg_write(uc_, id, &value); }

Regs Cpu::ReadRegs() const {
  Regs r;
  r.ax = Reg(UC_X86_REG_AX);
  r.bx = Reg(UC_X86_REG_BX);
  r.cx = Reg(UC_X86_REG_CX);
  r.dx = Reg(UC_X86_REG_DX);
  r.si = Reg(UC_X86_REG_SI);
  r.di = Reg(UC_X86_REG_DI);
  r.bp = Reg(UC_X86_REG_BP);
  r.ds = Reg(UC_X86_REG_DS);
  r.es = Reg(UC_X86_REG_ES);
  r.flags = Reg(UC_X86_REG_FLAGS);
  return r;
}

void Cpu::WriteRegs(const Regs& r) {
  SetReg(UC_X86_REG_AX, r.ax);
  SetReg(UC_X86_REG_BX, r.bx);
  SetReg(UC_X86_REG_CX, r.cx);
  SetReg(UC_X86_REG_DX, r.dx);
  SetReg(UC_X86_REG_SI, r.si);
  SetReg(UC_X86_REG_DI, r.di);
  SetReg(UC_X86_REG_BP, r.bp);
  SetReg(UC_X86_REG_DS, r.ds);
  SetReg(UC_X86_REG_ES, r.es);
  SetReg(UC_X86_REG_FLAGS, r.flags);
}

FarPtr Cpu::Position() const { return FarPtr{Reg(UC_X86_REG_IP), Reg(UC_X86_REG_CS)}; }

void Cpu::JumpTo(FarPtr target) {
  SetReg(UC_X86_REG_CS, target.segment);
  SetReg(UC_X86_REG_IP, target.offset);
}

void Cpu::Push(uint16_t value) {
  uint16_t sp = uint16_t(Reg(UC_X86_REG_SP) - 2);
  SetReg(UC_X86_REG_SP, sp);
  machine_.memory().Write16(Memory::Linear(Reg(UC_X86_REG_SS), sp), value);
}

uint16_t Cpu::Pop() {
  uint16_t sp = Reg(UC_X86_REG_SP);
  uint16_t value = machine_.memory().Read16(Memory::Linear(Reg(UC_X86_REG_SS), sp));
  SetReg(UC_X86_REG_SP, uint16_t(sp + 2));
  return value;
}

// Returns from an interrupt handler: IP, CS and FLAGS off the stack. A callback answers in the
// status flags (the carry of a failed DOS call), so those come from its result, the rest
// (interrupt and trap flags) from the stack, as DOS and the BIOS return them.
void Cpu::Iret(uint16_t result_flags, bool merge_status) {
  uint16_t ip = Pop();
  uint16_t cs = Pop();
  uint16_t flags = Pop();
  if (merge_status) flags = uint16_t((flags & ~kStatusFlags) | (result_flags & kStatusFlags));
  JumpTo(FarPtr{ip, cs});
  SetReg(UC_X86_REG_FLAGS, flags);
}

uint16_t Cpu::PushedFlags(uint16_t flags) const {
  return model_ == CpuModel::k8086 ? uint16_t(flags | k8086FixedFlags) : flags;
}

void Cpu::MendPushed() {
  const uint16_t sp = Reg(UC_X86_REG_SP);
  const uint32_t top = Memory::Linear(Reg(UC_X86_REG_SS), sp);
  if (pushed_ == Instruction8086::Pushed::kFlags)
    machine_.memory().Write16(top, PushedFlags(machine_.memory().Read16(top)));
  else
    machine_.memory().Write16(top, sp);
  pushed_ = Instruction8086::Pushed::kNothingToMend;
}

void Cpu::SettleBranch(uint32_t next) {
  branch_.pending = false;
  if (next == branch_.fall_through) return;
  cycles_ += branch_.cycles;
  execution_cycles_ += branch_.execution_cycles;
}

bool Cpu::Examine8086(uint32_t linear, uint32_t size) {
  // A copy, so that an instruction at the very end of the mapped memory reads zeros past it.
  uint8_t bytes[kDecodedBytes8086] = {};
  const size_t readable = std::min<size_t>(kDecodedBytes8086, Memory::kMappedSize - linear);
  memcpy(bytes, machine_.memory().data() + linear, readable);
  Instruction8086 ins = Decode8086(bytes);
  // The emulator gives no length for what the 386 cannot run either.
  const size_t length = size >= 1 && size <= 15 ? size : ins.length;
  if (ins.refusal)
    return Refuse(linear, bytes, length, "an instruction the 8086 lacks", ins.refusal);
  if (ins.shifts_by_cl) {
    const uint8_t count = uint8_t(Reg(UC_X86_REG_CL));
    if (count >= 32)
      return Refuse(linear, bytes, length, "a shift the 386 core makes otherwise",
                    "CL = " + std::to_string(count) + ", which an 8086 does not take modulo 32");
    ins.execution = uint16_t(ins.execution + 4 * count);
  }
  if (ins.repeated && Reg(UC_X86_REG_CX) == 0) ins.EndRepetition();
  cycles_ += ins.Cycles();
  execution_cycles_ += ins.execution;
  pushed_ = ins.pushed;
  if (ins.execution_taken != 0)
    branch_ = Branch{true, linear + ins.length, ins.Taken().Cycles() - ins.Cycles(),
                     uint32_t(ins.execution_taken - ins.execution)};
  return true;
}

bool Cpu::Refuse(uint32_t linear, const uint8_t* bytes, size_t length, const std::string& what,
                 const std::string& why) {
  // IP is not kept up to date inside a translated block; CS is, a far transfer ends one.
  const uint16_t cs = Reg(UC_X86_REG_CS);
  const FarPtr at{uint16_t(linear - uint32_t(cs) * 16), cs};
  hook_error_ = std::make_exception_ptr(MachineFault(what + " at " + Address(at) + ": " +
                                                     HexBytes(bytes, length) + " (" + why + ")"));
  stop_ = Stop::kFault;
  return false;
}

void Cpu::OnCode(uc_struct* uc, uint64_t address, uint32_t size, void* self) {
  Cpu& cpu = *static_cast<Cpu*>(self);
  if (cpu.pushed_ != Instruction8086::Pushed::kNothingToMend) cpu.MendPushed();
  uint32_t linear = uint32_t(address);
  if (cpu.branch_.pending) cpu.SettleBranch(linear);
  if (++cpu.instructions_ > cpu.instruction_limit_) {
    cpu.stop_ = Stop::kLimit;
    uc_emu_stop(uc);
    return;
  }
  if (InCallbackArea(linear)) {
    cpu.stop_ = Stop::kCallback;
    cpu.stop_address_ = linear;
    --cpu.instructions_;  // the slot's IRET is the host's work, not an instruction run
    uc_emu_stop(uc);
    return;
  }
  if (cpu.model_ == CpuModel::k8086 && !cpu.Examine8086(linear, size)) uc_emu_stop(uc);
}

// An INT instruction or a CPU exception: real mode goes through the vector table.
void Cpu::OnInterrupt(uc_struct* uc, uint32_t number, void* self) {
  Cpu& cpu = *static_cast<Cpu*>(self);
  // A trap after a PUSHF comes before the next instruction does.
  if (cpu.pushed_ != Instruction8086::Pushed::kNothingToMend) cpu.MendPushed();
  FarPtr vector = cpu.machine_.Vector(uint8_t(number));
  if (vector.segment == 0 && vector.offset == 0) {
    cpu.hook_error_ = std::make_exception_ptr(MachineFault(
        "INT " + Hex(number) + " at " + Address(cpu.Position()) + " goes through an empty vector"));
    cpu.stop_ = Stop::kFault;
    uc_emu_stop(uc);
    return;
  }
  uint16_t flags = cpu.Reg(UC_X86_REG_FLAGS);
  FarPtr from = cpu.Position();
  cpu.Push(cpu.PushedFlags(flags));
  cpu.Push(from.segment);
  cpu.Push(from.offset);
  cpu.SetReg(UC_X86_REG_FLAGS, uint16_t(flags & ~(kInterruptFlag | kTrapFlag)));
  cpu.JumpTo(vector);
}

uint32_t Cpu::OnIn(uc_struct* uc, uint32_t port, int, void* self) {
  Cpu& cpu = *static_cast<Cpu*>(self);
  try {
    return cpu.machine_.In(uint16_t(port));
  } catch (...) {
    cpu.hook_error_ = std::current_exception();
    cpu.stop_ = Stop::kFault;
    uc_emu_stop(uc);
    return 0xFF;
  }
}

void Cpu::OnOut(uc_struct* uc, uint32_t port, int, uint32_t value, void* self) {
  Cpu& cpu = *static_cast<Cpu*>(self);
  try {
    cpu.machine_.Out(uint16_t(port), uint8_t(value));
  } catch (...) {
    cpu.hook_error_ = std::current_exception();
    cpu.stop_ = Stop::kFault;
    uc_emu_stop(uc);
  }
}

void Cpu::RunCallbackAndReturn(uint32_t linear) {
  Regs regs = ReadRegs();
  scramble_on_return_ = false;
  machine_.RunCallbackFromCode(SlotAddress(linear), regs);
  WriteRegs(regs);
  Iret(regs.flags, true);
  // The registers are lost for real code only: a handler that passed a call of the host on
  // with a far jump returns to the host, which keeps its own.
  if (scramble_on_return_ && !(Position() == return_slot_)) Scramble();
  scramble_on_return_ = false;
}

void Cpu::ForgetCode(uint32_t linear, uint32_t size) {
  if (size == 0) return;  // an empty program: nothing was written, and the emulator refuses it
  Check(uc_ctl_remove_cache(uc_, linear, uint64_t(linear) + size),
        "the CPU emulator cannot drop its translations");
}

Cpu::State Cpu::Save() const {
  State state;
  for (size_t i = 0; i < 16; ++i) {
    state.values[i] = 0;
    uc_reg_read(uc_, kStateRegisters[i], &state.values[i]);
  }
  return state;
}

void Cpu::Restore(const State& state) {
  for (size_t i = 0; i < 16; ++i) uc_reg_write(uc_, kStateRegisters[i], &state.values[i]);
}

void Cpu::Scramble() {
  auto next = [this] {
    scramble_seed_ = scramble_seed_ * 1103515245u + 12345u;
    return scramble_seed_ ^ (scramble_seed_ >> 15);
  };
  for (int id : {UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
                 UC_X86_REG_EBP, UC_X86_REG_ESP}) {
    uint32_t value = next();
    uc_reg_write(uc_, id, &value);
  }
  uint32_t eax = 0;
  uc_reg_read(uc_, UC_X86_REG_EAX, &eax);
  eax = (eax & 0xFFFF) | (next() & 0xFFFF0000u);
  uc_reg_write(uc_, UC_X86_REG_EAX, &eax);
  for (int id : {UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) SetReg(id, uint16_t(next()));
}

void Cpu::Execute(size_t depth) {
  for (;;) {
    stop_ = Stop::kNone;
    FarPtr at = Position();
    uc_err error = uc_emu_start(uc_, at.linear(), UINT64_MAX, 0, 0);
    if (pushed_ != Instruction8086::Pushed::kNothingToMend) MendPushed();
    if (branch_.pending) SettleBranch(Position().linear());
    if (stop_ == Stop::kFault) {
      std::exception_ptr fault = hook_error_;
      hook_error_ = nullptr;
      std::rethrow_exception(fault);
    }
    if (error != UC_ERR_OK)
      throw MachineFault("the CPU stopped at " + Address(Position()) + ": " + uc_strerror(error));
    if (stop_ == Stop::kLimit)
      throw Runaway("the program ran past " + std::to_string(instruction_limit_) + " instructions");
    if (stop_ == Stop::kNone) {
      // HLT: the CPU waits for an interrupt, and the only one that can come is a key.
      if (!machine_.TypeNextKey()) throw Stalled("the program halts and no typed key is left");
      continue;
    }
    FarPtr slot = SlotAddress(stop_address_);
    if (slot == return_slot_) {
      uint32_t stack = Memory::Linear(Reg(UC_X86_REG_SS), Reg(UC_X86_REG_SP));
      if (depth == 0 || expected_stack_.size() != depth || expected_stack_.back() != stack)
        throw MachineFault("code returned to the host with its stack out of place");
      return;
    }
    try {
      RunCallbackAndReturn(stop_address_);
    } catch (const ContinueAt& to) {
      // Only the program's own level goes on; handlers the host called unwind to it.
      if (depth != 0) throw;
      Continue(to);
    }
  }
}

void Cpu::Continue(const ContinueAt& to) {
  scramble_on_return_ = false;
  Scramble();
  SetReg(UC_X86_REG_SS, to.stack.segment);
  SetReg(UC_X86_REG_SP, to.stack.offset);
  SetReg(UC_X86_REG_FLAGS, to.flags);
  JumpTo(to.code);
}

FarPtr Cpu::ReturnAddress() const {
  uint32_t frame = Memory::Linear(Reg(UC_X86_REG_SS), Reg(UC_X86_REG_SP));
  return machine_.memory().ReadFar(frame);
}

FarPtr Cpu::CallerStack() const {
  return FarPtr{uint16_t(Reg(UC_X86_REG_SP) + 6), Reg(UC_X86_REG_SS)};
}

void Cpu::CallFar(FarPtr target, Regs& regs) {
  struct Saved {
    Regs regs;
    uint16_t ss, sp, cs, ip;
  } saved{ReadRegs(), Reg(UC_X86_REG_SS), Reg(UC_X86_REG_SP), Reg(UC_X86_REG_CS),
          Reg(UC_X86_REG_IP)};
  expected_stack_.push_back(Memory::Linear(saved.ss, saved.sp));
  struct Pop {
    std::vector<uint32_t>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{expected_stack_};
  WriteRegs(regs);
  Push(PushedFlags(regs.flags));
  Push(return_slot_.segment);
  Push(return_slot_.offset);
  SetReg(UC_X86_REG_FLAGS, uint16_t(regs.flags & ~(kInterruptFlag | kTrapFlag)));
  JumpTo(target);
  Execute(expected_stack_.size());
  regs = ReadRegs();
  WriteRegs(saved.regs);
  SetReg(UC_X86_REG_SS, saved.ss);
  SetReg(UC_X86_REG_SP, saved.sp);
  JumpTo(FarPtr{saved.ip, saved.cs});
}

void Cpu::RunProgram(FarPtr start, FarPtr stack, const Regs& regs) {
  WriteRegs(regs);
  SetReg(UC_X86_REG_SS, stack.segment);
  SetReg(UC_X86_REG_SP, stack.offset);
  JumpTo(start);
  Execute(0);
  throw MachineFault("the program returned to the host");
}

}  // namespace sim
