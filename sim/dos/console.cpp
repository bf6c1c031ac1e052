#include "sim/dos/console.h"

#include <algorithm>

#include "sim/facts/facts.h"
#include "sim/pc/bios.h"

namespace sim {
namespace {

constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kBell = 0x07;
// The scan codes of the editing keys of buffered input, in the key words of extended keys.
constexpr uint8_t kF1 = 0x3B, kF3 = 0x3D, kLeft = 0x4B, kRight = 0x4D;

}  // namespace

void Console::Put(uint8_t c) {
  Bios& bios = machine_.bios();
  if (c != '\t') return bios.Teletype(c);
  do {
    bios.Teletype(' ');
  } while ((bios.Read16(bda::kCursorPositions + 2 * bios.ActivePage()) & 0xFF) % 8 != 0);
}

void Console::Put(const std::string& text) {
  for (char c : text) Put(uint8_t(c));
}

uint16_t Console::Key(const OnCtrlC& on_ctrl_c) {
  for (;;) {
    Regs key;
    key.ax = 0x0000;
    machine_.Interrupt(vector::kKeyboardServices, key);
    if (!on_ctrl_c || key.al() != kCtrlC) return key.ax;
    on_ctrl_c();
  }
}

uint8_t Console::Character(const OnCtrlC& on_ctrl_c) {
  if (pending_scan_ != 0) {
    uint8_t scan = pending_scan_;
    pending_scan_ = 0;
    return scan;
  }
  uint16_t key = Key(on_ctrl_c);
  // An extended key comes as a zero first and its scan code at the next call.
  if ((key & 0xFF) == 0) pending_scan_ = uint8_t(key >> 8);
  return uint8_t(key);
}

bool Console::KeyWaiting() {
  if (pending_scan_ != 0) return true;
  Regs key;
  key.ax = 0x0100;
  machine_.Interrupt(vector::kKeyboardServices, key);
  return !key.zero();
}

std::string Console::EditLine(uint8_t size, const std::string& template_text,
                              const OnCtrlC& on_ctrl_c) {
  std::string line;
  for (;;) {
    uint16_t key = Key(on_ctrl_c);
    uint8_t c = uint8_t(key), scan = uint8_t(key >> 8);
    std::string typed;
    if (c == '\r') break;
    if (c == kBackspace || (c == 0 && scan == kLeft)) {
      if (line.empty()) continue;
      line.pop_back();
      for (uint8_t echo : {kBackspace, uint8_t(' '), kBackspace}) Put(echo);
      continue;
    }
    if (c == kEscape) {
      line.clear();
      Put("\\\r\n");
      continue;
    }
    if (c == 0 && (scan == kF1 || scan == kRight)) {
      if (line.size() < template_text.size()) typed = template_text.substr(line.size(), 1);
    } else if (c == 0 && scan == kF3) {
      if (line.size() < template_text.size()) typed = template_text.substr(line.size());
    } else if (c != 0) {
      typed = std::string(1, char(c));
    }
    for (char t : typed) {
      if (line.size() + 1 >= size) {
        Put(kBell);
        break;
      }
      line.push_back(t);
      Put(uint8_t(t));
    }
  }
  Put('\r');
  return line;
}

std::vector<uint8_t> Console::TypedLine() {
  Bios& bios = machine_.bios();
  std::vector<uint8_t> line;
  for (;;) {
    Regs key;
    machine_.Interrupt(vector::kKeyboardServices, key);
    uint8_t c = key.al();
    if (c == '\r') break;
    if (c == '\b' && !line.empty()) {
      line.pop_back();
      for (uint8_t echo : {'\b', ' ', '\b'}) bios.Teletype(echo);
    } else if (c != 0 && c != '\b') {
      line.push_back(c);
      bios.Teletype(c);
    }
  }
  bios.Teletype('\r');
  bios.Teletype('\n');
  line.insert(line.end(), {'\r', '\n'});
  return line;
}

std::vector<uint8_t> Console::ReadInput(uint16_t count) {
  if (input_line_.empty()) input_line_ = TypedLine();
  size_t taken = std::min<size_t>(count, input_line_.size());
  std::vector<uint8_t> bytes(input_line_.begin(), input_line_.begin() + long(taken));
  input_line_.erase(input_line_.begin(), input_line_.begin() + long(taken));
  return bytes;
}

void Console::Flush() {
  machine_.bios().FlushKeys();
  pending_scan_ = 0;
}

}  // namespace sim
