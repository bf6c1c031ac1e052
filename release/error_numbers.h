// The error numbers that TOVINST.COM can report, taken from the installer's own rules, for
// the operator's read-me of the release and its test.
#pragma once

#include <stdint.h>

#include <set>

namespace release {

// Every number that DosErrorNumber gives for any DOS error code, under DOS 2.x and under
// 3.0 and later, every number that CriticalErrorNumber gives for a critical-error code (0 to
// 15), and every number that the installer gives without DOS (kOwnErrorNumbers). Leaves the
// installer's DOS version set to 3.
std::set<uint8_t> ReportableErrorNumbers();

}  // namespace release
