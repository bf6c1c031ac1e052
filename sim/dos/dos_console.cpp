// The character functions of the console (01h to 0Ch): keys come through INT 16h, so that a
// program's own keyboard handler sees them, and characters go out through the BIOS teletype
// with DOS's tab stops every eight columns. The functions that check for a break (01h, 02h,
// 08h, 09h, 0Ah, 0Bh) act on a Ctrl+C typed while they wait as on one that was waiting.
#include "sim/dos/dos.h"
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

void Dos::ConsoleOut(uint8_t c) {
  Bios& bios = machine_.bios();
  if (c != '\t') return bios.Teletype(c);
  do {
    bios.Teletype(' ');
  } while ((bios.Read16(bda::kCursorPositions + 2 * bios.ActivePage()) & 0xFF) % 8 != 0);
}

uint16_t Dos::ConsoleKey(Regs& r, bool checks_break) {
  for (;;) {
    Regs key;
    key.ax = 0x0000;
    machine_.Interrupt(vector::kKeyboardServices, key);
    if (!checks_break || key.al() != kCtrlC) return key.ax;
    Break(r);
  }
}

uint8_t Dos::ConsoleCharacter(Regs& r, bool checks_break) {
  if (pending_scan_ != 0) {
    uint8_t scan = pending_scan_;
    pending_scan_ = 0;
    return scan;
  }
  uint16_t key = ConsoleKey(r, checks_break);
  // An extended key comes as a zero first and its scan code at the next call.
  if ((key & 0xFF) == 0) pending_scan_ = uint8_t(key >> 8);
  return uint8_t(key);
}

bool Dos::KeyWaiting() {
  if (pending_scan_ != 0) return true;
  Regs key;
  key.ax = 0x0100;
  machine_.Interrupt(vector::kKeyboardServices, key);
  return !key.zero();
}

// 0Ah: DS:DX holds the size of the buffer, then what it held before as a template (its
// count and text), which F1 and the right arrow copy a character of and F3 the rest of;
// Backspace and the left arrow take back one character, Esc the whole line. A full buffer
// takes nothing but Enter.
void Dos::BufferedInput(Regs& r) {
  uint32_t at = Memory::Linear(r.ds, r.dx);
  uint8_t size = memory_.Read8(at);
  if (size == 0) return;
  std::string template_text;
  for (uint8_t i = 0, n = memory_.Read8(at + 1); i < n && i < size - 1; ++i)
    template_text.push_back(char(memory_.Read8(at + 2 + i)));
  std::string line;
  for (;;) {
    uint16_t key = ConsoleKey(r, true);
    uint8_t c = uint8_t(key), scan = uint8_t(key >> 8);
    std::string typed;
    if (c == '\r') break;
    if (c == kBackspace || (c == 0 && scan == kLeft)) {
      if (line.empty()) continue;
      line.pop_back();
      for (uint8_t echo : {kBackspace, uint8_t(' '), kBackspace}) ConsoleOut(echo);
      continue;
    }
    if (c == kEscape) {
      line.clear();
      for (uint8_t echo : {uint8_t('\\'), uint8_t('\r'), uint8_t('\n')}) ConsoleOut(echo);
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
        ConsoleOut(kBell);
        break;
      }
      line.push_back(t);
      ConsoleOut(uint8_t(t));
    }
  }
  ConsoleOut('\r');
  memory_.Write8(at + 1, uint8_t(line.size()));
  memory_.WriteBytes(at + 2, line.data(), line.size());
  memory_.Write8(at + 2 + uint32_t(line.size()), '\r');
}

void Dos::Console(Regs& r) {
  switch (r.ah()) {
    case 0x01:
      r.set_al(ConsoleCharacter(r, true));
      ConsoleOut(r.al());
      return;
    case 0x02:
      ConsoleOut(r.dl());
      r.set_al(r.dl());
      return;
    case 0x06:
      if (r.dl() != 0xFF) {
        ConsoleOut(r.dl());
        r.set_al(r.dl());
        return;
      }
      r.set_zero(!KeyWaiting());
      r.set_al(r.zero() ? 0 : ConsoleCharacter(r, false));
      return;
    case 0x07: r.set_al(ConsoleCharacter(r, false)); return;
    case 0x08: r.set_al(ConsoleCharacter(r, true)); return;
    case 0x09: {
      uint32_t at = Memory::Linear(r.ds, r.dx);
      for (uint32_t i = 0; i < 0x10000 && memory_.Read8(at + i) != '$'; ++i)
        ConsoleOut(memory_.Read8(at + i));
      r.set_al('$');
      return;
    }
    case 0x0A: return BufferedInput(r);
    case 0x0B: r.set_al(KeyWaiting() ? 0xFF : 0x00); return;
    case 0x0C: return FlushThenInput(r);
  }
}

// 0Ch: the keys typed ahead are dropped, then the input function in AL runs; any other AL
// only drops them.
void Dos::FlushThenInput(Regs& r) {
  machine_.bios().FlushKeys();
  pending_scan_ = 0;
  uint8_t function = r.al();
  if (function != 0x01 && function != 0x06 && function != 0x07 && function != 0x08 &&
      function != 0x0A) {
    r.set_al(0);
    return;
  }
  r.set_ah(function);
  Console(r);
  r.set_ah(0x0C);
}

}  // namespace sim
