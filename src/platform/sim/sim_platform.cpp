#include "platform/sim/sim_platform.h"

#include <string.h>

#include "dos/dos_symbols.h"
#include "platform/platform.h"
#include "sim/bios.h"
#include "sim/dos.h"

volatile uint8_t BreakRequest = 0;
volatile uint8_t CriticalErrorRecord = kNoCriticalError;

namespace platform {
namespace {

using sim::FarPtr;
using sim::Memory;
using sim::Regs;

constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kCriticalErrorVector = 0x24;
constexpr uint8_t kTerminateVector = 0x22;
// Buffers handed to DOS lie where a real program's image would start.
constexpr uint16_t kScratchOffset = 0x100;

struct Binding {
  sim::Machine* machine = nullptr;
  FarPtr keyboard_handler, critical_error_handler, terminate_guard;
  FarPtr saved_keyboard, saved_critical_error, saved_terminate;
  uint8_t dos_major = 0;
  uint16_t video_segment = 0xB800;
  uint16_t page_start = 0;
  uint8_t columns = 80;
  uint8_t page = 0;
};

Binding bound;

sim::Machine& Machine() {
  if (!bound.machine) throw sim::MachineFault("no simulated PC is bound to the platform");
  return *bound.machine;
}

Memory& Mem() { return Machine().memory(); }

uint16_t Psp() { return Machine().dos().CurrentPsp(); }

uint32_t Scratch() { return Memory::Linear(Psp(), kScratchOffset); }

Regs Dos(Regs r) {
  Machine().Interrupt(0x21, r);
  return r;
}

Regs Video(Regs r) {
  Machine().Interrupt(0x10, r);
  return r;
}

Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.ds = r.es = Psp();
  return r;
}

void SetVector(uint8_t number, FarPtr handler) {
  Regs r = Call(uint16_t(0x2500 | number), 0, 0, handler.offset);
  r.ds = handler.segment;
  Dos(r);
}

// The handlers, as the DOS build has them in assembly.

void KeyboardHandler(Regs& r) {
  uint8_t scan = Machine().In(0x60);
  uint8_t shifts = Mem().Read8(sim::bda::kBase + sim::bda::kShiftFlags);
  if (scan == 0x46 && (shifts & 0x0F) == sim::kCtrl) {
    BreakRequest = 1;
    Machine().Out(0x20, 0x20);
    return;
  }
  Machine().CallFar(bound.saved_keyboard, r);
}

void CriticalErrorHandler(Regs& r) {
  CriticalErrorRecord = uint8_t(r.di & 0x0F);
  r.set_al(0);
}

void TerminateGuard(Regs& r) {
  Machine().SetVector(kKeyboardVector, bound.saved_keyboard);
  Machine().SetVector(kTerminateVector, bound.saved_terminate);
  Machine().CallFar(bound.saved_terminate, r);
}

}  // namespace

void BindMachine(sim::Machine* machine) {
  bound = Binding{};
  bound.machine = machine;
  if (!machine) return;
  bound.keyboard_handler = machine->AddCallback("installer keyboard handler", KeyboardHandler);
  bound.critical_error_handler =
      machine->AddCallback("installer critical-error handler", CriticalErrorHandler);
  bound.terminate_guard = machine->AddCallback("installer terminate guard", TerminateGuard);
}

void InstallHandlers() {
  BreakRequest = 0;
  CriticalErrorRecord = kNoCriticalError;
  uint32_t terminate = Memory::Linear(Psp(), sim::psp::kTerminateAddress);
  bound.saved_keyboard = Machine().Vector(kKeyboardVector);
  bound.saved_critical_error = Machine().Vector(kCriticalErrorVector);
  bound.saved_terminate = Mem().ReadFar(terminate);
  Mem().WriteFar(terminate, bound.terminate_guard);
  SetVector(kCriticalErrorVector, bound.critical_error_handler);
  SetVector(kKeyboardVector, bound.keyboard_handler);
}

