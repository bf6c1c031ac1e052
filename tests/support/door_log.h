// Reads DOOR.LOG, the record that the sample package's door (door.S, TOVIMBRA.EXE) writes in
// the directory it was started in: the screen it found, its command tail, the current drive
// and directory, the chain of DOS memory blocks and the INT 2Fh vector.
//
// Record layout, all numbers little-endian (door.S writes it and documents it the same way):
//   offset size  field
//     0     4    magic "DOOR"
//     4     1    record version, 2
//     5     1    current drive, 0 is A:
//     6     2    INT 2Fh vector, offset
//     8     2    INT 2Fh vector, segment
//    10     2    the door's program segment prefix
//    12     2    conventional memory in KiB (INT 12h)
//    14     2    number N of memory blocks recorded
//    16    64    current directory without drive and leading backslash, zero-ended
//    80     1    command tail length
//    81   127    command tail text
//   208     1    video mode
//   209     1    text columns C
//   210     1    text rows R (25 where the BIOS data area gives none)
//   211     1    active display page
//   212     1    cursor row, from 0
//   213     1    cursor column, from 0
//   214     1    cursor start scan line
//   215     1    cursor end scan line
//   216  C*R*2   the active page as the door found it: a character byte then an attribute
//                byte per cell, row by row
//     S   7*N    (S = 216 + C*R*2) memory blocks: header segment (2), type 'M' or 'Z' (1),
//                owner (2), size in paragraphs (2)
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/support/record_bytes.h"

namespace e2e {

struct DoorLog {
  char drive = 0;         // the current drive as a letter, 'A' for drive 0
  std::string directory;  // as DOS gives it: "TOVIM" for C:\TOVIM, "" at the root
  std::string tail;       // the command tail, with its leading blank
  uint16_t int2f_offset = 0;
  uint16_t int2f_segment = 0;
  uint16_t psp = 0;
  uint16_t memory_kib = 0;
  std::vector<MemoryBlock> blocks;
  // The screen as the door found it, before it showed anything of its own.
  uint8_t video_mode = 0;
  uint8_t columns = 0;
  uint8_t rows = 0;
  uint8_t page = 0;
  uint8_t cursor_row = 0;                // counted from 0, as the BIOS gives it
  uint8_t cursor_column = 0;             // counted from 0
  uint16_t cursor_shape = 0;             // start scan line << 8 | end scan line
  std::vector<uint16_t> cells;           // rows * columns of them: attribute << 8 | character
  std::vector<std::string> screen_rows;  // each row's characters, trailing blanks removed
};

// Decodes a whole DOOR.LOG. Returns false and says why in *error when the bytes are not a
// complete record of the known version: too short, a wrong magic or version, a directory
// without its closing zero, a tail longer than 127 bytes, or a size that does not match the
// screen its columns and rows give and the block count.
bool ParseDoorLog(const std::vector<uint8_t>& bytes, DoorLog* log, std::string* error);

// Checks that the blocks form one whole chain of conventional memory: every block but the
// last of type 'M', the last of type 'Z', each header right after the block before it, and
// the last block ending where conventional memory ends (or one paragraph before, where DOS
// keeps the header that links the upper memory blocks). Returns "" when they do, else what
// is wrong.
std::string ChainProblem(const DoorLog& log);

// Whether the chain holds the door's own block, as DOS loads a .COM: right after that block's
// header, owned by the door's PSP.
bool HoldsOwnBlock(const DoorLog& log);

}  // namespace e2e
