#include "tests/support/dump_record.h"

#include <stdio.h>

#include <sstream>

namespace e2e {
namespace {

constexpr size_t kHeaderSize = 24;
constexpr size_t kAfterScreenSize = 12;
constexpr uint8_t kVersion = 2;

}  // namespace

bool ParseDumpRecord(const std::vector<uint8_t>& bytes, DumpRecord* record, std::string* error) {
  const RecordBytes record_bytes(bytes, "record", "header");
  if (!record_bytes.HasHeader("RDMP", kVersion, kHeaderSize, error)) return false;
  DumpRecord r;
  r.exec_failed = bytes[5] & 1;
  r.exec_error = record_bytes.Word(6);
  r.exit_code = bytes[8];
  r.termination_type = bytes[9];
  r.video_mode = bytes[10];
  r.columns = bytes[11];
  r.rows = bytes[12];
  r.page = bytes[13];
  r.cursor_row = bytes[14];
  r.cursor_col = bytes[15];
  r.cursor_start = bytes[16];
  r.cursor_end = bytes[17];
  r.video_segment = record_bytes.Word(18);
  r.page_offset = record_bytes.Word(20);
  size_t screen_bytes = record_bytes.Word(22);
  size_t expected = size_t(r.columns) * r.rows * 2;
  if (screen_bytes != expected) {
    *error = "record announces " + std::to_string(screen_bytes) + " screen bytes, but " +
             std::to_string(r.columns) + " columns by " + std::to_string(r.rows) + " rows take " +
             std::to_string(expected);
    return false;
  }
  const size_t after = kHeaderSize + screen_bytes;
  if (bytes.size() < after + kAfterScreenSize) {
    *error = "record has " + std::to_string(bytes.size() - kHeaderSize) +
             " bytes after its header, fewer than the " + std::to_string(screen_bytes) +
             " screen bytes and the " + std::to_string(kAfterScreenSize) + " after them";
    return false;
  }
  const size_t count = record_bytes.Word(after + 10);
  if (bytes.size() != after + kAfterScreenSize + count * RecordBytes::kBlockSize) {
    *error = "record announces " + std::to_string(count) + " memory blocks but has " +
             std::to_string(bytes.size() - after - kAfterScreenSize) + " bytes for them";
    return false;
  }
  r.cells.assign(bytes.begin() + kHeaderSize, bytes.begin() + long(after));
  r.int2f_before = {record_bytes.Word(after), record_bytes.Word(after + 2)};
  r.int2f_after = {record_bytes.Word(after + 4), record_bytes.Word(after + 6)};
  r.own_psp = record_bytes.Word(after + 8);
  r.blocks = record_bytes.Blocks(after + kAfterScreenSize, count);
  *record = std::move(r);
  return true;
}

std::vector<std::string> ScreenText(const DumpRecord& record) {
  std::vector<std::string> rows;
  for (size_t row = 0; row < record.rows; ++row) {
    std::string text;
    for (size_t col = 0; col < record.columns; ++col) {
      uint8_t c = record.cells[(row * record.columns + col) * 2];
      if (c >= 0x20 && c <= 0x7E) {
        text += char(c);
      } else {
        char escaped[5];
        snprintf(escaped, sizeof escaped, "\\x%02X", c);
        text += escaped;
      }
    }
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

std::string ChainLeftProblem(const DumpRecord& record) {
  const std::vector<MemoryBlock>& blocks = record.blocks;
  if (blocks.size() == 2 && blocks[0].owner == record.own_psp && blocks[1].owner == 0 &&
      blocks[1].type == 'Z')
    return "";
  std::ostringstream shown;
  shown << "the chain after the run:";
  for (const MemoryBlock& block : blocks)
    shown << " " << std::hex << block.segment << "h " << block.type << " owner " << block.owner
          << "h +" << block.size << "h;";
  return shown.str();
}

}  // namespace e2e
