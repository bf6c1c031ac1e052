// DOS's console: keys come through INT 16h, so that a program's own keyboard handler sees
// them, and characters go out through the BIOS teletype with DOS's tab stops every eight
// columns. An input that checks for a break is told what to do about a Ctrl+C typed while it
// waits (DOS acts on it as on one that was waiting); it reads on when that returns.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/pc/pc.h"

namespace sim {

class Console {
 public:
  // What a Ctrl+C does to an input that checks for a break; empty for one that does not,
  // which takes it as a character like any.
  using OnCtrlC = std::function<void()>;

  explicit Console(Pc& machine) : machine_(machine) {}

  // A character out, a tab as blanks up to the next column of eight.
  void Put(uint8_t c);
  void Put(const std::string& text);
  // The next character typed: an extended key gives 0, then its scan code.
  uint8_t Character(const OnCtrlC& on_ctrl_c);
  // Whether a character is there to be read without waiting.
  bool KeyWaiting();
  // A line typed with DOS's editing keys, as 0Ah reads it into a buffer of `size` bytes
  // (its CR included): the template, what the buffer held before, lends F1 and the right
  // arrow a character and F3 the rest; Backspace and the left arrow take back one character,
  // Esc the whole line; a full line takes nothing but Enter.
  std::string EditLine(uint8_t size, const std::string& template_text, const OnCtrlC& on_ctrl_c);
  // Up to `count` bytes of a line typed for handle input, read when none is left of the last
  // one: echoed, Backspace taking back the last character, ending in CR LF.
  std::vector<uint8_t> ReadInput(uint16_t count);
  // Drops the keys typed ahead, and the scan code of an extended key whose zero was read.
  void Flush();

 private:
  // The next key word; a Ctrl+C goes to `on_ctrl_c` where there is one.
  uint16_t Key(const OnCtrlC& on_ctrl_c);
  std::vector<uint8_t> TypedLine();

  Pc& machine_;
  uint8_t pending_scan_ = 0;         // of an extended key whose zero was read
  std::vector<uint8_t> input_line_;  // typed for handle input and not read yet
};

}  // namespace sim
