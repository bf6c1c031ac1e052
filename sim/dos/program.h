// Placing DOS programs in memory, as exec and the first program's load do.
#pragma once

#include <stdint.h>

#include <vector>

#include "sim/pc/cpu.h"
#include "sim/pc/pc.h"

namespace sim {

class Dos;

// Where a program placed in memory starts, and its stack.
struct ProgramEntry {
  FarPtr start;
  FarPtr stack;
};

// Puts a program image into the block of the process at `psp`, which holds all the memory the
// process could get, as DOS does by the image's first two bytes, whatever the file's name: an
// .EXE's load module at PSP+10h with its relocations applied and the block cut to the most its
// header asks for; a .COM at 100h, its stack at the end of the segment (or of the block when
// that is smaller) with a zero word on top. Returns 0 with `entry` set, or the DOS error: 8 when
// the block is too small, 11 for an .EXE header that describes more than the file holds.
uint16_t PlaceProgram(Dos& dos, uint16_t psp, const std::vector<uint8_t>& image,
                      ProgramEntry* entry);

// Where a .COM program in the block of the process at `psp` starts, and its stack, at the end
// of the segment or of the block, whichever is lower, with a zero word written on top (so that
// a near return reaches the INT 20h at offset 0).
ProgramEntry ComEntry(Dos& dos, uint16_t psp);

// The bytes of memory a program needs from the start of its PSP: what PlaceProgram refuses
// with 8 below; 0 for an image it refuses with 11.
uint32_t ProgramBytes(const std::vector<uint8_t>& image);

// Runs a placed program on `cpu` with DS and ES at its PSP. Its end comes as the DOS model
// ends the process (ProcessEnded for the first program), a fault of the machine as
// MachineFault.
[[noreturn]] void RunPlacedProgram(Cpu& cpu, uint16_t psp, const ProgramEntry& entry);

}  // namespace sim
