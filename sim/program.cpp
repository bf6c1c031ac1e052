#include "program.h"

#include <stdio.h>

#include "dos.h"

namespace sim {

std::vector<uint8_t> ReadProgramFile(const std::string& host_path) {
  FILE* file = fopen(host_path.c_str(), "rb");
  if (!file) throw MachineFault("program not found: " + host_path);
  std::vector<uint8_t> image;
  int c;
  while ((c = fgetc(file)) != EOF) image.push_back(uint8_t(c));
  fclose(file);
  // A .COM image and its stack share one segment with the program segment prefix.
  if (image.size() > 0xFF00 - 2) throw MachineFault("too big for a .COM program: " + host_path);
  return image;
}

uint16_t LoadComProgram(Machine& machine, const std::vector<uint8_t>& image,
                        const std::string& command_tail, const std::string& program_path) {
  uint16_t psp = machine.dos().CreateProcess(command_tail, program_path);
  uint32_t block_bytes = uint32_t(machine.dos().BlockParagraphs(psp)) * 16;
  if (block_bytes < 0x100 + image.size() + 0x100)
    throw MachineFault("not enough memory to load the program");
  machine.memory().WriteBytes(Memory::Linear(psp, 0x100), image.data(), image.size());
  return psp;
}

void RunComProgram(Machine& machine, Cpu& cpu, uint16_t psp) {
  // The stack goes at the end of the segment, or of the block when that is smaller.
  uint32_t block_bytes = uint32_t(machine.dos().BlockParagraphs(psp)) * 16;
  uint16_t sp = block_bytes >= 0x10000 ? 0xFFFE : uint16_t(block_bytes - 2);
  machine.memory().Write16(Memory::Linear(psp, sp), 0);
  Regs regs;
  regs.ds = regs.es = psp;
  cpu.RunProgram(FarPtr{0x100, psp}, FarPtr{sp, psp}, regs);
}

}  // namespace sim
