// The thin layer between the installer and the machine: DOS, BIOS and interrupt-vector
// services by meaning. The DOS build answers these with real interrupts (platform/dos/), the
// native build with the simulated PC (platform/sim/). Nothing here knows of the installation.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace platform {

// The DOS error codes that the system tells apart by name; every code reaches the error
// numbers through the system's table.
enum DosErrorCode : uint8_t {
  kDosFileNotFound = 2,
  kDosInsufficientMemory = 8,
  kDosNoMoreFiles = 18,
  kDosWriteProtected = 19,  // the first of the codes that stand for a critical error's kind
};

// What DOS said about a call: carry set and the code it returned in AX.
struct DosResult {
  bool failed;
  uint16_t code;
};

// A segment and an offset, in the order the vector table keeps them.
struct FarAddress {
  uint16_t offset;
  uint16_t segment;
};

// The segment of the program's own program segment prefix, which DOS calls take as DS and
// ES unless a call names another.
uint16_t ProgramSegment();

// ---- handlers ----------------------------------------------------------------------------

// Saves the keyboard (09h) and critical-error (24h) vectors and the process's terminate
// address, then points all three at the platform's own handlers. The terminate guard puts the
// keyboard vector back if DOS itself ends the process (a break it detects), so no handler of
// ours outlives the process.
void InstallHandlers();

// Puts back everything InstallHandlers took over. Safe to call more than once.
void RestoreHandlers();

// Around a child program: puts back the vector that the keyboard handler replaced, leaving the
// critical-error handler in place, and afterwards installs the keyboard handler again over
// whatever vector the child left (a resident program it loaded keeps getting its keys).
// While the vector is lent, a Ctrl+Break reaches the BIOS, which calls INT 1Bh for it: a
// break notice there sets BreakRequest and passes the break on to the handler it found
// (DOS's), so the child and DOS meet it as they would without the installer. The notice is
// in place before the vector is lent and until it is taken back.
void LendKeyboardVector();
void TakeKeyboardVectorBack();

// ---- DOS ---------------------------------------------------------------------------------

// The major version that DOS reports (0 on DOS 1.x, which leaves AL clear).
uint8_t DosMajorVersion();

// Writes an ASCII text through DOS's string output at the cursor (no line end is added).
void WriteDosString(const char* text);

// Grows the program's memory block to the largest size DOS allows and returns its size in
// paragraphs, counted from the start of the program segment prefix; 0 when DOS refuses in a
// way that leaves the size unknown.
uint16_t GrowMemoryBlock();

// Shrinks the program's block to the paragraphs it really uses: everything up to the text
// store, which lies at the top of its memory, and the first `store_bytes_in_use` bytes of the
// store. A child program gets everything above.
DosResult ShrinkMemoryBlock(uint16_t store_bytes_in_use);

// Grows the block back to the size GrowMemoryBlock gave it.
DosResult RegrowMemoryBlock();

// The paragraphs, from the start of the program segment prefix, that the program's image,
// its text store and its stack take.
uint16_t RequiredParagraphs();

// Runs the installation on the program's own stack, with its zero-initialised data cleared.
// Called once the memory check has passed; does not return.
[[noreturn]] void EnterRun(void (*run)());

// Ends the process with exit code 0, in the way the running DOS supports.
[[noreturn]] void EndProcess();

// The current drive, 0 for A.
uint8_t CurrentDrive();

// The current directory of a drive (1 for A), written without drive or leading backslash and
// ended by a zero byte into `buffer`, which holds 64 bytes.
DosResult GetCurrentDirectory(uint8_t drive, char* buffer);

// The extended error code of the last failed call (DOS 3.0 and later only).
uint16_t ExtendedErrorCode();

// Creates a directory (39h), respectively makes it the current directory of its drive (3Bh);
// `path` is ended by a zero byte.
DosResult MakeDirectory(const char* path);
DosResult SetCurrentDirectory(const char* path);

// The byte at `offset` of the environment block that DOS gave the program.
uint8_t EnvironmentByte(uint16_t offset);

// Loads and runs the program at `path` (ended by a zero byte) and waits for its end (4Bh, AL
// 0), with a copy of the program's environment, the command tail `tail` (count byte, text,
// CR) and FFFFh:FFFFh for both file-control blocks.
DosResult RunProgram(const char* path, const uint8_t* tail);

// ---- other programs and the multiplex interrupt ----------------------------------------

// The INT 2Fh vector, read from the vector table: 0000h:0000h when no program set one.
FarAddress MultiplexVector();

// INT 2Fh with AX, CX and DX as given; returns CX as the call left it, and ES in `es`.
uint16_t CallMultiplex(uint16_t ax, uint16_t cx, uint16_t dx, uint16_t* es);

// A word of memory outside the program, such as a field of another program's resident loader.
uint16_t FarWord(uint16_t segment, uint16_t offset);
void SetFarWord(uint16_t segment, uint16_t offset, uint16_t value);

