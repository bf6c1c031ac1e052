#include "error_stop.h"

#include "console.h"
#include "run_end.h"
#include "text_view.h"

namespace {

uint8_t dos_major;
uint16_t running_location;

// DOS error codes 0 to 31, by their meaning as DOS defines it.
constexpr uint8_t kDosErrorTable[32] = {
    51,   // 0 no error
    75,   // 1 invalid function
    53,   // 2 file not found
    76,   // 3 path not found
    67,   // 4 too many open files
    75,   // 5 access denied
    51,   // 6 invalid handle
    241,  // 7 memory control blocks destroyed
    7,    // 8 insufficient memory
    241,  // 9 invalid memory block address
    241,  // 10 invalid environment
    51,   // 11 invalid format
    51,   // 12 invalid access code
    51,   // 13 invalid data
    68,   // 14 reserved
    68,   // 15 invalid drive
    75,   // 16 attempt to remove the current directory
    74,   // 17 not the same device
    53,   // 18 no more files
    70,   // 19 disk write-protected
    68,   // 20 unknown unit
    71,   // 21 drive not ready
    51,   // 22 unknown command
    72,   // 23 data error (CRC)
    51,   // 24 bad request structure length
    72,   // 25 seek error
    72,   // 26 unknown media type
    72,   // 27 sector not found
    27,   // 28 printer out of paper
    72,   // 29 write fault
    72,   // 30 read fault
    57,   // 31 general failure
};

// Critical-error codes count from DOS error code 19 (write-protected) on.
constexpr uint8_t kFirstCriticalDosCode = platform::kDosWriteProtected;

}  // namespace

void SetDosVersion(uint8_t major) { dos_major = major; }

void SetLocation(uint16_t location) { running_location = location; }

uint8_t NumberText(int32_t value, char* out) {
  char digits[10];
  uint8_t count = 0;
  uint32_t magnitude = value < 0 ? uint32_t(0) - uint32_t(value) : uint32_t(value);
  do {
    digits[count++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  uint8_t length = 0;
  out[length++] = value < 0 ? '-' : ' ';
  while (count > 0) out[length++] = digits[--count];
  return length;
}

void ErrorStop(uint8_t number, uint16_t location) {
  RestoreStartupCursorShape();
  NewLine();
  char digits[12];
  WriteText(Literal("Error"));
  WriteText(Text{digits, NumberText(number, digits)});
  if (location != 0) {
    WriteText(Literal(" at pgm-ctr:"));
    WriteText(Text{digits, NumberText(location, digits)});
  }
  EndRun();
}

void Fail(uint8_t number) { ErrorStop(number, running_location); }

uint8_t DosErrorNumber(uint16_t code) {
  if (dos_major >= 3) {
    if (code < 32) return kDosErrorTable[code];
    return code <= 33 ? 70 : 75;
  }
  return code < kFirstCriticalDosCode ? kDosErrorTable[code] : 70;
}

uint8_t CriticalErrorNumber(uint8_t code) {
  return code <= 12 ? kDosErrorTable[kFirstCriticalDosCode + code] : 51;
}

platform::DosResult Checked(platform::DosResult result) {
  if (uint8_t number = DosCallErrorNumber(result)) Fail(number);
  return result;
}

bool NotThere(platform::DosResult result, uint16_t code) {
  return result.failed && result.code == code && CriticalErrorRecord == kNoCriticalError;
}

uint8_t DosCallErrorNumber(platform::DosResult result) {
  if (CriticalErrorRecord != kNoCriticalError) return CriticalErrorNumber(CriticalErrorRecord);
  if (!result.failed) return 0;
  return DosErrorNumber(dos_major >= 3 ? platform::ExtendedErrorCode() : result.code);
}
