// Loading and running the first program of a run, as the harness starts it.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/dos/program.h"
#include "sim/pc/cpu.h"
#include "sim/system/machine.h"

namespace sim {

// Reads a program file from the host; throws MachineFault with the reason when it cannot.
std::vector<uint8_t> ReadProgramFile(const std::string& host_path);

// Loads a .COM image as DOS does: a process with all free memory and the image at offset 100h
// of its program segment prefix. Returns the PSP segment. `program_path` as for
// Dos::CreateProcess.
uint16_t LoadComProgram(Machine& machine, const std::vector<uint8_t>& image,
                        const std::string& command_tail, const std::string& program_path = "");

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
