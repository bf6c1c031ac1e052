// Loading and running real DOS programs in the simulated PC.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/pc/cpu.h"
#include "sim/pc/machine.h"

namespace sim {

// Reads a program file from the host; throws MachineFault with the reason when it cannot.
std::vector<uint8_t> ReadProgramFile(const std::string& host_path);

// Loads a .COM image as DOS does: a process with all free memory and the image at offset 100h
// of its program segment prefix. Returns the PSP segment. `program_path` as for
// Dos::CreateProcess.
uint16_t LoadComProgram(Machine& machine, const std::vector<uint8_t>& image,
                        const std::string& command_tail, const std::string& program_path = "");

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
uint16_t PlaceProgram(Machine& machine, uint16_t psp, const std::vector<uint8_t>& image,
                      ProgramEntry* entry);

// The bytes of memory a program needs from the start of its PSP: what PlaceProgram refuses
// with 8 below; 0 for an image it refuses with 11.
uint32_t ProgramBytes(const std::vector<uint8_t>& image);

// Runs a placed program on `cpu` with DS and ES at its PSP. Its end comes as for
// RunComProgram.
[[noreturn]] void RunPlacedProgram(Cpu& cpu, uint16_t psp, const ProgramEntry& entry);

// The first program made and placed as the harness loads it, a .COM or an .EXE; throws
// MachineFault when memory is short or the image is damaged. Returns the PSP segment.
uint16_t LoadProgram(Machine& machine, const std::vector<uint8_t>& image,
                     const std::string& command_tail, ProgramEntry* entry);

// Runs the loaded program on `cpu` from offset 100h, with the registers and the stack DOS gives
// a .COM program (a zero word on top, so that a near return reaches the INT 20h at offset 0).
// Its end comes as the DOS model ends the process (ProcessEnded for the first program), a
// fault of the machine as MachineFault.
[[noreturn]] void RunComProgram(Machine& machine, Cpu& cpu, uint16_t psp);

}  // namespace sim
