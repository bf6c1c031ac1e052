// The reader of RUNDUMP.COM's record, on small hand-made records: a fault here would make
// every DOSBox case read the wrong screen.

#include "tests/support/dump_record.h"

#include <gtest/gtest.h>

namespace {

// A record of a 3-column, 2-row screen and two memory blocks. Its attribute bytes are letters,
// so that a reader taking an attribute for a character shows it in the text; every word after
// the screen differs from the others in both bytes.
std::vector<uint8_t> SmallRecord() {
  const uint8_t header[] = {
      'R',  'D',  'M', 'P', 2,
      0x01,           // flags: exec failed
      0x34, 0x12,     // exec error 1234h
      0x05, 0x02,     // exit code 5, termination type 2
      0x07, 3,    2,  // mode 7, 3 columns, 2 rows
      1,              // page 1
      1,    2,        // cursor row 1, column 2, from 0
      0x0B, 0x0C,     // cursor scan lines
      0x00, 0xB0,     // segment B000h
      0x00, 0x10,     // page offset 1000h
      12,   0,        // 3 * 2 * 2 screen bytes
  };
  const uint8_t cells[] = {
      'H',  'Z', 'i', 'Z', ' ',  'Z',  // "Hi" and a trailing blank
      0x00, 'Q', 'x', 'Q', 0xB3, 'Q',  // a NUL, a letter and a line-drawing character
  };
  const uint8_t after[] = {
      0x11, 0x22, 0x33, 0x44,                    // INT 2Fh before: 4433h:2211h
      0x55, 0x66, 0x77, 0x88,                    // INT 2Fh after: 8877h:6655h
      0x99, 0x0A,                                // own PSP 0A99h
      2,    0,                                   // two blocks
      0x98, 0x0A, 'M',  0x99, 0x0A, 0x20, 0x01,  // 0A98h, owned by 0A99h, 120h paragraphs
      0xB9, 0x0B, 'Z',  0x00, 0x00, 0x46, 0x93,  // 0BB9h, free, 9346h paragraphs
  };
  // Appended a byte at a time: GCC 12's -Warray-bounds misreads a range insert here.
  std::vector<uint8_t> bytes(header, header + sizeof header);
  for (uint8_t cell : cells) bytes.push_back(cell);
  for (uint8_t byte : after) bytes.push_back(byte);
  return bytes;
}

TEST(DumpRecord, DecodesEveryFieldAndTheScreenText) {
  e2e::DumpRecord record;
  std::string error;
  ASSERT_TRUE(e2e::ParseDumpRecord(SmallRecord(), &record, &error)) << error;
  EXPECT_TRUE(record.exec_failed);
  EXPECT_EQ(record.exec_error, 0x1234);
  EXPECT_EQ(record.exit_code, 5);
  EXPECT_EQ(record.termination_type, 2);
  EXPECT_EQ(record.video_mode, 7);
  EXPECT_EQ(record.columns, 3);
  EXPECT_EQ(record.rows, 2);
  EXPECT_EQ(record.page, 1);
  EXPECT_EQ(record.cursor_row, 1);
  EXPECT_EQ(record.cursor_col, 2);
  EXPECT_EQ(record.cursor_start, 0x0B);
  EXPECT_EQ(record.cursor_end, 0x0C);
  EXPECT_EQ(record.video_segment, 0xB000);
  EXPECT_EQ(record.page_offset, 0x1000);
  EXPECT_EQ(e2e::ScreenText(record), (std::vector<std::string>{"Hi", "\\x00x\\xB3"}));
  EXPECT_TRUE(record.int2f_before == (e2e::Vector{0x2211, 0x4433}));
  EXPECT_TRUE(record.int2f_after == (e2e::Vector{0x6655, 0x8877}));
  EXPECT_EQ(record.own_psp, 0x0A99);
  ASSERT_EQ(record.blocks.size(), 2u);
  EXPECT_EQ(record.blocks[0].segment, 0x0A98);
  EXPECT_EQ(record.blocks[0].type, 'M');
  EXPECT_EQ(record.blocks[0].owner, 0x0A99);
  EXPECT_EQ(record.blocks[0].size, 0x0120);
  EXPECT_EQ(record.blocks[1].segment, 0x0BB9);
  EXPECT_EQ(record.blocks[1].type, 'Z');
  EXPECT_EQ(record.blocks[1].owner, 0);
  EXPECT_EQ(record.blocks[1].size, 0x9346);
}

TEST(DumpRecord, RejectsDamagedRecords) {
  struct Damage {
    const char* what;
    void (*apply)(std::vector<uint8_t>*);
  };
  const Damage damages[] = {
      {"header cut short", [](std::vector<uint8_t>* b) { b->resize(23); }},
      {"wrong magic", [](std::vector<uint8_t>* b) { (*b)[0] = 'X'; }},
      {"the version before the vectors and blocks", [](std::vector<uint8_t>* b) { (*b)[4] = 1; }},
      {"byte count not columns * rows * 2", [](std::vector<uint8_t>* b) { (*b)[22] = 10; }},
      {"screen alone", [](std::vector<uint8_t>* b) { b->resize(24 + 12); }},
      {"cut inside the part after the screen",
       [](std::vector<uint8_t>* b) { b->resize(24 + 12 + 11); }},
      {"last block cut short", [](std::vector<uint8_t>* b) { b->pop_back(); }},
      {"bytes past the last block", [](std::vector<uint8_t>* b) { b->push_back(0); }},
      {"more blocks announced than there are",
       [](std::vector<uint8_t>* b) { (*b)[24 + 12 + 10] = 3; }},
  };
  for (const Damage& damage : damages) {
    std::vector<uint8_t> bytes = SmallRecord();
    damage.apply(&bytes);
    e2e::DumpRecord record;
    std::string error;
    EXPECT_FALSE(e2e::ParseDumpRecord(bytes, &record, &error)) << damage.what;
    EXPECT_FALSE(error.empty()) << damage.what;
  }
}

}  // namespace
