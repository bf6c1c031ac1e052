// Reads the record that RUNDUMP.COM writes after the program under test has ended: how the
// program ended, the text screen it left behind, the INT 2Fh vector before and after, and the
// memory blocks from RUNDUMP's own on.
//
// Record layout, all numbers little-endian (rundump.S writes it and documents it the same way):
//   offset size  field
//     0     4    magic "RDMP"
//     4     1    record version, 2
//     5     1    flags: bit 0 set when the exec call failed (nothing ran)
//     6     2    error code of the failed exec call, else 0
//     8     1    exit code (INT 21h AH=4Dh, AL), 0 when nothing ran
//     9     1    termination type (AH of the same call): 0 normal, 1 Ctrl+C, 2 critical
//                error, 3 stay resident
//    10     1    video mode
//    11     1    text columns
//    12     1    text rows
//    13     1    active display page
//    14     1    cursor row, from 0
//    15     1    cursor column, from 0
//    16     1    cursor start scan line
//    17     1    cursor end scan line
//    18     2    segment of the video memory read (B000h in mode 7, else B800h)
//    20     2    offset of the active page in that segment
//    22     2    byte count N of the screen copy, columns * rows * 2
//    24     N    the active page: a character byte then an attribute byte, row by row
//  24+N     4    INT 2Fh vector before the exec: offset, segment
//  28+N     4    INT 2Fh vector once the program has ended: offset, segment
//  32+N     2    RUNDUMP's own program segment prefix
//  34+N     2    number M of memory blocks recorded
//  36+N   7*M    the memory blocks once the program has ended, from RUNDUMP's own block on:
//                header segment (2), type 'M' or 'Z' (1), owner (2), size in paragraphs (2)
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/support/record_bytes.h"

namespace e2e {

// A far pointer as the vector table holds it.
struct Vector {
  uint16_t offset = 0;
  uint16_t segment = 0;
  bool operator==(const Vector& other) const {
    return offset == other.offset && segment == other.segment;
  }
};

struct DumpRecord {
  bool exec_failed = false;
  uint16_t exec_error = 0;
  uint8_t exit_code = 0;
  uint8_t termination_type = 0;
  uint8_t video_mode = 0;
  uint8_t columns = 0;
  uint8_t rows = 0;
  uint8_t page = 0;
  uint8_t cursor_row = 0;  // from 0, as the BIOS counts
  uint8_t cursor_col = 0;
  uint8_t cursor_start = 0;
  uint8_t cursor_end = 0;
  uint16_t video_segment = 0;
  uint16_t page_offset = 0;
  std::vector<uint8_t> cells;       // character and attribute bytes, columns * rows * 2 of them
  Vector int2f_before;              // the INT 2Fh vector just before the exec
  Vector int2f_after;               // and once the program had ended
  uint16_t own_psp = 0;             // RUNDUMP's program segment prefix
  std::vector<MemoryBlock> blocks;  // from RUNDUMP's own block to the end of the chain
};

// Decodes a whole record file. Returns false and says why in *error when the bytes are not a
// complete record of the known version, when the screen copy does not match the size that
// the columns and rows give, or when the block count does not match the bytes after it.
bool ParseDumpRecord(const std::vector<uint8_t>& bytes, DumpRecord* record, std::string* error);

// The screen's rows as text, top row first: bytes 20h to 7Eh stand for themselves, any other
// byte is written as \xHH (so a NUL that shows as a blank still stands out), and the blanks at
// the end of each row are dropped.
std::vector<std::string> ScreenText(const DumpRecord& record);

// Checks that the chain from RUNDUMP's own block on is as it was before the program was
// started: that block and then one free block to the end, so that nothing the program or the
// programs it started were given is left. Returns "" when it is, else the chain.
std::string ChainLeftProblem(const DumpRecord& record);

}  // namespace e2e
