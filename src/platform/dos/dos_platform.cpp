// The platform on a real PC: one small wrapper per DOS or BIOS function, with the registers
// each one uses named exactly. Data outside the program's segment goes through FS, since the
// compiled code relies on DS = ES = SS.
#include "platform/platform.h"

namespace {

struct FarPointer {
  uint16_t offset;
  uint16_t segment;
};

struct Regs {
  uint16_t ax, bx, cx, dx, si, di;
};

// INT 21h with DS = ES = SS = the program's segment. ES and BP are kept, since some
// functions change them; returns the carry flag.
bool Dos(Regs& r) {
  bool carry;
  asm volatile(
      "pushw %%es\n\t"
      "pushw %%bp\n\t"
      "int $0x21\n\t"
      "popw %%bp\n\t"
      "popw %%es\n\t"
      "setc %0"
      : "=qm"(carry), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
      :
      : "memory", "cc");
  return carry;
}

// INT 10h, keeping BP, DS and ES, which some video BIOSes do not preserve.
void Video(Regs& r) {
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "pushw %%bp\n\t"
      "int $0x10\n\t"
      "popw %%bp\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
      :
      : "memory", "cc");
}

uint16_t CodeSegment() {
  uint16_t segment;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("mov %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(uint32_t(offset))
               : "memory");
  return value;
}

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(uint32_t(offset))
               : "memory");
  return value;
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("mov %w0, %%fs\n\tmovw %w1, %%fs:(%2)"
               :
               : "r"(segment), "r"(value), "r"(uint32_t(offset))
               : "memory");
}

// Read from the vector table itself: DOS 1.x, which the start-up checks have yet to refuse
// when this runs, has no function to get a vector.
FarPointer GetVector(uint8_t number) {
  return FarPointer{PeekWord(0, uint16_t(number * 4)), PeekWord(0, uint16_t(number * 4 + 2))};
}

// Vectors point into this program's segment, which is DS.
void SetVector(uint8_t number, FarPointer handler) {
  asm volatile(
      "pushw %%ds\n\t"
      "mov %w2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(uint16_t(0x2500 | number)), "d"(handler.offset), "r"(handler.segment)
      : "memory", "cc");
}

constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kBiosRowsLessOne = 0x84;
constexpr uint16_t kBiosPageStart = 0x4E;
constexpr uint16_t kMonochromeMode = 7;

// Where the program segment prefix keeps the terminate address (the INT 22h address).
constexpr uint16_t kPspTerminateAddress = 0x0A;
constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kCriticalErrorVector = 0x24;

// The DOS major version, known once asked. Initialised data: it is asked before the start-up
// code clears the zero-initialised area, and 0 (not asked) makes EndProcess use INT 20h.
[[gnu::section(".data")]] uint8_t dos_major = 0;

struct Screen {
  uint16_t segment;
  uint16_t page_start;
  uint8_t columns;
  uint8_t page;
};
Screen screen;

uint16_t CellOffset(uint8_t row, uint8_t column) {
  return uint16_t(screen.page_start + 2 * (row * screen.columns + column));
}

}  // namespace

extern "C" {
void KeyboardHandler();
void CriticalErrorHandler();
void TerminateGuard();
extern FarPointer SavedKeyboardVector;
extern FarPointer SavedCriticalVector;
extern FarPointer SavedTerminateAddress;
[[noreturn]] void RunOnOwnStack(void (*run)());
extern char __memory_end[];
}

