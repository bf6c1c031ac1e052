#include "tests/support/door_log.h"

#include <string.h>

#include "sim/pc/pc.h"

namespace e2e {
namespace {

constexpr size_t kHeaderSize = 216;
constexpr size_t kDirectorySize = 64;
constexpr size_t kTailMax = 127;
constexpr size_t kScreenFields = 208;  // mode, columns, rows, page, cursor row, column, shape
constexpr uint8_t kVersion = 2;

std::string Hex(unsigned value) { return sim::Hex4(value) + "h"; }

// The screen's rows as text: each row's character bytes, without the blanks at its end.
std::vector<std::string> RowsOf(const std::vector<uint16_t>& cells, size_t columns) {
  std::vector<std::string> rows;
  for (size_t start = 0; start < cells.size(); start += columns) {
    std::string row;
    for (size_t i = start; i < start + columns; ++i) row.push_back(char(cells[i] & 0xFF));
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

bool ParseDoorLog(const std::vector<uint8_t>& bytes, DoorLog* log, std::string* error) {
  const RecordBytes record(bytes, "DOOR.LOG", "fixed part");
  if (!record.HasHeader("DOOR", kVersion, kHeaderSize, error)) return false;
  const uint8_t* directory = &bytes[16];
  const void* directory_end = memchr(directory, 0, kDirectorySize);
  if (!directory_end) {
    *error = "the current directory in DOOR.LOG has no closing zero";
    return false;
  }
  const size_t tail_length = bytes[80];
  if (tail_length > kTailMax) {
    *error = "DOOR.LOG gives a command tail of " + std::to_string(tail_length) +
             " bytes, more than a PSP holds";
    return false;
  }
  const uint8_t* screen = &bytes[kScreenFields];
  const size_t cell_count = size_t(screen[1]) * screen[2];
  const size_t blocks_at = kHeaderSize + 2 * cell_count;
  const size_t count = record.Word(14);
  if (bytes.size() != blocks_at + count * RecordBytes::kBlockSize) {
    *error = "DOOR.LOG announces a screen of " + std::to_string(screen[1]) + " by " +
             std::to_string(screen[2]) + " and " + std::to_string(count) +
             " memory blocks but has " + std::to_string(bytes.size() - kHeaderSize) +
             " bytes after its fixed part";
    return false;
  }
  DoorLog r;
  r.drive = char('A' + bytes[5]);
  r.int2f_offset = record.Word(6);
  r.int2f_segment = record.Word(8);
  r.psp = record.Word(10);
  r.memory_kib = record.Word(12);
  r.directory.assign(reinterpret_cast<const char*>(directory),
                     static_cast<const uint8_t*>(directory_end) - directory);
  r.tail.assign(bytes.begin() + 81, bytes.begin() + 81 + long(tail_length));
  r.video_mode = screen[0];
  r.columns = screen[1];
  r.rows = screen[2];
  r.page = screen[3];
  r.cursor_row = screen[4];
  r.cursor_column = screen[5];
  r.cursor_shape = uint16_t(screen[6] << 8 | screen[7]);
  for (size_t i = 0; i < cell_count; ++i) r.cells.push_back(record.Word(kHeaderSize + 2 * i));
  r.screen_rows = RowsOf(r.cells, r.columns);
  r.blocks = record.Blocks(blocks_at, count);
  *log = std::move(r);
  return true;
}

std::string ChainProblem(const DoorLog& log) {
  if (log.blocks.empty()) return "no memory blocks recorded";
  for (size_t i = 0; i < log.blocks.size(); ++i) {
    const MemoryBlock& block = log.blocks[i];
    const bool last = i + 1 == log.blocks.size();
    const char expected_type = last ? 'Z' : 'M';
    if (block.type != expected_type)
      return "block " + std::to_string(i) + " at " + Hex(block.segment) + " has type " +
             std::to_string(int(uint8_t(block.type))) + ", expected " + expected_type;
    const unsigned next = unsigned(block.segment) + block.size + 1;
    if (!last && log.blocks[i + 1].segment != next)
      return "block " + std::to_string(i + 1) + " is at " + Hex(log.blocks[i + 1].segment) +
             ", but the block before it ends at " + Hex(next);
    // DOS may keep the last paragraph of conventional memory for the header that links the
    // upper memory blocks to the chain, so the chain may end there as well.
    const unsigned top = unsigned(log.memory_kib) * 64;
    if (last && next != top && next != top - 1)
      return "the last block ends at " + Hex(next) + ", conventional memory at " + Hex(top);
  }
  return "";
}

bool HoldsOwnBlock(const DoorLog& log) {
  for (const MemoryBlock& block : log.blocks)
    if (block.segment == log.psp - 1) return block.owner == log.psp;
  return false;
}

}  // namespace e2e
