#include "sim/dos/clock.h"

namespace sim {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

struct tm Clock::Local() const {
  time_t now = time(nullptr) + offset_;
  struct tm local {};
  localtime_r(&now, &local);
  return local;
}

void Clock::Show(struct tm wanted) {
  wanted.tm_isdst = -1;
  offset_ = int64_t(mktime(&wanted)) - int64_t(time(nullptr));
}

ClockDate Clock::Date() const {
  struct tm now = Local();
  return ClockDate{uint16_t(now.tm_year + 1900), uint8_t(now.tm_mon + 1), uint8_t(now.tm_mday),
                   uint8_t(now.tm_wday)};
}

bool Clock::SetDate(const ClockDate& date) {
  // DOS keeps dates from 1980 to 2099.
  int year = date.year, month = date.month, day = date.day;
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  struct tm now = Local();
  now.tm_year = year - 1900;
  now.tm_mon = month - 1;
  now.tm_mday = day;
  Show(now);
  return true;
}

ClockTime Clock::Time() const {
  struct tm now = Local();
  return ClockTime{uint8_t(now.tm_hour), uint8_t(now.tm_min), uint8_t(now.tm_sec), 0};
}

bool Clock::SetTime(const ClockTime& time) {
  if (time.hour >= 24 || time.minute >= 60 || time.second >= 60 || time.hundredths >= 100)
    return false;
  struct tm now = Local();
  now.tm_hour = time.hour;
  now.tm_min = time.minute;
  now.tm_sec = time.second;
  Show(now);
  return true;
}

}  // namespace sim
