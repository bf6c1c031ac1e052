#include "sim/pc/bios.h"

namespace sim {
namespace {

constexpr uint16_t kBlankCell = 0x0720;
constexpr uint8_t kAltRelease = 0xB8;
// Polls of an empty keyboard after the last typed key before the program counts as stalled.
constexpr int kIdlePollLimit = 10000;

}  // namespace

Bios::Bios(Pc& machine, const PcConfig& config)
    : machine_(machine), rows_(config.rows), reports_rows_(config.bios_reports_rows) {
  if (config.memory_kb < 64 || config.memory_kb > 640)
    throw MachineFault("memory of " + std::to_string(config.memory_kb) +
                       " KiB: the model holds 64 to 640 KiB");
  Write16(bda::kMemorySizeKb, uint16_t(config.memory_kb));
  Write16(bda::kKeyBufferStart, 0x1E);
  Write16(bda::kKeyBufferEnd, 0x3E);
  FlushKeys();
  SetMode(config.video_mode);
  for (size_t row = 0; row < config.screen_text.size() && row < rows_; ++row) {
    const std::string& text = config.screen_text[row];
    for (size_t column = 0; column < text.size() && column < Columns(); ++column)
      machine_.memory().Write16(CellAddress(0, int(row), int(column)),
                                uint16_t(0x0700 | uint8_t(text[column])));
  }
  SetCursor(0, config.cursor_row, config.cursor_column);
  Write16(bda::kCursorShape, config.cursor_shape);
  for (const KeyPress& key : config.type_ahead) {
    if (key.is_break()) throw MachineFault("a Ctrl+Break cannot wait in the keyboard buffer");
    if (!StoreKey(key.bios_word))
      throw MachineFault("more type-ahead keys than the keyboard buffer holds");
  }
}

void Bios::InstallVectors() {
  machine_.SetVector(vector::kKeyboard, machine_.AddCallback("BIOS keyboard interrupt",
                                                             [this](Regs& r) { Int09(r); }));
  machine_.SetVector(vector::kVideo,
                     machine_.AddCallback("BIOS video", [this](Regs& r) { Int10(r); }));
  // The conventional memory in KiB, as the BIOS keeps it in its data area.
  machine_.SetVector(vector::kMemorySize, machine_.AddCallback("BIOS memory size", [this](Regs& r) {
    r.ax = Read16(bda::kMemorySizeKb);
  }));
  machine_.SetVector(vector::kKeyboardServices,
                     machine_.AddCallback("BIOS keyboard", [this](Regs& r) { Int16(r); }));
  // Until DOS takes it over, a Ctrl+Break seen by the BIOS goes nowhere.
  machine_.SetVector(vector::kBiosBreak, machine_.AddCallback("BIOS break", [](Regs&) {}));
}

uint16_t Bios::VideoSegment() const {
  return Read(bda::kVideoMode) == video::kMonochromeMode ? video::kMonochromeSegment
                                                         : video::kColourSegment;
}

uint32_t Bios::CellAddress(int page, int row, int column) const {
  uint32_t page_start = uint32_t(page) * Read16(bda::kPageBytes);
  return Memory::Linear(VideoSegment(), 0) + page_start + 2u * (row * Columns() + column);
}

void Bios::SetMode(uint8_t mode) {
  if (mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 7)
    throw MachineFault("video mode " + Hex(mode) + " is not modelled");
  uint8_t columns = mode <= 1 ? 40 : 80;
  Write(bda::kVideoMode, mode);
  Write16(bda::kColumns, columns);
  uint16_t page_bytes = uint16_t(((columns * rows_ * 2) + 0xFF) & ~0xFF);
  Write16(bda::kPageBytes, page_bytes);
  Write16(bda::kPageStart, 0);
  Write(bda::kActivePage, 0);
  Write(bda::kRowsLessOne, reports_rows_ ? uint8_t(rows_ - 1) : 0);
  for (int page = 0; page < 8; ++page) SetCursor(page, 0, 0);
  uint32_t base = Memory::Linear(VideoSegment(), 0);
  for (uint32_t i = 0; i < 0x8000; i += 2) machine_.memory().Write16(base + i, kBlankCell);
}

void Bios::SetCursor(int page, int row, int column) {
  Write16(bda::kCursorPositions + 2 * page, uint16_t(row << 8 | column));
}

void Bios::ScrollWindow(int lines, uint8_t attribute, int top, int left, int bottom, int right,
                        bool up) {
  Memory& memory = machine_.memory();
  int page = ActivePage();
  int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  for (int i = 0; i < height; ++i) {
    int row = up ? top + i : bottom - i;
    int source = up ? row + lines : row - lines;
    bool from_window = up ? source <= bottom : source >= top;
    for (int column = left; column <= right; ++column) {
      uint16_t cell = from_window ? memory.Read16(CellAddress(page, source, column))
                                  : uint16_t(attribute << 8 | ' ');
      memory.Write16(CellAddress(page, row, column), cell);
    }
  }
}

void Bios::Teletype(uint8_t character) {
  int page = ActivePage();
  uint16_t position = Read16(bda::kCursorPositions + 2 * page);
  int row = position >> 8, column = position & 0xFF;
  switch (character) {
    case 0x07: return;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0A: ++row; break;
    case 0x0D: column = 0; break;
    default: {
      uint32_t address = CellAddress(page, row, column);
      uint16_t old = machine_.memory().Read16(address);
      machine_.memory().Write16(address, uint16_t((old & 0xFF00) | character));
      if (++column >= Columns()) {
        column = 0;
        ++row;
      }
    }
  }
  if (row >= rows_) {
    uint8_t attribute = uint8_t(machine_.memory().Read16(CellAddress(page, rows_ - 1, 0)) >> 8);
    ScrollWindow(1, attribute, 0, 0, rows_ - 1, Columns() - 1, true);
    row = rows_ - 1;
  }
  SetCursor(page, row, column);
}

void Bios::Int10(Regs& r) {
  Memory& memory = machine_.memory();
  int page = r.bh() & 7;
  switch (r.ah()) {
    case 0x00: SetMode(r.al() & 0x7F); break;
    case 0x01: Write16(bda::kCursorShape, r.cx); break;
    case 0x02: SetCursor(page, r.dh(), r.dl()); break;
    case 0x03:
      r.dx = Read16(bda::kCursorPositions + 2 * page);
      r.cx = Read16(bda::kCursorShape);
      break;
    case 0x05:
      Write(bda::kActivePage, r.al() & 7);
      Write16(bda::kPageStart, uint16_t((r.al() & 7) * Read16(bda::kPageBytes)));
      break;
    case 0x06:
    case 0x07: ScrollWindow(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl(), r.ah() == 0x06); break;
    case 0x08: {
      uint16_t position = Read16(bda::kCursorPositions + 2 * page);
      r.ax = memory.Read16(CellAddress(page, position >> 8, position & 0xFF));
      break;
    }
    case 0x09:
    case 0x0A: {
      uint16_t position = Read16(bda::kCursorPositions + 2 * page);
      int row = position >> 8, column = position & 0xFF;
      for (int i = 0; i < r.cx && row < rows_; ++i) {
        uint32_t address = CellAddress(page, row, column);
        uint8_t attribute = r.ah() == 0x09 ? r.bl() : uint8_t(memory.Read16(address) >> 8);
        memory.Write16(address, uint16_t(attribute << 8 | r.al()));
        if (++column >= Columns()) column = 0, ++row;
      }
      break;
    }
    case 0x0E: Teletype(r.al()); break;
    case 0x0F:
      r.set_al(Read(bda::kVideoMode));
      r.set_ah(Columns());
      r.set_bh(ActivePage());
      break;
    default: throw MachineFault("video BIOS function " + Hex(r.ah()) + " is not modelled");
  }
}

uint16_t Bios::PeekKey() const {
  return machine_.memory().Read16(bda::kBase + Read16(bda::kKeyHead));
}

uint16_t Bios::TakeKey() {
  uint16_t word = PeekKey();
  uint16_t head = uint16_t(Read16(bda::kKeyHead) + 2);
  if (head >= Read16(bda::kKeyBufferEnd)) head = Read16(bda::kKeyBufferStart);
  Write16(bda::kKeyHead, head);
  return word;
}

bool Bios::StoreKey(uint16_t word) {
  uint16_t tail = Read16(bda::kKeyTail);
  uint16_t next = uint16_t(tail + 2);
  if (next >= Read16(bda::kKeyBufferEnd)) next = Read16(bda::kKeyBufferStart);
  if (next == Read16(bda::kKeyHead)) return false;  // full: the real BIOS beeps
  machine_.memory().Write16(bda::kBase + tail, word);
  Write16(bda::kKeyTail, next);
  return true;
}

void Bios::FlushKeys() {
  Write16(bda::kKeyHead, Read16(bda::kKeyBufferStart));
  Write16(bda::kKeyTail, Read16(bda::kKeyBufferStart));
}

void Bios::Int09(Regs& r) {
  uint8_t scan = machine_.In(port::kKeyboardData);
  const KeyPress& key = machine_.KeyBeingPressed();
  bool ctrl = Read(bda::kShiftFlags) & kCtrl;
  if (scan == 0x46 && ctrl) {
    // Ctrl+Break, with or without Shift or Alt: the buffer is emptied, the break flag set,
    // INT 1Bh told, and an empty key word stored.
    FlushKeys();
    Write(bda::kBreakFlag, uint8_t(Read(bda::kBreakFlag) | 0x80));
    machine_.Interrupt(vector::kBiosBreak, r);
    StoreKey(0x0000);
  } else if (!(scan & 0x80) || (scan == kAltRelease && key.bios_word >> 8 == 0)) {
    // A key's make code stores its word; letting go of Alt stores the code typed on the keypad.
    StoreKey(key.bios_word);
  }
  machine_.Out(port::kInterruptController, port::kEndOfInterrupt);
}

bool Bios::WaitForKey(bool blocking) {
  while (KeyBufferEmpty()) {
    if (machine_.TypeNextKey()) {
      idle_polls_ = 0;
      if (!blocking) return !KeyBufferEmpty();
      continue;
    }
    if (blocking || ++idle_polls_ > kIdlePollLimit)
      throw Stalled("the program waits for a key and no typed key is left");
    return false;
  }
  idle_polls_ = 0;
  return true;
}

void Bios::Int16(Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      WaitForKey(true);
      r.ax = TakeKey();
      break;
    case 0x01:
    case 0x11:
      r.set_zero(!WaitForKey(false));
      if (!r.zero()) r.ax = PeekKey();
      break;
    case 0x02: r.set_al(Read(bda::kShiftFlags)); break;
    case 0x05: r.set_al(StoreKey(r.cx) ? 0 : 1); break;
    default: throw MachineFault("keyboard BIOS function " + Hex(r.ah()) + " is not modelled");
  }
}

}  // namespace sim
