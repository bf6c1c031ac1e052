// The BIOS of the simulated PC: its data area, the video services over a text screen and
// the keyboard services over the type-ahead buffer.
#pragma once

#include <stdint.h>

#include "sim/pc/pc.h"

namespace sim {

// Offsets in the BIOS data area (segment 40h) that the BIOS and its callers share.
namespace bda {
constexpr uint32_t kBase = 0x400;
constexpr uint32_t kMemorySizeKb = 0x13;
constexpr uint32_t kShiftFlags = 0x17;
constexpr uint32_t kKeyHead = 0x1A;
constexpr uint32_t kKeyTail = 0x1C;
constexpr uint32_t kVideoMode = 0x49;
constexpr uint32_t kColumns = 0x4A;
constexpr uint32_t kPageBytes = 0x4C;
constexpr uint32_t kPageStart = 0x4E;
constexpr uint32_t kCursorPositions = 0x50;  // one word per page: column low, row high
constexpr uint32_t kCursorShape = 0x60;      // end line low, start line high
constexpr uint32_t kActivePage = 0x62;
constexpr uint32_t kBreakFlag = 0x71;
constexpr uint32_t kKeyBufferStart = 0x80;
constexpr uint32_t kKeyBufferEnd = 0x82;
constexpr uint32_t kRowsLessOne = 0x84;
}  // namespace bda

class Bios {
 public:
  Bios(Pc& machine, const PcConfig& config);

  // Installs the BIOS's own interrupt handlers (09h, 10h, 12h, 16h, 1Bh) in the vector table.
  void InstallVectors();

  uint8_t Read(uint32_t offset) const { return machine_.memory().Read8(bda::kBase + offset); }
  uint16_t Read16(uint32_t offset) const { return machine_.memory().Read16(bda::kBase + offset); }

  uint16_t VideoSegment() const;
  uint8_t Columns() const { return Read(bda::kColumns); }
  // The rows the screen has, whether or not the BIOS data area reports them.
  uint8_t Rows() const { return rows_; }
  uint8_t ActivePage() const { return Read(bda::kActivePage); }
  uint32_t CellAddress(int page, int row, int column) const;

  // The type-ahead buffer.
  bool KeyBufferEmpty() const { return Read16(bda::kKeyHead) == Read16(bda::kKeyTail); }
  uint16_t PeekKey() const;
  uint16_t TakeKey();
  bool StoreKey(uint16_t word);
  void FlushKeys();

  // Teletype output of one character at the cursor of the active page, as INT 10h 0Eh does.
  void Teletype(uint8_t character);

 private:
  void Int09(Regs& r);
  void Int10(Regs& r);
  void Int16(Regs& r);
  void SetMode(uint8_t mode);
  void ScrollWindow(int lines, uint8_t attribute, int top, int left, int bottom, int right, bool up);
  void Write(uint32_t offset, uint8_t v) { machine_.memory().Write8(bda::kBase + offset, v); }
  void Write16(uint32_t offset, uint16_t v) { machine_.memory().Write16(bda::kBase + offset, v); }
  void SetCursor(int page, int row, int column);
  // Waits, while keys are left to type, until one is in the buffer.
  bool WaitForKey(bool blocking);

  Pc& machine_;
  uint8_t rows_;
  bool reports_rows_;
  int idle_polls_ = 0;
};

}  // namespace sim
