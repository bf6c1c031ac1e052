/*
 * Turns key text into presses in one pass from left to right. ParseKeys tells named keys in
 * braces, backslash escapes and plain bytes apart; names are looked up in a fixed table, while the
 * rest is reduced to one byte for Character, which picks a key or key combination that yields it.
 * So \x41 and a plain A give the same press. Nothing is kept between calls.
 */
#include "sim/pc/keys.h"

#include <string.h>

namespace sim {
namespace {

// Alt's make code 38h with bit 7 set, which marks a key let go.
constexpr uint8_t kAltRelease = 0xB8;

// Make codes of the US layout for the printable characters 20h to 7Eh; the second string
// holds the characters that need Shift.
constexpr uint8_t kPrintableScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};
constexpr const char kShifted[] = "!\"#$%&()*+:<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ^_{|}~";

// The order of the tests matters: Enter, Backspace and Tab have codes that also belong to Ctrl+M,
// Ctrl+H and Ctrl+I, so their own keys must be chosen before the Ctrl range is tried.
KeyPress Character(uint8_t c) {
  if (c >= 0x20 && c <= 0x7E) {
    uint8_t scan = kPrintableScan[c - 0x20];
    uint8_t shift = strchr(kShifted, c) ? kLeftShift : 0;
    // For 'A' (41h) the table gives 1Eh at index 33, so the word is 1E41h, with left Shift held.
    return {scan, uint16_t(scan << 8 | c), shift};
  }
  switch (c) {
    case 0x0D: return {0x1C, 0x1C0D, 0};
    case 0x1B: return {0x01, 0x011B, 0};
    case 0x08: return {0x0E, 0x0E08, 0};
    case 0x09: return {0x0F, 0x0F09, 0};
  }
  if (c >= 0x01 && c <= 0x1A) {  // Ctrl and a letter
    // The lower-case part of the table gives the letter's key: code 03h leads to 'c', scan 2Eh and
    // word 2E03h, the same press as {ctrl-c}. A raw line feed (0Ah) is therefore Ctrl+J, not
    // Enter.
    uint8_t scan = kPrintableScan['a' - 0x20 + c - 1];
    return {scan, uint16_t(scan << 8 | c), kCtrl};
  }
  if (c == 0) return {0x03, 0x0300, kCtrl};  // Ctrl+2
  // Alt and the keypad: the BIOS stores the code when Alt is let go, with no scan code.
  return {kAltRelease, c, 0};
}

struct NamedKey {
  const char* name;
  KeyPress press;
};

// Names match exactly, lower case included. The three break entries carry scan 46h with Ctrl,
// which is what is_break() tests, and a zero word.
constexpr NamedKey kNamedKeys[] = {
    {"left", {0x4B, 0x4B00, 0}},
    {"right", {0x4D, 0x4D00, 0}},
    {"up", {0x48, 0x4800, 0}},
    {"down", {0x50, 0x5000, 0}},
    {"home", {0x47, 0x4700, 0}},
    {"end", {0x4F, 0x4F00, 0}},
    {"del", {0x53, 0x5300, 0}},
    {"f1", {0x3B, 0x3B00, 0}},
    {"f2", {0x3C, 0x3C00, 0}},
    {"f3", {0x3D, 0x3D00, 0}},
    {"f4", {0x3E, 0x3E00, 0}},
    {"f5", {0x3F, 0x3F00, 0}},
    {"f6", {0x40, 0x4000, 0}},
    {"f7", {0x41, 0x4100, 0}},
    {"f8", {0x42, 0x4200, 0}},
    {"f9", {0x43, 0x4300, 0}},
    {"f10", {0x44, 0x4400, 0}},
    {"alt-x", {0x2D, 0x2D00, kAlt}},
    {"ctrl-c", {0x2E, 0x2E03, kCtrl}},
    {"ctrl-break", {0x46, 0x0000, kCtrl}},
    {"shift-ctrl-break", {0x46, 0x0000, kCtrl | kLeftShift}},
    {"alt-ctrl-break", {0x46, 0x0000, kCtrl | kAlt}},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Presses are appended to *keys, which is not cleared first; after a failure, those parsed before
// the fault remain in it.
bool ParseKeys(const std::string& text, std::vector<KeyPress>* keys, std::string* error) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{') {
      size_t close = text.find('}', i);
      if (close == std::string::npos) {
        *error = "unclosed '{' at position " + std::to_string(i + 1);
        return false;
      }
      std::string name = text.substr(i + 1, close - i - 1);
      const NamedKey* found = nullptr;
      for (const NamedKey& key : kNamedKeys)
        if (name == key.name) found = &key;
      if (!found) {
        *error = "unknown key {" + name + "}";
        return false;
      }
      keys->push_back(found->press);
      // The loop's own increment then steps past the closing brace.
      i = close;
    } else if (c == '\\') {
      if (i + 1 >= text.size()) {
        *error = "'\\' at the end of the keys";
        return false;
      }
      char e = text[++i];
      switch (e) {
        case 'r': keys->push_back(Character(0x0D)); break;
        case 'e': keys->push_back(Character(0x1B)); break;
        case 'b': keys->push_back(Character(0x08)); break;
        case 't': keys->push_back(Character(0x09)); break;
        case '\\':
        case '{': keys->push_back(Character(uint8_t(e))); break;
        case 'x': {
          // A digit beyond the end of the text counts as -1, like a character that is no hex
          // digit. Here i is the index of the 'x', which equals the backslash's position counted
          // from 1, as the message gives it.
          int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
          int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
          if (high < 0 || low < 0) {
            *error = "\\x needs two hex digits at position " + std::to_string(i);
            return false;
          }
          keys->push_back(Character(uint8_t(high << 4 | low)));
          i += 2;
          break;
        }
        default: *error = std::string("unknown escape \\") + e; return false;
      }
    } else {
      keys->push_back(Character(uint8_t(c)));
    }
  }
  return true;
}

}  // namespace sim
