// The machine of platform/machine.h answered by the simulated PC: interrupts go to its vector
// table, far memory is its memory image, buffers pass through a scratch area of it, and the
// installer's handlers are callbacks in its BIOS area.
#include "platform/sim/sim_platform.h"

#include "dos/dos_symbols.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/text_store.h"
#include "sim/dos/dos.h"
#include "sim/pc/bios.h"
#include "sim/pc/cpu.h"

alignas(4) char TextStore[kTextStoreBytes];
volatile uint8_t BreakRequest = 0;
volatile uint8_t CriticalErrorRecord = kNoCriticalError;
platform::FarAddress SavedKeyboardVector;
platform::FarAddress SavedCriticalVector;
platform::FarAddress SavedTerminateAddress;
platform::FarAddress SavedBreakVector;

namespace platform {
namespace {

using sim::Memory;

// Buffers handed to DOS lie above the program segment prefix and the resident loader's
// 528 bytes at 100h, inside the block the start-up check makes sure of; while a child
// program runs, only the exec call's buffers were lent, at its start, below where the DOS
// program's text store begins. Nothing else of the native program lives in the simulated
// memory, so nothing else uses this area.
constexpr uint16_t kScratchOffset = 0x0400;
constexpr uint16_t kScratchBytes = 0x8000;
static_assert(kScratchOffset + kScratchBytes <= kDosMemoryEndBytes,
              "the scratch area must lie in the memory the program keeps");

constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kBiosBreakVector = 0x1B;
constexpr uint8_t kTerminateVector = 0x22;

struct Binding {
  sim::Machine* machine = nullptr;
  uint16_t psp = 0;
  FarAddress keyboard_handler{}, critical_error_handler{}, terminate_guard{}, break_notice{};
};

Binding bound;

sim::Machine& Machine() {
  if (!bound.machine) throw sim::MachineFault("no simulated PC is bound to the platform");
  return *bound.machine;
}

Memory& Mem() { return Machine().memory(); }

sim::FarPtr ToSim(FarAddress a) { return sim::FarPtr{a.offset, a.segment}; }
FarAddress FromSim(sim::FarPtr p) { return FarAddress{p.offset, p.segment}; }

// A word the program reads or writes in video memory must lie on the screen of the display
// page: anything else is a fault of the installer, which must never touch it.
void CheckScreenAccess(uint16_t segment, uint16_t offset) {
  sim::Bios& bios = Machine().bios();
  if (segment != bios.VideoSegment()) return;
  uint32_t page_start = bios.CellAddress(bios.ActivePage(), 0, 0) - Memory::Linear(segment, 0);
  uint32_t screen_bytes = 2u * bios.Rows() * bios.Columns();
  if (offset < page_start || offset + 2u > page_start + screen_bytes)
    throw sim::MachineFault("video memory outside the screen at " +
                            sim::Address(sim::FarPtr{offset, segment}));
}

// The handlers, as the DOS build has them in assembly.

void KeyboardHandler(sim::Regs& r) {
  uint8_t scan = Machine().In(0x60);
  uint8_t shifts = Mem().Read8(sim::bda::kBase + sim::bda::kShiftFlags);
  if (scan == 0x46 && (shifts & 0x0F) == sim::kCtrl) {
    BreakRequest = 1;
    Machine().Out(0x20, 0x20);
    return;
  }
  Machine().CallFar(ToSim(SavedKeyboardVector), r);
}

void BreakNoticeHandler(sim::Regs& r) {
  BreakRequest = 1;
  Machine().CallFar(ToSim(SavedBreakVector), r);
}

void CriticalErrorHandler(sim::Regs& r) {
  CriticalErrorRecord = uint8_t(r.di & 0x0F);
  r.set_al(0);
}

void TerminateGuard(sim::Regs& r) {
  Machine().SetVector(kKeyboardVector, ToSim(SavedKeyboardVector));
  Machine().SetVector(kTerminateVector, ToSim(SavedTerminateAddress));
  Machine().SetVector(kBiosBreakVector, ToSim(SavedBreakVector));
  Machine().CallFar(ToSim(SavedTerminateAddress), r);
}

}  // namespace

void BindMachine(sim::Machine* machine) {
  bound = Binding{};
  BreakRequest = 0;
  CriticalErrorRecord = kNoCriticalError;
  SavedKeyboardVector = SavedCriticalVector = SavedTerminateAddress = SavedBreakVector =
      FarAddress{};
  ForgetDosVersion();
  bound.machine = machine;
  if (!machine) return;
  bound.psp = machine->dos().CurrentPsp();
  bound.keyboard_handler =
      FromSim(machine->AddCallback("installer keyboard handler", KeyboardHandler));
  bound.critical_error_handler =
      FromSim(machine->AddCallback("installer critical-error handler", CriticalErrorHandler));
  bound.terminate_guard =
      FromSim(machine->AddCallback("installer terminate guard", TerminateGuard));
  bound.break_notice = FromSim(machine->AddCallback("installer break notice", BreakNoticeHandler));
}

void Interrupt(uint8_t number, Registers& r) {
  sim::Regs regs;
  regs.ax = r.ax;
  regs.bx = r.bx;
  regs.cx = r.cx;
  regs.dx = r.dx;
  regs.si = r.si;
  regs.di = r.di;
  regs.bp = r.bp;
  regs.ds = r.ds;
  regs.es = r.es;
  Machine().Interrupt(number, regs);
  r = Registers{regs.ax, regs.bx, regs.cx, regs.dx, regs.si,
                regs.di, regs.bp, regs.ds, regs.es, uint16_t(regs.flags & 0xFF)};
}

uint16_t ProgramSegment() {
  Machine();
  return bound.psp;
}

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  return Mem().Read8(Memory::Linear(segment, offset));
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  CheckScreenAccess(segment, offset);
  return Mem().Read16(Memory::Linear(segment, offset));
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  CheckScreenAccess(segment, offset);
  Mem().Write16(Memory::Linear(segment, offset), value);
}

