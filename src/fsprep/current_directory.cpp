#include "current_directory.h"

#include "installer/error_stop.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {

// The answer buffer: drive letter, colon and backslash, then the 64 bytes DOS may write. Only
// the bytes before the first zero, and never more than 83 of them, make the answer.
constexpr uint16_t kAnswerBytes = 84;

}  // namespace

Text CurrentDirectory() {
  char answer[kAnswerBytes];
  memset(answer, 0, sizeof answer);
  uint8_t drive = platform::CurrentDrive();
  answer[0] = char('A' + drive);
  answer[1] = ':';
  answer[2] = '\\';
  CheckedDosCall([&] { return platform::GetCurrentDirectory(uint8_t(drive + 1), answer + 3); });
  uint16_t length = 0;
  while (length < kAnswerBytes - 1 && answer[length] != 0) ++length;
  return CopyText(answer, length);
}
