// The memory an installation keeps while the door runs, read from the chain of memory blocks
// that the door recorded in DOOR.LOG; shared by the figures of the simulated PC and of DOSBox.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "tests/support/door_log.h"

namespace bench {

// The installer's blocks as the door found them.
struct Resident {
  uint16_t installer_psp = 0;      // the INT 2Fh segment less the 10h paragraphs of the prefix
  unsigned blocks = 0;             // blocks the installer's prefix owns
  unsigned bytes = 0;              // their bytes, headers not counted
  unsigned own_block_bytes = 0;    // of which the block right after its prefix's header
  unsigned environment_bytes = 0;  // and the rest, its environment
};

// The installer's blocks in the chain of `log`; the installer is found through the INT 2Fh
// vector, which points at its loader while the door runs.
inline Resident ResidentOf(const e2e::DoorLog& log) {
  Resident resident;
  resident.installer_psp = uint16_t(log.int2f_segment - 0x10);
  for (const e2e::MemoryBlock& block : log.blocks) {
    if (block.owner != resident.installer_psp) continue;
    ++resident.blocks;
    const unsigned bytes = unsigned(block.size) * 16;
    resident.bytes += bytes;
    (block.segment + 1 == resident.installer_psp ? resident.own_block_bytes
                                                 : resident.environment_bytes) += bytes;
  }
  return resident;
}

// One line of the figures: where it was measured and what stays resident there.
inline void PrintResident(const char* where, const Resident& resident) {
  printf("%-44s %6u bytes (%u blocks: prefix and loader %u, environment %u)\n",
         (std::string("bytes resident while the door runs, ") + where).c_str(), resident.bytes,
         resident.blocks, resident.own_block_bytes, resident.environment_bytes);
}

}  // namespace bench
