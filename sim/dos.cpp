#include "dos.h"

#include <stdio.h>

#include "bios.h"

namespace sim {
namespace {

// The arena starts above the vector table, the BIOS data and a nominal DOS kernel.
constexpr uint16_t kFirstMcb = 0x0700;
// The command interpreter that started the program: its PSP is the program's parent.
constexpr uint16_t kShellParagraphs = 0x00FF;

}  // namespace

Dos::Dos(Machine& machine, const MachineConfig& config)
    : machine_(machine),
      memory_(machine.memory()),
      major_(config.dos_major),
      minor_(config.dos_minor),
      break_on_(config.break_on),
      top_segment_(uint16_t(config.memory_kb * 64)),
      environment_(config.environment),
      program_path_(config.program_path),
      drives_(config.drives),
      current_drive_(config.current_drive) {
  if (!drives_.count(current_drive_))
    throw MachineFault(std::string("the current drive ") + char('A' + current_drive_) +
                       ": is not one of the machine's drives");
  if (config.memory_kb < 64 || config.memory_kb > 640)
    throw MachineFault("memory of " + std::to_string(config.memory_kb) +
                       " KiB: the model holds 64 to 640 KiB");
  // One block for the command interpreter, the rest free.
  uint16_t shell_psp = kFirstMcb + 1;
  WriteMcb(Mcb{kFirstMcb, 'M', shell_psp, kShellParagraphs});
  uint16_t free_mcb = uint16_t(shell_psp + kShellParagraphs);
  WriteMcb(Mcb{free_mcb, 'Z', 0, uint16_t(top_segment_ - free_mcb - 1)});
  memory_.Write16(Memory::Linear(shell_psp, psp::kParent), shell_psp);
  current_psp_ = shell_psp;
}

void Dos::InstallVectors() {
  machine_.SetVector(0x20, machine_.AddCallback("DOS terminate", [this](Regs&) { Terminate(0, 0); }));
  machine_.SetVector(0x21, machine_.AddCallback("DOS services", [this](Regs& r) { Int21(r); }));
  machine_.SetVector(0x23, machine_.AddCallback("DOS break handler", [this](Regs&) { Terminate(0, 1); }));
  // With no handler of the program's own, a critical error is put to the operator, whose
  // answer here is always Abort.
  machine_.SetVector(0x24, machine_.AddCallback("DOS critical-error handler", [](Regs& r) { r.set_al(2); }));
  machine_.SetVector(0x1B, machine_.AddCallback("DOS Ctrl+Break", [this](Regs&) { break_pending_ = true; }));
  // The multiplex interrupt, with nobody on it yet: every call comes back unchanged.
  machine_.SetVector(0x2F, machine_.AddCallback("DOS multiplex", [](Regs&) {}));
  parent_return_ = machine_.AddCallback("return to the parent", [this](Regs&) {
    throw ProcessEnded{uint8_t(exit_status_), uint8_t(exit_status_ >> 8)};
  });
  machine_.SetVector(0x22, parent_return_);
}

Dos::Mcb Dos::ReadMcb(uint16_t segment) const {
  uint32_t at = Memory::Linear(segment, 0);
  return Mcb{segment, char(memory_.Read8(at)), memory_.Read16(at + 1), memory_.Read16(at + 3)};
}

void Dos::WriteMcb(const Mcb& mcb) {
  uint32_t at = Memory::Linear(mcb.segment, 0);
  memory_.Write8(at, uint8_t(mcb.kind));
  memory_.Write16(at + 1, mcb.owner);
  memory_.Write16(at + 3, mcb.size);
}

uint16_t Dos::BlockParagraphs(uint16_t segment) const { return ReadMcb(uint16_t(segment - 1)).size; }

// First fit; the whole free block when `paragraphs` is FFFFh. Returns 0 when nothing fits.
uint16_t Dos::Allocate(uint16_t paragraphs, uint16_t owner) {
  for (uint16_t segment = kFirstMcb;;) {
    Mcb mcb = ReadMcb(segment);
    if (mcb.owner == 0 && (paragraphs == 0xFFFF || mcb.size >= paragraphs)) {
      uint16_t take = paragraphs == 0xFFFF ? mcb.size : paragraphs;
      if (take < mcb.size) {
        WriteMcb(Mcb{uint16_t(segment + 1 + take), mcb.kind, 0, uint16_t(mcb.size - take - 1)});
        mcb.kind = 'M';
      }
      WriteMcb(Mcb{segment, mcb.kind, owner, take});
      return uint16_t(segment + 1);
    }
    if (mcb.kind == 'Z') return 0;
    segment = uint16_t(segment + 1 + mcb.size);
  }
}

uint16_t Dos::CreateProcess(const std::string& command_tail) {
  std::vector<uint8_t> block;
  for (const std::string& entry : environment_) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(0);
  }
  block.push_back(0);
  if (major_ >= 3) {
    block.push_back(1);
    block.push_back(0);
    block.insert(block.end(), program_path_.begin(), program_path_.end());
    block.push_back(0);
  }
  uint16_t env_paragraphs = uint16_t((block.size() + 15) / 16);
  uint16_t parent = current_psp_;
  uint16_t environment = Allocate(env_paragraphs, 0xFFFF);
  uint16_t program = Allocate(0xFFFF, 0xFFFF);
  if (environment == 0 || program == 0) throw MachineFault("no memory to load the program");
  WriteMcb(Mcb{uint16_t(environment - 1), ReadMcb(uint16_t(environment - 1)).kind, program, env_paragraphs});
  Mcb program_mcb = ReadMcb(uint16_t(program - 1));
  program_mcb.owner = program;
  WriteMcb(program_mcb);
  memory_.WriteBytes(Memory::Linear(environment, 0), block.data(), block.size());

