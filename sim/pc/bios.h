// The BIOS of the simulated PC: its data area, the video services over a text screen and
// the keyboard services over the type-ahead buffer.
#pragma once

#include <stdint.h>

#include "sim/facts/facts.h"
#include "sim/pc/pc.h"

namespace sim {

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
  void ScrollWindow(int lines, uint8_t attribute, int top, int left, int bottom, int right,
                    bool up);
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
