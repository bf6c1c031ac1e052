// The reader of the door's DOOR.LOG and the chain check over it, on small hand-made records:
// a fault here would make every DOSBox run of the door pass or fail for the wrong reason.

#include "tests/support/door_log.h"

#include <gtest/gtest.h>

namespace {

void Put16(std::vector<uint8_t>* bytes, size_t at, uint16_t value) {
  (*bytes)[at] = uint8_t(value);
  (*bytes)[at + 1] = uint8_t(value >> 8);
}

void AddBlock(std::vector<uint8_t>* bytes, uint16_t segment, char type, uint16_t owner,
              uint16_t size) {
  const size_t at = bytes->size();
  bytes->resize(at + 7);
  Put16(bytes, at, segment);
  (*bytes)[at + 2] = uint8_t(type);
  Put16(bytes, at + 3, owner);
  Put16(bytes, at + 5, size);
  (*bytes)[14]++;
}

// Appends the screen of the record: `rows` of `columns` cells, each row's text padded with
// blanks, in attribute 07h but for the first cell's 1Fh.
void AddScreen(std::vector<uint8_t>* bytes, uint8_t columns, const std::vector<std::string>& rows) {
  (*bytes)[209] = columns;
  (*bytes)[210] = uint8_t(rows.size());
  bool first = true;
  for (const std::string& row : rows)
    for (size_t column = 0; column < columns; ++column) {
      bytes->push_back(uint8_t(column < row.size() ? row[column] : ' '));
      bytes->push_back(first ? 0x1F : 0x07);
      first = false;
    }
}

// The record of a door started as "TOVIMBRA.EXE x.cnf" in D:\TOVIM, on a machine with
// 640 KiB, whose memory is three blocks: DOS's, a free one and the door's up to A000h, and
// whose screen of 6 columns by 3 rows in mode 3 held two lines of text above a blank one.
std::vector<uint8_t> SmallLog() {
  std::vector<uint8_t> bytes(216, 0);
  bytes[0] = 'D', bytes[1] = 'O', bytes[2] = 'O', bytes[3] = 'R', bytes[4] = 2;
  bytes[5] = 3;  // D:
  Put16(&bytes, 6, 0x1234);
  Put16(&bytes, 8, 0xF000);
  Put16(&bytes, 10, 0x0901);
  Put16(&bytes, 12, 640);
  const char directory[] = "TOVIM";
  std::copy(directory, directory + 5, bytes.begin() + 16);
  const char tail[] = " x.cnf\r junk";
  bytes[80] = 6;
  std::copy(tail, tail + sizeof tail - 1, bytes.begin() + 81);
  bytes[208] = 3;  // video mode
  bytes[211] = 1;  // display page
  bytes[212] = 2;  // cursor row
  bytes[213] = 4;  // cursor column
  bytes[214] = 0x06, bytes[215] = 0x07;
  AddScreen(&bytes, 6, {"C:\\>go", " x  y", ""});
  AddBlock(&bytes, 0x0800, 'M', 0x0008, 0x00FF);
  AddBlock(&bytes, 0x0900, 'M', 0x0000, 0x0000);
  AddBlock(&bytes, 0x0901, 'Z', 0x0902, 0x96FE);
  return bytes;
}

TEST(DoorLog, DecodesEveryField) {
  e2e::DoorLog log;
  std::string error;
  ASSERT_TRUE(e2e::ParseDoorLog(SmallLog(), &log, &error)) << error;
  EXPECT_EQ(log.drive, 'D');
  EXPECT_EQ(log.directory, "TOVIM");
  EXPECT_EQ(log.tail, " x.cnf");
  EXPECT_EQ(log.int2f_offset, 0x1234);
  EXPECT_EQ(log.int2f_segment, 0xF000);
  EXPECT_EQ(log.psp, 0x0901);
  EXPECT_EQ(log.memory_kib, 640);
  ASSERT_EQ(log.blocks.size(), 3u);
  EXPECT_EQ(log.blocks[2].segment, 0x0901);
  EXPECT_EQ(log.blocks[2].type, 'Z');
  EXPECT_EQ(log.blocks[2].owner, 0x0902);
  EXPECT_EQ(log.blocks[2].size, 0x96FE);
  EXPECT_EQ(e2e::ChainProblem(log), "");
  EXPECT_EQ(log.video_mode, 3);
  EXPECT_EQ(log.columns, 6);
  EXPECT_EQ(log.rows, 3);
  EXPECT_EQ(log.page, 1);
  EXPECT_EQ(log.cursor_row, 2);
  EXPECT_EQ(log.cursor_column, 4);
  EXPECT_EQ(log.cursor_shape, 0x0607);
  EXPECT_EQ(log.screen_rows, (std::vector<std::string>{"C:\\>go", " x  y", ""}));
  ASSERT_EQ(log.cells.size(), 18u);
  EXPECT_EQ(log.cells[0], 0x1F43);
  EXPECT_EQ(log.cells[11], 0x0720);
}

TEST(DoorLog, RejectsDamagedRecords) {
  struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>*);
  };
  const Damage damages[] = {
      {"fixed part cut short", [](std::vector<uint8_t>* b) { b->resize(215); }},
      {"wrong magic", [](std::vector<uint8_t>* b) { (*b)[3] = 'X'; }},
      {"the version before the screen", [](std::vector<uint8_t>* b) { (*b)[4] = 1; }},
      {"directory without its zero",
       [](std::vector<uint8_t>* b) { std::fill(b->begin() + 16, b->begin() + 80, 'A'); }},
      {"tail longer than a PSP holds", [](std::vector<uint8_t>* b) { (*b)[80] = 128; }},
      {"a block cut short", [](std::vector<uint8_t>* b) { b->pop_back(); }},
      {"more blocks announced than recorded", [](std::vector<uint8_t>* b) { (*b)[14] = 4; }},
      {"a row more announced than recorded", [](std::vector<uint8_t>* b) { (*b)[210] = 4; }},
      {"a column fewer announced than recorded", [](std::vector<uint8_t>* b) { (*b)[209] = 5; }},
  };
  for (const Damage& damage : damages) {
    std::vector<uint8_t> bytes = SmallLog();
    damage.apply(&bytes);
    e2e::DoorLog log;
    std::string error;
    EXPECT_FALSE(e2e::ParseDoorLog(bytes, &log, &error)) << damage.what;
    EXPECT_FALSE(error.empty()) << damage.what;
  }
}

TEST(DoorLog, ChainCheckFindsEveryBreak) {
  struct Break {
    const char* what;
    void (*apply)(e2e::DoorLog*);
  };
  const Break breaks[] = {
      {"last block not Z", [](e2e::DoorLog* l) { l->blocks[2].type = 'M'; }},
      {"Z before the end", [](e2e::DoorLog* l) { l->blocks[1].type = 'Z'; }},
      {"a gap between blocks", [](e2e::DoorLog* l) { l->blocks[0].size = 0x00FE; }},
      {"ends short of memory", [](e2e::DoorLog* l) { l->blocks[2].size = 0x96FC; }},
      {"ends past memory", [](e2e::DoorLog* l) { l->blocks[2].size = 0x96FF; }},
      {"no blocks", [](e2e::DoorLog* l) { l->blocks.clear(); }},
  };
  for (const Break& broken : breaks) {
    e2e::DoorLog log;
    std::string error;
    ASSERT_TRUE(e2e::ParseDoorLog(SmallLog(), &log, &error)) << error;
    broken.apply(&log);
    EXPECT_NE(e2e::ChainProblem(log), "") << broken.what;
  }
}

}  // namespace