  uint32_t base = Memory::Linear(program, 0);
  for (uint32_t i = 0; i < 0x100; ++i) memory_.Write8(base + i, 0);
  memory_.Write16(base, 0x20CD);  // INT 20h
  memory_.Write16(base + psp::kTopOfMemory, uint16_t(program + program_mcb.size));
  memory_.WriteFar(base + psp::kTerminateAddress, machine_.Vector(0x22));
  memory_.WriteFar(base + psp::kBreakAddress, machine_.Vector(0x23));
  memory_.WriteFar(base + psp::kCriticalErrorAddress, machine_.Vector(0x24));
  memory_.Write16(base + psp::kParent, parent);
  memory_.Write16(base + psp::kEnvironment, environment);
  std::string tail = command_tail.substr(0, 126);
  memory_.Write8(base + psp::kCommandTail, uint8_t(tail.size()));
  memory_.WriteBytes(base + psp::kCommandTail + 1, tail.data(), tail.size());
  memory_.Write8(base + psp::kCommandTail + 1 + uint32_t(tail.size()), 0x0D);
  current_psp_ = program;
  return program;
}

void Dos::Terminate(uint8_t exit_code, uint8_t termination) {
  uint32_t base = Memory::Linear(current_psp_, 0);
  machine_.SetVector(0x22, memory_.ReadFar(base + psp::kTerminateAddress));
  machine_.SetVector(0x23, memory_.ReadFar(base + psp::kBreakAddress));
  machine_.SetVector(0x24, memory_.ReadFar(base + psp::kCriticalErrorAddress));
  uint16_t ending = current_psp_;
  for (uint16_t segment = kFirstMcb;;) {
    Mcb mcb = ReadMcb(segment);
    if (mcb.owner == ending) {
      mcb.owner = 0;
      WriteMcb(mcb);
    }
    if (mcb.kind == 'Z') break;
    segment = uint16_t(segment + 1 + mcb.size);
  }
  current_psp_ = memory_.Read16(base + psp::kParent);
  exit_status_ = uint16_t(termination << 8 | exit_code);
  Regs r;
  machine_.CallFar(machine_.Vector(0x22), r);
  throw MachineFault("the terminate address returned");
}

void Dos::ResizeBlock(Regs& r) {
  uint16_t segment = uint16_t(r.es - 1);
  Mcb mcb = ReadMcb(segment);
  if (mcb.kind != 'M' && mcb.kind != 'Z') return Fail(r, dos_error::kArenaTrashed);
  if (mcb.owner == 0) return Fail(r, dos_error::kInvalidBlock);
  // The room the block can have: itself and the free blocks right behind it.
  uint32_t room = mcb.size;
  Mcb last = mcb;
  while (last.kind == 'M') {
    Mcb next = ReadMcb(uint16_t(last.segment + 1 + last.size));
    if (next.owner != 0) break;
    room += 1u + next.size;
    last = next;
  }
  if (r.bx > room) {
    r.bx = uint16_t(room);
    return Fail(r, dos_error::kInsufficientMemory);
  }
  uint16_t end = uint16_t(segment + 1 + room);  // where the merged run ends
  mcb.size = r.bx;
  if (r.bx < room) {
    WriteMcb(Mcb{uint16_t(segment + 1 + r.bx), last.kind, 0, uint16_t(end - segment - r.bx - 2)});
    mcb.kind = 'M';
  } else {
    mcb.kind = last.kind;
  }
  WriteMcb(mcb);
  Succeed(r);
}

void Dos::Fail(Regs& r, uint16_t code) {
  last_error_ = code;
  r.ax = code;
  r.set_carry(true);
}

bool Dos::ChecksBreak(uint8_t function) const {
  if (function >= 0x01 && function <= 0x0C) return true;
  if (major_ < 2 || !break_on_) return false;
  return function != 0x33 && function != 0x59 && function != 0x50 && function != 0x51 &&
         function != 0x62;
}

void Dos::CheckForBreak(Regs& r, uint8_t function) {
  if (!ChecksBreak(function)) return;
  Bios& bios = machine_.bios();
  bool ctrl_c = !bios.KeyBufferEmpty() && uint8_t(bios.PeekKey()) == 0x03;
  if (!ctrl_c && !break_pending_) return;
  if (ctrl_c) bios.TakeKey();
  break_pending_ = false;
  for (char c : std::string("^C\r\n")) bios.Teletype(uint8_t(c));
  Regs handler_regs = r;
  machine_.Interrupt(0x23, handler_regs);
  // A handler that returns lets the call go on.
}

