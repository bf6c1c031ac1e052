// What the installer's error reports must say, kept once for every test: the number each DOS
// error code and each critical-error code gives, the rule that picks the code by DOS version,
// the numbers the installer gives without DOS, the location number of each call of the script,
// and the report's text. Written out here on their own, not taken from the installer's tables
// (src/installer), so that a wrong entry there fails the tests instead of passing through both.
#pragma once

#include <string>

#include "tests/support/system_texts.h"

namespace tovim_test {

// ---- error numbers -------------------------------------------------------------------------

// The report's number for each DOS error code 0 to 31, by the code's meaning.
constexpr int kNumberOfDosCode[32] = {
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

// The number for the DOS error `code` of a failed call on a DOS of version `dos_major`: from
// 3.0 on the extended code, where 32 and 33 (sharing and lock violations) give 70 and every
// code past them 75; before 3.0 the call's own code, where 19 and every code past it give 70.
constexpr int ExpectedNumberForDosError(int code, int dos_major) {
  if (dos_major >= 3) return code < 32 ? kNumberOfDosCode[code] : code <= 33 ? 70 : 75;
  return code < 19 ? kNumberOfDosCode[code] : 70;
}

// The number for critical-error `code` (0 to 15): codes 0 to 12 give what DOS error code 19
// and up give (0 write-protected: 70, 2 drive not ready: 71, ...), 13 to 15 give 51.
constexpr int ExpectedNumberForCriticalError(int code) {
  return code <= 12 ? kNumberOfDosCode[19 + code] : 51;
}

// Numbers the tests name often, by their cause.
constexpr int kNoInterpreterNumber = 5;  // no COMSPEC, or one too long for the loader
constexpr int kNoMemoryNumber = 7;       // memory DOS cannot give, whatever its code
constexpr int kStoreFullNumber = 14;     // the store of text values takes no further value
constexpr int kTooLongNumber = 15;       // a text would pass 32,750 bytes
constexpr int kFileNotFoundNumber = 53;
constexpr int kDiskFullNumber = 61;  // the file took fewer bytes than were written
constexpr int kReadPastEndNumber = 62;
constexpr int kBadFileNameNumber = 64;  // an empty path, or one with * or ?, to open
constexpr int kInvalidDriveNumber = 68;
constexpr int kWriteProtectedNumber = 70;
constexpr int kNotReadyNumber = 71;
constexpr int kAccessDeniedNumber = 75;
constexpr int kPathNotFoundNumber = 76;

// ---- location numbers ----------------------------------------------------------------------

// The location number of each call of the script that can fail.
constexpr int kAtCurrentDirectory = 300;
constexpr int kAtAskDrive = 400;
constexpr int kAtMakeMainDir = 510;
constexpr int kAtMakeWorkDir0 = 520;  // 520 to 524 for the work directories 0TEMP to 4TEMP
constexpr int kAtMakeHoldDir = 530;
constexpr int kAtExtraction = 600;
// The companion file QUORVEL.CNF, written whole through a new copy.
constexpr int kAtCompanionCheck = 710;    // the check that the unpacked file is there
constexpr int kAtCompanionNewCopy = 720;  // the create of TOVIMNEW.$$$
constexpr int kAtCompanionLine = 730;     // its one line
constexpr int kAtCompanionClose = 740;
constexpr int kAtCompanionReplace = 750;  // the old copy cleared, the renames, its deletion
constexpr int kAtChangeToMainDir = 800;
constexpr int kAtRewriteConfiguration = 900;  // TOVIMBRA.CNF, every call of its rewrite
constexpr int kAtRewriteSettings = 1000;      // TOVIMBRA.CFG, every call of its rewrite
// The start-up batch file TOVIMDGO.BAT, deleted and written anew.
constexpr int kAtBatchDeletion = 1110;
constexpr int kAtBatchOpen = 1120;
constexpr int kAtBatchLine1 = 1130;  // 1130 to 1133 for its four lines
constexpr int kAtBatchClose = 1140;
constexpr int kAtReplaceProgram = 1200;

// ---- the report ----------------------------------------------------------------------------

// The report's row: "Error" and the number, each number after a blank (its sign position),
// then " at pgm-ctr:" and the location unless it is 0. Error 53 at 710 reads
// "Error 53 at pgm-ctr: 710".
inline std::string ExpectedReport(int number, int location) {
  std::string report = kErrorWord + " " + std::to_string(number);
  if (location != 0) report += kAtLocation + " " + std::to_string(location);
  return report;
}

// The report up to its location number, for a test that does not pin the failing call.
inline std::string ExpectedReportBeforeLocation(int number) {
  return kErrorWord + " " + std::to_string(number) + kAtLocation + " ";
}

}  // namespace tovim_test