// Where the program goes on once bytes of its own have replaced the start of its image.
struct Continuation {
  const uint8_t* bytes;
  uint16_t count;
  uint16_t offset;   // where in the program's own segment the bytes go
  FarAddress code;   // CS:IP to continue at
  FarAddress stack;  // SS:SP there
};

// Copies `next.bytes` over `next.offset` of the program's own segment and continues at its
// CS:IP with its SS:SP, interrupts off: nothing of the program runs afterwards. Any bytes of
// the image may be overwritten.
[[noreturn]] void CopyOverProgramAndContinue(const Continuation& next);

// ---- files -------------------------------------------------------------------------------

// The access codes of an open (3Dh), in the compatibility sharing mode.
constexpr uint8_t kReadOnly = 0;
constexpr uint8_t kReadWrite = 2;

// Where a move of the file position counts from (42h).
constexpr uint8_t kFromStart = 0;
constexpr uint8_t kFromEnd = 2;

// The record a directory search keeps in its disk transfer area; DOS uses the first 21 bytes
// to carry on the search.
struct [[gnu::packed]] FindRecord {
  uint8_t search_state[21];
  uint8_t attribute;
  uint16_t time, date;
  uint16_t size_low, size_high;
  char name[13];  // the 8.3 name found, ended by a zero byte
};
static_assert(sizeof(FindRecord) == 43, "DOS fills a 43-byte search record");

// Opens an existing file (3Dh) with `access`; on success the code is the handle. Every path
// below is ended by a zero byte.
DosResult OpenFile(const char* path, uint8_t access);

// Creates a file of normal attributes and length 0, or empties an existing one (3Ch); on
// success the code is the handle.
DosResult CreateFile(const char* path);

// Reads up to `count` bytes into `buffer` (3Fh); on success the code is the number read, 0 at
// the end of the file.
DosResult ReadFile(uint16_t handle, void* buffer, uint16_t count);

// Writes `count` bytes (40h); on success the code is the number the file took, which is less
// than `count` when the disk is full.
DosResult WriteFile(uint16_t handle, const void* bytes, uint16_t count);

// Moves the file position to `distance` bytes from `origin` (42h).
DosResult MoveFilePosition(uint16_t handle, uint8_t origin, uint32_t distance);

DosResult CloseFile(uint16_t handle);

// Deletes one file (41h), respectively renames a file within its drive (56h).
DosResult DeleteFile(const char* path);
DosResult RenameFile(const char* from, const char* to);

// The first entry that matches `pattern` and `attributes` (4Eh), with `record` made the disk
// transfer area (1Ah), respectively the next one of the same search (4Fh) in the same record.
// The transfer area must stay DOS's in between: no program may run between the calls of one
// search. A failure with code 18 means no more entries match.
DosResult FindFirstFile(const char* pattern, uint8_t attributes, FindRecord* record);
DosResult FindNextFile(FindRecord* record);

// ---- video -------------------------------------------------------------------------------

struct VideoState {
  uint8_t mode;
  uint8_t page;
  uint8_t columns;
  uint8_t rows;           // as the BIOS reports them, 0 when it reports none
  uint8_t cursor_row;     // counted from 0
  uint8_t cursor_column;  // counted from 0
  uint16_t cursor_shape;  // start line in the high byte, end line in the low byte
};

// Reads the video mode, display page, screen size and cursor from the BIOS and remembers the
// mode and page for the cell operations below.
VideoState ReadVideoState();

void SetCursorShape(uint16_t shape);

// Moves the hardware cursor of the display page (row and column counted from 0).
void SetCursorPosition(uint8_t row, uint8_t column);

// Character cells of the display page: the character in the low byte, the attribute high.
// Row and column count from 0; every cell written lies inside the screen.
// `count` cells of `cell` from row, column on, running on into the rows below.
void FillCells(uint8_t row, uint8_t column, uint16_t count, uint16_t cell);
// The `count` characters of `bytes` with `attribute`, from row, column on along the row.
void WriteChars(uint8_t row, uint8_t column, const char* bytes, uint16_t count, uint8_t attribute);
// Moves rows 1 to `rows` - 1 up by one row; the bottom row keeps what it held.
void MoveRowsUp(uint8_t rows);

// ---- keyboard ----------------------------------------------------------------------------

// Whether a key waits in the BIOS buffer.
bool KeyWaiting();

// Takes the next key from the BIOS buffer: scan code high, character code low.
uint16_t ReadKey();

}  // namespace platform

// Written by the platform's handlers and read by the installer; BreakRequest is cleared by
// the installer, CriticalErrorRecord by the platform before every DOS call. A volatile byte
// each, so the handlers need no lock.
extern "C" volatile uint8_t BreakRequest;         // 1 after Ctrl+Break, else 0
extern "C" volatile uint8_t CriticalErrorRecord;  // code 0 to 15, or kNoCriticalError
constexpr uint8_t kNoCriticalError = 0xFF;
