// Typed keys for the simulated PC, the tovsim runner and the DOSBox harness: one text
// notation, turned into the key presses that a PC keyboard and its BIOS would produce.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace sim {

// Bits of the BIOS shift-state byte (0040:0017) held while a key is pressed.
enum ShiftFlag : uint8_t {
  kRightShift = 0x01,
  kLeftShift = 0x02,
  kCtrl = 0x04,
  kAlt = 0x08,
};

// One key press as the keyboard and the BIOS deliver it.
struct KeyPress {
  uint8_t scan;  // the make code that the keyboard port shows
  uint16_t
      bios_word;  // what INT 16h returns for it: scan code in the high byte, character code low
  uint8_t shift_flags;  // ShiftFlag bits held during the press
  bool is_break() const { return scan == 0x46 && (shift_flags & kCtrl); }
};

// Turns key text into presses. Plain bytes stand for themselves; escapes: \r Enter, \e Esc,
// \b Backspace, \t Tab, \\ a backslash, \{ a brace, \xHH any character code (typed as Alt
// and the keypad, so without a scan code); named keys in braces: {left} {right} {up} {down}
// {home} {end} {del} {f1} to {f10} {alt-x} {ctrl-c} {ctrl-break} {shift-ctrl-break}
// {alt-ctrl-break}. Returns false and describes the first fault in *error.
bool ParseKeys(const std::string& text, std::vector<KeyPress>* keys, std::string* error);

}  // namespace sim
