// The BIOS data area as programs read it, at the addresses a PC keeps it at (segment 40h),
// written here apart from the simulated PC's own names for them.
#include <gtest/gtest.h>

#include "sim/system/machine.h"

namespace {

TEST(BiosDataArea, HoldsTheScreenTheCursorAndTheMemoryWhereAPcKeepsThem) {
  struct Case {
    uint8_t mode;
    uint8_t rows;
    uint16_t columns;
  } cases[] = {{3, 25, 80}, {1, 25, 40}, {7, 43, 80}};
  for (const Case& c : cases) {
    sim::MachineConfig config;
    config.video_mode = c.mode;
    config.rows = c.rows;
    config.cursor_row = 4;
    config.cursor_column = 9;
    config.cursor_shape = 0x0B0C;
    config.memory_kb = 512;
    sim::Machine machine(config);
    const sim::Memory& memory = machine.memory();
    EXPECT_EQ(memory.Read16(0x413), 512) << "memory in KiB";
    EXPECT_EQ(memory.Read8(0x449), c.mode) << "video mode";
    EXPECT_EQ(memory.Read16(0x44A), c.columns) << "columns, mode " << int(c.mode);
    EXPECT_EQ(memory.Read8(0x484), c.rows - 1) << "rows less one, mode " << int(c.mode);
    EXPECT_EQ(memory.Read16(0x450), 0x0409) << "cursor of page 0: row high, column low";
    EXPECT_EQ(memory.Read16(0x460), 0x0B0C) << "cursor shape";
    EXPECT_EQ(memory.Read8(0x462), 0) << "active page";
    // The type-ahead buffer at 40h:1Eh to 40h:3Eh, empty: head and tail at its start.
    EXPECT_EQ(memory.Read16(0x480), 0x1E);
    EXPECT_EQ(memory.Read16(0x482), 0x3E);
    EXPECT_EQ(memory.Read16(0x41A), memory.Read16(0x41C));
  }
}

// A key typed ahead waits in the buffer as the BIOS keeps it: its word at the head, the tail
// one word on.
TEST(BiosDataArea, ATypedAheadKeyWaitsAtTheHeadOfTheBuffer) {
  sim::MachineConfig config;
  config.type_ahead = {sim::KeyPress{0x20, 0x2064, 0}};  // d
  sim::Machine machine(config);
  const sim::Memory& memory = machine.memory();
  uint16_t head = memory.Read16(0x41A);
  EXPECT_EQ(memory.Read16(0x41C), head + 2);
  EXPECT_EQ(memory.Read16(0x400 + head), 0x2064);
}

}  // namespace
