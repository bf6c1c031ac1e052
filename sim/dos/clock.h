// DOS's date and time (2Ah to 2Dh): the host's local clock, moved by as much as a program's
// setting moved it, so that a program reads back what it set and the clock goes on from there.
#pragma once

#include <stdint.h>
#include <time.h>

namespace sim {

struct ClockDate {
  uint16_t year;
  uint8_t month;    // 1 to 12
  uint8_t day;      // 1 to 31
  uint8_t weekday;  // 0 for Sunday
};

struct ClockTime {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t hundredths;
};

class Clock {
 public:
  ClockDate Date() const;
  // False, the clock left as it is, for a date DOS does not keep: before 1980, after 2099, or
  // no day of the calendar. The weekday is not read.
  bool SetDate(const ClockDate& date);
  // The time, its hundredths always 0.
  ClockTime Time() const;
  // False, the clock left as it is, for no time of a day.
  bool SetTime(const ClockTime& time);

 private:
  struct tm Local() const;
  // Moves the clock so that it shows `wanted` now.
  void Show(struct tm wanted);

  int64_t offset_ = 0;  // seconds the clock was set away from the host's
};

}  // namespace sim