namespace platform {

// The installer needs no handlers for the divide-error, overflow or coprocessor interrupts:
// it does no real-number arithmetic.
void InstallHandlers() {
  uint16_t psp = CodeSegment();
  SavedKeyboardVector = GetVector(kKeyboardVector);
  SavedCriticalVector = GetVector(kCriticalErrorVector);
  SavedTerminateAddress = FarPointer{PeekWord(psp, kPspTerminateAddress),
                                     PeekWord(psp, kPspTerminateAddress + 2)};
  // The guard first: from here on a break that DOS acts on cannot leave the keyboard handler
  // behind, whichever of the next steps it interrupts.
  PokeWord(psp, kPspTerminateAddress, uint16_t(uintptr_t(&TerminateGuard)));
  PokeWord(psp, kPspTerminateAddress + 2, psp);
  SetVector(kCriticalErrorVector, FarPointer{uint16_t(uintptr_t(&CriticalErrorHandler)), psp});
  SetVector(kKeyboardVector, FarPointer{uint16_t(uintptr_t(&KeyboardHandler)), psp});
}

void RestoreHandlers() {
  uint16_t psp = CodeSegment();
  SetVector(kKeyboardVector, SavedKeyboardVector);
  SetVector(kCriticalErrorVector, SavedCriticalVector);
  PokeWord(psp, kPspTerminateAddress, SavedTerminateAddress.offset);
  PokeWord(psp, kPspTerminateAddress + 2, SavedTerminateAddress.segment);
}

uint8_t DosMajorVersion() {
  if (dos_major == 0) {
    Regs r{0x3000, 0, 0, 0, 0, 0};
    Dos(r);
    // DOS 1.x does not know the function and leaves AL at 0; that counts as version 1.
    dos_major = uint8_t(r.ax) == 0 ? 1 : uint8_t(r.ax);
  }
  return dos_major;
}

void WriteDosString(const char* text) {
  Regs r{0x0900, 0, 0, uint16_t(uintptr_t(text)), 0, 0};
  Dos(r);
}

uint16_t GrowMemoryBlock() {
  Regs r{0x4A00, 0xFFFF, 0, 0, 0, 0};
  if (!Dos(r)) return 0xFFFF;
  uint16_t largest = r.bx;
  r = Regs{0x4A00, largest, 0, 0, 0, 0};
  Dos(r);
  return largest;
}

uint16_t RequiredParagraphs() { return uint16_t((uintptr_t(__memory_end) + 15) >> 4); }

void EnterRun(void (*run)()) { RunOnOwnStack(run); }

void EndProcess() {
  if (dos_major >= 2) {
    Regs r{0x4C00, 0, 0, 0, 0, 0};
    Dos(r);
  }
  asm volatile("int $0x20");
  __builtin_unreachable();
}

uint8_t CurrentDrive() {
  Regs r{0x1900, 0, 0, 0, 0, 0};
  Dos(r);
  return uint8_t(r.ax);
}

DosResult GetCurrentDirectory(uint8_t drive, char* buffer) {
  Regs r{0x4700, 0, 0, drive, uint16_t(uintptr_t(buffer)), 0};
  bool failed = Dos(r);
  return DosResult{failed, r.ax};
}

uint16_t ExtendedErrorCode() {
  // Function 59h changes BX, CX, DX, SI, DI, BP, DS and ES.
  Regs r{0x5900, 0, 0, 0, 0, 0};
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "pushw %%bp\n\t"
      "int $0x21\n\t"
      "popw %%bp\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di)
      :
      : "memory", "cc");
  return r.ax;
}

VideoState ReadVideoState() {
  Regs r{0x0F00, 0, 0, 0, 0, 0};
  Video(r);
  VideoState state;
  state.mode = uint8_t(r.ax) & 0x7F;
  state.columns = uint8_t(r.ax >> 8);
  state.page = uint8_t(r.bx >> 8);
  uint8_t rows_less_one = PeekByte(kBiosData, kBiosRowsLessOne);
  state.rows = rows_less_one != 0 ? uint8_t(rows_less_one + 1) : 0;
  r = Regs{0x0300, uint16_t(state.page << 8), 0, 0, 0, 0};
  Video(r);
  state.cursor_shape = r.cx;
  state.cursor_row = uint8_t(r.dx >> 8);
  state.cursor_column = uint8_t(r.dx);
  screen.segment = state.mode == kMonochromeMode ? 0xB000 : 0xB800;
  screen.page_start = PeekWord(kBiosData, kBiosPageStart);
  screen.columns = state.columns;
  screen.page = state.page;
  return state;
}

void SetCursorShape(uint16_t shape) {
  Regs r{0x0100, 0, shape, 0, 0, 0};
  Video(r);
}

void SetCursorPosition(uint8_t row, uint8_t column) {
  Regs r{0x0200, uint16_t(screen.page << 8), 0, uint16_t(row << 8 | column), 0, 0};
  Video(r);
}

void WriteCell(uint8_t row, uint8_t column, uint16_t cell) {
  PokeWord(screen.segment, CellOffset(row, column), cell);
}

uint16_t ReadCell(uint8_t row, uint8_t column) {
  return PeekWord(screen.segment, CellOffset(row, column));
}

bool KeyWaiting() {
  bool empty;
  uint16_t ax = 0x0100;
  asm volatile("int $0x16\n\tsetz %0" : "=qm"(empty), "+a"(ax) : : "cc");
  return !empty;
}

uint16_t ReadKey() {
  uint16_t key;
  asm volatile("int $0x16" : "=a"(key) : "a"(uint16_t(0x0000)) : "cc");
  return key;
}

}  // namespace platform
