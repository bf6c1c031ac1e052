// The run-time error stop and the rule that turns what DOS says into its error numbers.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// Error numbers that the installer gives without DOS. Every other number it reports comes
// from DosErrorNumber or CriticalErrorNumber.
enum ErrorNumber : uint8_t {
  kErrNoInterpreter = 5,   // no COMSPEC, or a path too long for the resident loader
  kErrOutOfMemory = 7,     // the block could not grow back after the interpreter call
  kErrTextStoreFull = 14,  // the store of text values can take no further value
  kErrTextTooLong = 15,    // a text value would grow beyond 32,750 bytes
  kErrShortWrite = 61,     // the disk took fewer bytes than a write gave it
  kErrReadPastEnd = 62,    // a line was read where the file had none left
  kErrBadFileName = 64,    // a file path that is empty or holds a wildcard
  kErrAccessDenied = 75,   // a file to be deleted is read-only
  kErrPathNotFound = 76,   // a directory path that holds a wildcard
};

// Every ErrorNumber, for the operator's table of error numbers that the release builds.
constexpr ErrorNumber kOwnErrorNumbers[] = {
    kErrNoInterpreter, kErrOutOfMemory, kErrTextStoreFull, kErrTextTooLong,  kErrShortWrite,
    kErrReadPastEnd,   kErrBadFileName, kErrAccessDenied,  kErrPathNotFound,
};

// Notes the DOS major version, which decides where a failed call's error code comes from.
void SetDosVersion(uint8_t major);

// Names the statement of the script that is running; a failure reports its location number.
// 0 means no statement, and the report then ends after the error number.
void SetLocation(uint16_t location);

// Reports "Error N at pgm-ctr: L" (or "Error N" for location 0) below the last text and ends
// the run through EndRun.
[[noreturn]] void ErrorStop(uint8_t number, uint16_t location);

// ErrorStop at the location of the running statement.
[[noreturn]] void Fail(uint8_t number);

// The error number that DosErrorTable gives for a DOS error code as the running DOS version
// reports it (the extended code on 3.0 and later, the call's own code before).
uint8_t DosErrorNumber(uint16_t code);

// The error number that CriticalErrorTable gives for a critical-error code (0 to 15).
uint8_t CriticalErrorNumber(uint8_t code);

// The error number of a finished DOS call under the DOS-call rule, 0 when it succeeded.
uint8_t DosCallErrorNumber(platform::DosResult result);

// The DOS-call rule for a call just made (the platform clears the critical-error record before
// every INT 21h): ends the run with the number the rule gives, or returns what DOS said.
platform::DosResult Checked(platform::DosResult result);

// The one exception of the DOS-call rule: whether a call just made failed with `code`, its own
// DOS error code, and met no critical error. A step takes that failure as what it asked for not
// being there (no file to open or delete, no further file found) and goes on; any other result
// goes by the rule.
bool NotThere(platform::DosResult result, uint16_t code);

// The number text of a value: a space for zero and positive values or a minus sign, then the
// decimal digits without leading zeros. `out` holds at least 12 bytes; returns the length.
uint8_t NumberText(int32_t value, char* out);
