#include "current_directory.h"

#include "files/dos_path.h"
#include "installer/error_stop.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {

// The answer buffer: drive letter, colon and backslash, then the 64 bytes DOS may write. Only
// the bytes before the first zero, and never more than 83 of them, make the answer.
// It is made in the buffer of the DOS path, which no other call uses meanwhile.
constexpr uint16_t kAnswerBytes = 84;
static_assert(kAnswerBytes <= sizeof dos_path.bytes, "the answer fits the path buffer");

}  // namespace

Text CurrentDirectory() {
  char* answer = dos_path.bytes;
  memset(answer, 0, kAnswerBytes);
  uint8_t drive = platform::CurrentDrive();
  answer[0] = char('A' + drive);
  answer[1] = ':';
  answer[2] = '\\';
  Checked(platform::GetCurrentDirectory(uint8_t(drive + 1), answer + 3));
  uint16_t length = 0;
  while (length < kAnswerBytes - 1 && answer[length] != 0) ++length;
  return CopyText(answer, length);
}