void RestoreHandlers() {
  SetVector(kKeyboardVector, bound.saved_keyboard);
  SetVector(kCriticalErrorVector, bound.saved_critical_error);
  Mem().WriteFar(Memory::Linear(Psp(), sim::psp::kTerminateAddress), bound.saved_terminate);
}

uint8_t DosMajorVersion() {
  if (bound.dos_major == 0) {
    uint8_t al = Dos(Call(0x3000)).al();
    bound.dos_major = al == 0 ? 1 : al;
  }
  return bound.dos_major;
}

void WriteDosString(const char* text) {
  Mem().WriteBytes(Scratch(), text, strlen(text) + 1);
  Dos(Call(0x0900, 0, 0, kScratchOffset));
}

uint16_t GrowMemoryBlock() {
  Regs r = Dos(Call(0x4A00, 0xFFFF));
  if (!r.carry()) return 0xFFFF;
  uint16_t largest = r.bx;
  Dos(Call(0x4A00, largest));
  return largest;
}

uint16_t RequiredParagraphs() { return uint16_t((kDosMemoryEndBytes + 15) >> 4); }

void EnterRun(void (*run)()) {
  run();
  throw sim::MachineFault("the run returned");
}

void EndProcess() {
  if (bound.dos_major >= 2) Dos(Call(0x4C00));
  Regs r = Call(0);
  Machine().Interrupt(0x20, r);
  throw sim::MachineFault("the process did not end");
}

uint8_t CurrentDrive() { return Dos(Call(0x1900)).al(); }

DosResult GetCurrentDirectory(uint8_t drive, char* buffer) {
  Regs r = Call(0x4700, 0, 0, drive);
  r.si = kScratchOffset;
  r = Dos(r);
  for (int i = 0; i < 64; ++i) buffer[i] = char(Mem().Read8(Scratch() + uint32_t(i)));
  return DosResult{r.carry(), r.ax};
}

uint16_t ExtendedErrorCode() { return Dos(Call(0x5900)).ax; }

VideoState ReadVideoState() {
  Regs mode = Video(Call(0x0F00));
  VideoState state;
  state.mode = mode.al() & 0x7F;
  state.columns = mode.ah();
  state.page = mode.bh();
  uint8_t rows_less_one = Mem().Read8(sim::bda::kBase + sim::bda::kRowsLessOne);
  state.rows = rows_less_one != 0 ? uint8_t(rows_less_one + 1) : 0;
  Regs cursor = Video(Call(0x0300, uint16_t(state.page << 8)));
  state.cursor_shape = cursor.cx;
  state.cursor_row = cursor.dh();
  state.cursor_column = cursor.dl();
  bound.video_segment = state.mode == 7 ? 0xB000 : 0xB800;
  bound.page_start = Mem().Read16(sim::bda::kBase + sim::bda::kPageStart);
  bound.columns = state.columns;
  bound.page = state.page;
  return state;
}

void SetCursorShape(uint16_t shape) { Video(Call(0x0100, 0, shape)); }

void SetCursorPosition(uint8_t row, uint8_t column) {
  Video(Call(0x0200, uint16_t(bound.page << 8), 0, uint16_t(row << 8 | column)));
}

namespace {
// A cell outside the screen is a fault of the installer, which must never write there.
uint32_t CellAddress(uint8_t row, uint8_t column) {
  if (column >= bound.columns) throw sim::MachineFault("a cell beyond the last column");
  if (row >= Machine().bios().Rows()) throw sim::MachineFault("a cell below the bottom row");
  return Memory::Linear(bound.video_segment, bound.page_start) + 2u * (row * bound.columns + column);
}
}  // namespace

void WriteCell(uint8_t row, uint8_t column, uint16_t cell) {
  Mem().Write16(CellAddress(row, column), cell);
}

uint16_t ReadCell(uint8_t row, uint8_t column) { return Mem().Read16(CellAddress(row, column)); }

bool KeyWaiting() {
  Regs r = Call(0x0100);
  Machine().Interrupt(0x16, r);
  return !r.zero();
}

uint16_t ReadKey() {
  Regs r = Call(0x0000);
  Machine().Interrupt(0x16, r);
  return r.ax;
}

}  // namespace platform
