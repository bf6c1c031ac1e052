// DOS's date and time (2Ah to 2Dh): the host's local clock, moved by as much as a program's
// setting moved it, so that a program reads back what it set and the clock goes on from there.
#include <time.h>

#include "sim/dos/dos.h"

namespace sim {
namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

struct tm Dos::LocalClock() const {
  time_t now = time(nullptr) + clock_offset_;
  struct tm local {};
  localtime_r(&now, &local);
  return local;
}

// Moves the clock so that it shows `wanted` now.
void Dos::SetClock(struct tm wanted) {
  wanted.tm_isdst = -1;
  clock_offset_ = int64_t(mktime(&wanted)) - int64_t(time(nullptr));
}

void Dos::Clock(Regs& r) {
  struct tm now = LocalClock();
  switch (r.ah()) {
    case 0x2A:
      r.cx = uint16_t(now.tm_year + 1900);
      r.set_dh(uint8_t(now.tm_mon + 1));
      r.set_dl(uint8_t(now.tm_mday));
      r.set_al(uint8_t(now.tm_wday));
      return;
    case 0x2B: {
      // DOS keeps dates from 1980 to 2099.
      int year = r.cx, month = r.dh(), day = r.dl();
      bool valid = year >= 1980 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 &&
                   day <= DaysInMonth(year, month);
      r.set_al(valid ? 0x00 : 0xFF);
      if (!valid) return;
      now.tm_year = year - 1900;
      now.tm_mon = month - 1;
      now.tm_mday = day;
      return SetClock(now);
    }
    case 0x2C:
      r.set_ch(uint8_t(now.tm_hour));
      r.set_cl(uint8_t(now.tm_min));
      r.set_dh(uint8_t(now.tm_sec));
      r.set_dl(0);
      return;
    case 0x2D: {
      bool valid = r.ch() < 24 && r.cl() < 60 && r.dh() < 60 && r.dl() < 100;
      r.set_al(valid ? 0x00 : 0xFF);
      if (!valid) return;
      now.tm_hour = r.ch();
      now.tm_min = r.cl();
      now.tm_sec = r.dh();
      return SetClock(now);
    }
  }
}

}  // namespace sim