void FillWords(uint16_t segment, uint16_t offset, uint16_t count, uint16_t value) {
  for (uint16_t i = 0; i < count; ++i) PokeWord(segment, uint16_t(offset + 2 * i), value);
}

void CopyWordsDown(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i)
    PokeWord(segment, uint16_t(to + 2 * i), PeekWord(segment, uint16_t(from + 2 * i)));
}

FarAddress CallBuffers::Lend(const void* bytes, uint16_t count) {
  if (count > kScratchBytes - used_)
    throw sim::MachineFault("the buffers of one DOS call exceed the scratch area");
  FarAddress at{uint16_t(kScratchOffset + used_), ProgramSegment()};
  used_ = uint16_t(used_ + count);
  Mem().WriteBytes(Memory::Linear(at.segment, at.offset), bytes, count);
  return at;
}

void CallBuffers::TakeBack(FarAddress at, void* bytes, uint16_t count) {
  uint8_t* out = static_cast<uint8_t*>(bytes);
  for (uint16_t i = 0; i < count; ++i)
    out[i] = Mem().Read8(Memory::Linear(at.segment, at.offset) + i);
}

FarAddress HandlerAddress(Handler handler) {
  Machine();
  switch (handler) {
    case Handler::kKeyboard: return bound.keyboard_handler;
    case Handler::kCriticalError: return bound.critical_error_handler;
    case Handler::kTerminateGuard: return bound.terminate_guard;
    case Handler::kBreakNotice: return bound.break_notice;
  }
  Unreachable("an unknown handler");
}

uint16_t RequiredParagraphs() { return uint16_t((kDosMemoryEndBytes + 15) >> 4); }

uint16_t TextStoreOffset() { return uint16_t(kDosTextStoreOffset); }

void EnterRun(void (*run)()) {
  run();
  Unreachable("the run returned");
}

// What continues is real code: the simulated PC runs it on its emulated CPU.
void CopyOverProgramAndContinue(const Continuation& next) {
  sim::Cpu* cpu = Machine().cpu();
  if (!cpu) throw sim::MachineFault("the code that continues the program needs the emulated CPU");
  uint32_t at = Memory::Linear(ProgramSegment(), next.offset);
  Mem().WriteBytes(at, next.bytes, next.count);
  cpu->ForgetCode(at, next.count);
  sim::Regs regs;
  regs.flags = uint16_t(regs.flags & ~0x0200);  // interrupts off
  cpu->RunProgram(sim::FarPtr{next.code.offset, next.code.segment},
                  sim::FarPtr{next.stack.offset, next.stack.segment}, regs);
}

void Unreachable(const char* what) { throw sim::MachineFault(what); }

}  // namespace platform
