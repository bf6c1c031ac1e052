/*
 * Collects a typed line in a stack buffer, echoing each byte as it is kept. Erasing shortens the
 * buffer only when EraseBack reports success, so line and screen stay in step. Enter copies the
 * bytes into the text store.
 */
#include "line_editor.h"

#include "console.h"
#include "platform/platform.h"
#include "run_end.h"

namespace {

constexpr uint16_t kLineBytes = 255;

constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kLeftArrowScan = 0x4B;
// Keys of the enhanced keyboard's separate cursor block carry E0h in place of a character code.
constexpr uint8_t kEnhancedKeyPrefix = 0xE0;

struct Line {
  char bytes[kLineBytes];
  uint16_t length;
};

uint16_t WaitForKey() {
  for (;;) {
    CheckBreak();
    if (platform::KeyWaiting()) return platform::ReadKey();
  }
}

bool HasNoCharacterCode(uint16_t key) {
  uint8_t code = uint8_t(key);
  uint8_t scan = uint8_t(key >> 8);
  // E0h with scan code 0 is a character typed through Alt and the keypad, not a cursor key.
  return code == 0 || (code == kEnhancedKeyPrefix && scan != 0);
}

void EraseLast(Line& line) {
  if (line.length > 0 && EraseBack()) --line.length;
}

void Add(Line& line, uint8_t code) {
  if (line.length == kLineBytes) return;
  line.bytes[line.length++] = char(code);
  char echo = char(code);
  WriteText(Text{&echo, 1});
}

}  // namespace

Text EditLine() {
  Line line;
  line.length = 0;
  ShowCursor();
  for (;;) {
    uint16_t key = WaitForKey();
    uint8_t code = uint8_t(key);
    bool no_code = HasNoCharacterCode(key);
    if (code == kEnter) break;
    if (code == kBackspace || (no_code && uint8_t(key >> 8) == kLeftArrowScan)) {
      EraseLast(line);
    } else if (code == kEscape) {
      // Counting down from the starting length ends the loop even if EraseBack refuses and nothing
      // gets shorter.
      for (uint16_t held = line.length; held > 0; --held) EraseLast(line);
    } else {
      Add(line, no_code ? 0 : code);
    }
    PlaceHardwareCursor();
  }
  HideCursor();
  return CopyText(line.bytes, line.length);
}