bool Dos::RaiseCriticalError(Regs& r, uint8_t code) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    Regs handler;
    handler.ax = uint16_t(0x38 << 8 | current_drive_);  // disk error, fail, retry and ignore allowed
    handler.di = code;
    handler.bp = kCallbackSegment;
    handler.si = 0;
    machine_.Interrupt(0x24, handler);
    switch (handler.al()) {
      case 0: return false;  // ignore: the call goes on as if nothing had happened
      case 1: continue;      // retry: the fault strikes again
      case 2: Terminate(0, 2);
      case 3:
        if (major_ >= 3 && !(major_ == 3 && minor_ == 0)) {
          Fail(r, dos_error::kFailOnCriticalError);
          return true;
        }
        Terminate(0, 2);
      default:
        throw MachineFault("the critical-error handler answered " + Hex(handler.al()));
    }
  }
  Fail(r, dos_error::kFailOnCriticalError);
  return true;
}

bool Dos::InjectFault(Regs& r, int call) {
  for (size_t i = 0; i < faults_.size(); ++i) {
    const DosFault& fault = faults_[i];
    bool function_matches = fault.on_function < 0 || fault.on_function == r.ah();
    bool call_matches = fault.on_call == 0 || fault.on_call == call;
    if (!function_matches || !call_matches) continue;
    DosFault struck = fault;
    faults_.erase(faults_.begin() + long(i));
    if (struck.kind == DosFault::kDosError) {
      Fail(r, struck.code);
      return true;
    }
    return RaiseCriticalError(r, struck.code);
  }
  return false;
}

std::string Dos::Describe(const DosCallRecord& call) {
  char text[200];
  const Regs& i = call.in;
  const Regs& o = call.out;
  int length = snprintf(
      text, sizeof text,
      "INT 21h AH=%02Xh AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X DS=%04X ES=%04X -> ",
      call.function, i.ax, i.bx, i.cx, i.dx, i.si, i.di, i.ds, i.es);
  if (!call.returned) return std::string(text, size_t(length)) + "did not return";
  snprintf(text + length, sizeof text - size_t(length), "AX=%04X BX=%04X CX=%04X DX=%04X ES=%04X CF=%d",
           o.ax, o.bx, o.cx, o.dx, o.es, o.carry() ? 1 : 0);
  return text;
}

void Dos::Int21(Regs& r) {
  int call = ++calls_;
  // Recorded before the call is made, so that a call that ends the process, or faults, is in
  // the trace too.
  trace_.push_back(DosCallRecord{r.ah(), r, r, false});
  size_t index = trace_.size() - 1;
  if (on_call_) on_call_(r, call);
  CheckForBreak(r, r.ah());
  if (!InjectFault(r, call)) Dispatch(r);
  trace_[index].out = r;
  trace_[index].returned = true;
}

void Dos::Dispatch(Regs& r) {
  uint8_t function = r.ah();
  // DOS 1.x knows only the functions up to 2Eh and leaves AL at 0 for the others.
  if (major_ < 2 && function > 0x2E) {
    r.set_al(0);
    return;
  }
  switch (function) {
    case 0x00: Terminate(0, 0);
    case 0x09: {
      uint32_t at = Memory::Linear(r.ds, r.dx);
      for (uint32_t i = 0; i < 0x10000; ++i) {
        uint8_t c = memory_.Read8(at + i);
        if (c == '$') break;
        machine_.bios().Teletype(c);
      }
      r.set_al('$');
      return;
    }
    case 0x19: r.set_al(current_drive_); return;
    case 0x25: machine_.SetVector(r.al(), FarPtr{r.dx, r.ds}); return;
    case 0x30:
      r.set_al(major_);
      r.set_ah(minor_);
      r.bx = 0;
      r.cx = 0;
      return;
    case 0x33:
      if (r.al() == 0) {
        r.set_dl(break_on_ ? 1 : 0);
      } else if (r.al() == 1) {
        break_on_ = r.dl() != 0;
      } else {
        r.set_al(0xFF);
      }
      return;
    case 0x35: {
      FarPtr vector = machine_.Vector(r.al());
      r.bx = vector.offset;
      r.es = vector.segment;
      return;
    }
    case 0x47: {
      uint8_t drive = r.dl() == 0 ? current_drive_ : uint8_t(r.dl() - 1);
      auto found = drives_.find(drive);
      if (found == drives_.end()) return Fail(r, dos_error::kInvalidDrive);
      std::string directory = found->second.current_directory.substr(0, 63);
      memory_.WriteBytes(Memory::Linear(r.ds, r.si), directory.c_str(), directory.size() + 1);
      r.ax = 0x0100;
      return Succeed(r);
    }
    case 0x4A: return ResizeBlock(r);
    case 0x4C: Terminate(r.al(), 0);
    case 0x59:
      r.ax = last_error_;
      r.bx = 0x0D01;  // class and suggested action: not modelled beyond plausible values
      r.cx = 0;
      return;
    default:
      throw MachineFault("DOS function " + Hex(function) + " is not modelled");
  }
}

}  // namespace sim
