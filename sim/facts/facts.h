// The facts of the PC and of DOS that the simulated PC is built on, named once for itself:
// interrupt vectors, I/O ports, the BIOS data area, the program segment prefix and exec's
// parameter block, DOS's error and critical-error codes, file attributes. They are written
// here from what a PC and DOS are, apart from the installer's own names for them, so that a
// wrong value on either side shows as a disagreement instead of agreeing with itself.
#pragma once

#include <stdint.h>

namespace sim {

// Interrupt vectors, by number.
namespace vector {
constexpr uint8_t kKeyboard = 0x09;  // the keyboard's hardware interrupt (IRQ 1)
constexpr uint8_t kVideo = 0x10;
constexpr uint8_t kMemorySize = 0x12;
constexpr uint8_t kKeyboardServices = 0x16;
constexpr uint8_t kBiosBreak = 0x1B;  // the BIOS calls it for Ctrl+Break
constexpr uint8_t kTerminate = 0x20;
constexpr uint8_t kDosServices = 0x21;
constexpr uint8_t kTerminateAddress = 0x22;  // where a process goes on when it ends
constexpr uint8_t kBreak = 0x23;             // DOS calls it for Ctrl+C and Ctrl+Break
constexpr uint8_t kCriticalError = 0x24;
constexpr uint8_t kIdle = 0x28;  // DOS calls it while it waits for a key
constexpr uint8_t kMultiplex = 0x2F;
}  // namespace vector

// I/O ports and what is written to them.
namespace port {
constexpr uint16_t kInterruptController = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint16_t kKeyboardData = 0x60;
constexpr uint16_t kKeyboardStatus = 0x64;
}  // namespace port

// The segments of the text screen's memory.
namespace video {
constexpr uint16_t kColourSegment = 0xB800;
constexpr uint16_t kMonochromeSegment = 0xB000;
constexpr uint8_t kMonochromeMode = 7;
}  // namespace video

// Offsets in the BIOS data area (segment 40h) that the BIOS and its callers share.
namespace bda {
constexpr uint32_t kBase = 0x400;
constexpr uint32_t kMemorySizeKb = 0x13;
constexpr uint32_t kShiftFlags = 0x17;
constexpr uint32_t kKeyHead = 0x1A;
constexpr uint32_t kKeyTail = 0x1C;
constexpr uint32_t kVideoMode = 0x49;
constexpr uint32_t kColumns = 0x4A;
constexpr uint32_t kPageBytes = 0x4C;
constexpr uint32_t kPageStart = 0x4E;
constexpr uint32_t kCursorPositions = 0x50;  // one word per page: column low, row high
constexpr uint32_t kCursorShape = 0x60;      // end line low, start line high
constexpr uint32_t kActivePage = 0x62;
constexpr uint32_t kBreakFlag = 0x71;
constexpr uint32_t kKeyBufferStart = 0x80;
constexpr uint32_t kKeyBufferEnd = 0x82;
constexpr uint32_t kRowsLessOne = 0x84;
}  // namespace bda

// Fields of the program segment prefix.
namespace psp {
constexpr uint16_t kTopOfMemory = 0x02;
constexpr uint16_t kTerminateAddress = 0x0A;
constexpr uint16_t kBreakAddress = 0x0E;
constexpr uint16_t kCriticalErrorAddress = 0x12;
constexpr uint16_t kParent = 0x16;
constexpr uint16_t kJobFileTable = 0x18;  // 20 bytes: the system file of each handle, FFh free
constexpr uint16_t kEnvironment = 0x2C;
constexpr uint16_t kFcb1 = 0x5C;  // the file control blocks exec copies from its parameter block
constexpr uint16_t kFcb2 = 0x6C;
constexpr uint16_t kFcbBytes = 16;
constexpr uint16_t kCommandTail = 0x80;  // also the disk transfer address DOS starts with
constexpr uint16_t kBytes = 0x100;       // a .COM program's image starts right after it
}  // namespace psp

// Fields of the parameter block that exec (4Bh) takes at ES:BX.
namespace exec_block {
constexpr uint16_t kEnvironment = 0x00;  // segment, 0 for a copy of the parent's
constexpr uint16_t kCommandTail = 0x02;  // far pointer to a count byte, the text, a CR
constexpr uint16_t kFcb1 = 0x06;         // far pointers to the FCBs for the child's PSP,
constexpr uint16_t kFcb2 = 0x0A;         // FFFFh:FFFFh for none
constexpr uint16_t kStack = 0x0E;        // AL=1 gives back the child's SS:SP and CS:IP here
constexpr uint16_t kStart = 0x12;
constexpr uint16_t kOverlaySegment = 0x00;    // AL=3: where the overlay goes,
constexpr uint16_t kRelocationFactor = 0x02;  // and what its relocations add
}  // namespace exec_block

// DOS error codes, as a call that fails gives them in AX with the carry set.
namespace dos_error {
constexpr uint16_t kInvalidFunction = 1;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kArenaTrashed = 7;
constexpr uint16_t kInsufficientMemory = 8;
constexpr uint16_t kInvalidBlock = 9;
constexpr uint16_t kInvalidFormat = 11;
constexpr uint16_t kInvalidAccess = 12;
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kCurrentDirectory = 16;
constexpr uint16_t kNotSameDevice = 17;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kSharingViolation = 32;
constexpr uint16_t kFileExists = 80;
// A critical error of code k that the handler ignored leaves the call failed with 19 + k.
constexpr uint16_t kFirstCriticalError = 19;
constexpr uint16_t kFailOnCriticalError = 83;
}  // namespace dos_error

// File attributes, as 43h, 3Ch and find first take and give them.
namespace attribute {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolumeLabel = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
}  // namespace attribute

// Critical-error codes, as INT 24h gets them in DI.
namespace critical_error {
constexpr uint8_t kWriteProtected = 0;
constexpr uint8_t kDriveNotReady = 2;
}  // namespace critical_error

}  // namespace sim
