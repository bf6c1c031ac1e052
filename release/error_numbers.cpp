#include "error_numbers.h"

#include <iterator>

#include "installer/error_stop.h"

namespace release {

std::set<uint8_t> ReportableErrorNumbers() {
  std::set<uint8_t> numbers(std::begin(kOwnErrorNumbers), std::end(kOwnErrorNumbers));
  // DOS 2.x takes the failed call's own code, 3.0 and later the extended one; the two read
  // the table differently above code 18, so both are asked for every code there is.
  for (uint8_t major : {2, 3}) {
    SetDosVersion(major);
    for (uint32_t code = 0; code <= 0xFFFF; ++code) numbers.insert(DosErrorNumber(uint16_t(code)));
  }
  for (uint8_t code = 0; code <= 15; ++code) numbers.insert(CriticalErrorNumber(code));
  return numbers;
}

}  // namespace release
