// The platform's services, one small wrapper per DOS or BIOS function, written once for both
// builds over the interrupt routine of platform/machine.h. The native tests therefore run the
// very register code that TOVINST.COM runs.
#include "platform/machine.h"
#include "platform/out_of_line.h"
#include "platform/platform.h"

namespace platform {
namespace {

constexpr uint8_t kDosInterrupt = 0x21;
constexpr uint8_t kVideoInterrupt = 0x10;
constexpr uint8_t kKeyboardInterrupt = 0x16;
constexpr uint8_t kTerminateInterrupt = 0x20;
constexpr uint8_t kMultiplexInterrupt = 0x2F;

constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kBiosBreakVector = 0x1B;
constexpr uint8_t kCriticalErrorVector = 0x24;
// Where the program segment prefix keeps the terminate address (the INT 22h address).
constexpr uint16_t kPspTerminateAddress = 0x0A;

constexpr uint16_t kBiosData = 0x40;
constexpr uint16_t kBiosRowsLessOne = 0x84;
constexpr uint16_t kBiosPageStart = 0x4E;
constexpr uint8_t kMonochromeMode = 7;

// Where the program segment prefix keeps the segment of the program's environment block.
constexpr uint16_t kPspEnvironment = 0x2C;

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

// The size of the program's block after GrowMemoryBlock, in paragraphs. Initialised data, as
// it is set before the start-up code clears the zero-initialised area.
[[gnu::section(".data")]] uint16_t grown_paragraphs = 0;

// The parameter block of an exec call.
struct ExecBlock {
  uint16_t environment;  // 0: a copy of the caller's environment
  FarAddress tail;
  FarAddress first_fcb;
  FarAddress second_fcb;
};

// The registers of the call under way. One set serves every call: calls never overlap, and
// keeping it out of each wrapper's frame keeps the DOS image small.
Registers call;

// The registers for a call with AX as given, the others zero but DS and ES, which are the
// program's segment. Each call then sets the registers it takes by name.
TOVIM_OUT_OF_LINE Registers& Prepare(uint16_t ax) {
  call = Registers{};
  call.ax = ax;
  call.ds = call.es = ProgramSegment();
  return call;
}

// A DOS call that goes on from the one before it, within one service: the critical-error
// record keeps what that call noted.
TOVIM_OUT_OF_LINE Registers& DosContinued(Registers& r) {
  Interrupt(kDosInterrupt, r);
  return r;
}

// A DOS call, the first of its service. The critical-error record is cleared before it, so
// that after a service it tells of that service alone: the DOS-call rule reads it as it is.
TOVIM_OUT_OF_LINE Registers& Dos(Registers& r) {
  CriticalErrorRecord = kNoCriticalError;
  return DosContinued(r);
}

TOVIM_OUT_OF_LINE Registers& Video(Registers& r) {
  Interrupt(kVideoInterrupt, r);
  return r;
}

Registers& Keyboard(uint16_t ax) {
  Registers& r = Prepare(ax);
  Interrupt(kKeyboardInterrupt, r);
  return r;
}

FarAddress ReadFar(uint16_t segment, uint16_t offset) {
  return FarAddress{PeekWord(segment, offset), PeekWord(segment, uint16_t(offset + 2))};
}

void WriteFar(uint16_t segment, uint16_t offset, FarAddress value) {
  PokeWord(segment, offset, value.offset);
  PokeWord(segment, uint16_t(offset + 2), value.segment);
}

// Read from the vector table itself: DOS 1.x, which the start-up checks have yet to refuse
// when this runs, has no function to get a vector.
FarAddress GetVector(uint8_t number) { return ReadFar(0, uint16_t(number * 4)); }

void SetVector(uint8_t number, FarAddress handler) {
  Registers& r = Prepare(uint16_t(0x2500 | number));
  r.dx = handler.offset;
  r.ds = handler.segment;
  Dos(r);
}

uint16_t CellOffset(uint8_t row, uint8_t column) {
  // Unsigned throughout: a row's offset can pass 7FFFh, beyond a 16-bit int.
  return uint16_t(screen.page_start + 2u * (uint16_t(row) * screen.columns + column));
}

DosResult Result(const Registers& r) { return DosResult{r.carry(), r.ax}; }

DosResult ResizeBlock(uint16_t paragraphs) {
  Registers& r = Prepare(0x4A00);
  r.bx = paragraphs;
  return Result(Dos(r));
}

uint16_t Length(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

}  // namespace

// ---- handlers ----------------------------------------------------------------------------

// The installer needs no handlers for the divide-error, overflow or coprocessor interrupts:
// it does no real-number arithmetic.
void InstallHandlers() {
  uint16_t psp = ProgramSegment();
  SavedKeyboardVector = GetVector(kKeyboardVector);
  SavedCriticalVector = GetVector(kCriticalErrorVector);
  // The terminate guard writes this back whenever DOS ends the process: outside a child's run
  // it is the vector that is there.
  SavedBreakVector = GetVector(kBiosBreakVector);
  SavedTerminateAddress = ReadFar(psp, kPspTerminateAddress);
  // The guard first: from here on a break that DOS acts on cannot leave the keyboard handler
  // behind, whichever of the next steps it interrupts.
  WriteFar(psp, kPspTerminateAddress, HandlerAddress(Handler::kTerminateGuard));
  SetVector(kCriticalErrorVector, HandlerAddress(Handler::kCriticalError));
  SetVector(kKeyboardVector, HandlerAddress(Handler::kKeyboard));
}

void RestoreHandlers() {
  SetVector(kKeyboardVector, SavedKeyboardVector);
  SetVector(kCriticalErrorVector, SavedCriticalVector);
  WriteFar(ProgramSegment(), kPspTerminateAddress, SavedTerminateAddress);
}

void LendKeyboardVector() {
  SetVector(kBiosBreakVector, HandlerAddress(Handler::kBreakNotice));
  SetVector(kKeyboardVector, SavedKeyboardVector);
}

void TakeKeyboardVectorBack() {
  SavedKeyboardVector = GetVector(kKeyboardVector);
  SetVector(kKeyboardVector, HandlerAddress(Handler::kKeyboard));
  SetVector(kBiosBreakVector, SavedBreakVector);
}

// ---- DOS ---------------------------------------------------------------------------------

void ForgetDosVersion() { dos_major = 0; }

uint8_t DosMajorVersion() {
  if (dos_major == 0) {
    uint8_t al = Dos(Prepare(0x3000)).al();
    // DOS 1.x does not know the function and leaves AL at 0; that counts as version 1.
    dos_major = al == 0 ? 1 : al;
  }
  return dos_major;
}

void WriteDosString(const char* text) {
  CallBuffers buffers;
  FarAddress at = buffers.Lend(text, uint16_t(Length(text) + 1));
  Registers& r = Prepare(0x0900);
  r.dx = at.offset;
  r.ds = at.segment;
  Dos(r);
}

uint16_t GrowMemoryBlock() {
  grown_paragraphs = 0;
  Registers& r = Prepare(0x4A00);
  r.bx = 0xFFFF;
  Dos(r);
  if (!r.carry()) return grown_paragraphs = 0xFFFF;
  // Only when the block cannot grow as asked does BX hold the largest size it can have; any
  // other refusal (damaged memory records, a block DOS does not know) tells nothing of the
  // size, so the block counts as too small.
  if (r.ax != kDosInsufficientMemory) return 0;
  uint16_t largest = r.bx;
  // A block that could not grow is as large as it was, which the program does not know.
  if (ResizeBlock(largest).failed) return 0;
  return grown_paragraphs = largest;
}

DosResult ShrinkMemoryBlock(uint16_t store_bytes_in_use) {
  return ResizeBlock(uint16_t((TextStoreOffset() + store_bytes_in_use + 15) >> 4));
}

DosResult RegrowMemoryBlock() { return ResizeBlock(grown_paragraphs); }

void EndProcess() {
  if (dos_major >= 2) Dos(Prepare(0x4C00));
  Interrupt(kTerminateInterrupt, Prepare(0));
  Unreachable("the process did not end");
}

uint8_t CurrentDrive() { return Dos(Prepare(0x1900)).al(); }

DosResult GetCurrentDirectory(uint8_t drive, char* buffer) {
  constexpr uint16_t kBufferBytes = 64;
  CallBuffers buffers;
  FarAddress at = buffers.Lend(buffer, kBufferBytes);
  Registers& r = Prepare(0x4700);
  r.dx = drive;
  r.ds = at.segment;
  r.si = at.offset;
  Dos(r);
  buffers.TakeBack(at, buffer, kBufferBytes);
  return Result(r);
}

uint16_t ExtendedErrorCode() { return Dos(Prepare(0x5900)).ax; }

namespace {
DosResult PathCall(uint16_t ax, const char* path) {
  CallBuffers buffers;
  FarAddress at = buffers.Lend(path, uint16_t(Length(path) + 1));
  Registers& r = Prepare(ax);
  r.dx = at.offset;
  r.ds = at.segment;
  return Result(Dos(r));
}
}  // namespace

DosResult MakeDirectory(const char* path) { return PathCall(0x3900, path); }

DosResult SetCurrentDirectory(const char* path) { return PathCall(0x3B00, path); }

DosResult OpenFile(const char* path, uint8_t access) {
  return PathCall(uint16_t(0x3D00 | access), path);
}

// CX, the new file's attributes, is 0: a normal file.
DosResult CreateFile(const char* path) { return PathCall(0x3C00, path); }

DosResult DeleteFile(const char* path) { return PathCall(0x4100, path); }

DosResult RenameFile(const char* from, const char* to) {
  CallBuffers buffers;
  FarAddress from_at = buffers.Lend(from, uint16_t(Length(from) + 1));
  FarAddress to_at = buffers.Lend(to, uint16_t(Length(to) + 1));
  Registers& r = Prepare(0x5600);
  r.dx = from_at.offset;
  r.ds = from_at.segment;
  r.es = to_at.segment;
  r.di = to_at.offset;
  return Result(Dos(r));
}

namespace {
// Read (3Fh) and write (40h) share their registers: the handle, the count and the buffer. A
// read takes what DOS left in the buffer back into `read_into`.
DosResult TransferCall(uint16_t ax, uint16_t handle, const void* bytes, uint16_t count,
                       void* read_into) {
  CallBuffers buffers;
  FarAddress at = buffers.Lend(bytes, count);
  Registers& r = Prepare(ax);
  r.bx = handle;
  r.dx = at.offset;
  r.cx = count;
  r.ds = at.segment;
  Dos(r);
  if (read_into) buffers.TakeBack(at, read_into, count);
  return Result(r);
}

void SetTransferArea(FarAddress at) {
  Registers& r = Prepare(0x1A00);
  r.dx = at.offset;
  r.ds = at.segment;
  Dos(r);
}

// The search record goes first into the call's buffers, so that it has the same address in
// every call of one search; the first call of a search makes it the transfer area, and the
// critical-error record then tells of both calls.
TOVIM_OUT_OF_LINE DosResult FindCall(uint16_t ax, uint8_t attributes, const char* pattern,
                                     FindRecord* record) {
  CallBuffers buffers;
  FarAddress record_at = buffers.Lend(record, sizeof *record);
  if (pattern) SetTransferArea(record_at);
  FarAddress pattern_at =
      pattern ? buffers.Lend(pattern, uint16_t(Length(pattern) + 1)) : record_at;
  Registers& r = Prepare(ax);
  r.dx = pattern_at.offset;
  r.cx = attributes;
  r.ds = pattern_at.segment;
  if (pattern)
    DosContinued(r);
  else
    Dos(r);
  buffers.TakeBack(record_at, record, sizeof *record);
  return Result(r);
}
}  // namespace

DosResult ReadFile(uint16_t handle, void* buffer, uint16_t count) {
  return TransferCall(0x3F00, handle, buffer, count, buffer);
}

DosResult WriteFile(uint16_t handle, const void* bytes, uint16_t count) {
  return TransferCall(0x4000, handle, bytes, count, nullptr);
}

DosResult MoveFilePosition(uint16_t handle, uint8_t origin, uint32_t distance) {
  Registers& r = Prepare(uint16_t(0x4200 | origin));
  r.bx = handle;
  r.cx = uint16_t(distance >> 16);
  r.dx = uint16_t(distance);
  return Result(Dos(r));
}

DosResult CloseFile(uint16_t handle) {
  Registers& r = Prepare(0x3E00);
  r.bx = handle;
  return Result(Dos(r));
}

DosResult FindFirstFile(const char* pattern, uint8_t attributes, FindRecord* record) {
  return FindCall(0x4E00, attributes, pattern, record);
}

DosResult FindNextFile(FindRecord* record) { return FindCall(0x4F00, 0, nullptr, record); }

uint8_t EnvironmentByte(uint16_t offset) {
  return PeekByte(PeekWord(ProgramSegment(), kPspEnvironment), offset);
}

DosResult RunProgram(const char* path, const uint8_t* tail) {
  constexpr FarAddress kNoFcb{0xFFFF, 0xFFFF};
  CallBuffers buffers;
  FarAddress path_at = buffers.Lend(path, uint16_t(Length(path) + 1));
  ExecBlock block{0, buffers.Lend(tail, uint16_t(tail[0] + 2)), kNoFcb, kNoFcb};
  FarAddress block_at = buffers.Lend(&block, sizeof block);
  Registers& r = Prepare(0x4B00);
  r.bx = block_at.offset;
  r.dx = path_at.offset;
  r.ds = path_at.segment;
  r.es = block_at.segment;
  return Result(Dos(r));
}

// ---- other programs and the multiplex interrupt ----------------------------------------

FarAddress MultiplexVector() { return GetVector(kMultiplexInterrupt); }

uint16_t CallMultiplex(uint16_t ax, uint16_t cx, uint16_t dx, uint16_t* es) {
  Registers& r = Prepare(ax);
  r.cx = cx;
  r.dx = dx;
  Interrupt(kMultiplexInterrupt, r);
  *es = r.es;
  return r.cx;
}

uint16_t FarWord(uint16_t segment, uint16_t offset) { return PeekWord(segment, offset); }

void SetFarWord(uint16_t segment, uint16_t offset, uint16_t value) {
  PokeWord(segment, offset, value);
}

// ---- video -------------------------------------------------------------------------------

VideoState ReadVideoState() {
  Registers& r = Video(Prepare(0x0F00));
  VideoState state;
  state.mode = r.al() & 0x7F;
  state.columns = r.ah();
  state.page = r.bh();
  uint8_t rows_less_one = PeekByte(kBiosData, kBiosRowsLessOne);
  state.rows = rows_less_one != 0 ? uint8_t(rows_less_one + 1) : 0;
  Registers& cursor = Prepare(0x0300);
  cursor.bx = uint16_t(state.page << 8);
  Video(cursor);
  state.cursor_shape = cursor.cx;
  state.cursor_row = cursor.dh();
  state.cursor_column = cursor.dl();
  screen.segment = state.mode == kMonochromeMode ? 0xB000 : 0xB800;
  screen.page_start = PeekWord(kBiosData, kBiosPageStart);
  screen.columns = state.columns;
  screen.page = state.page;
  return state;
}

void SetCursorShape(uint16_t shape) {
  Registers& r = Prepare(0x0100);
  r.cx = shape;
  Video(r);
}

void SetCursorPosition(uint8_t row, uint8_t column) {
  Registers& r = Prepare(0x0200);
  r.bx = uint16_t(screen.page << 8);
  r.dx = uint16_t(row << 8 | column);
  Video(r);
}

// One cell offset for each call, not for each cell: the multiplication is the costly part of
// an offset on an 8088.
void FillCells(uint8_t row, uint8_t column, uint16_t count, uint16_t cell) {
  FillWords(screen.segment, CellOffset(row, column), count, cell);
}

void WriteChars(uint8_t row, uint8_t column, const char* bytes, uint16_t count, uint8_t attribute) {
  uint16_t at = CellOffset(row, column);
  for (uint16_t i = 0; i < count; ++i, at = uint16_t(at + 2))
    PokeWord(screen.segment, at, uint16_t(attribute << 8 | uint8_t(bytes[i])));
}

void MoveRowsUp(uint8_t rows) {
  CopyWordsDown(screen.segment, CellOffset(0, 0), CellOffset(1, 0),
                uint16_t(uint16_t(rows - 1) * screen.columns));
}

// ---- keyboard ----------------------------------------------------------------------------

bool KeyWaiting() { return !Keyboard(0x0100).zero(); }

uint16_t ReadKey() { return Keyboard(0x0000).ax; }

}  // namespace platform
