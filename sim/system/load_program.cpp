/*
 * Takes a program from a host file to its start on the CPU. The file's bytes are read first, then
 * DOS creates a process and the image goes into its memory, and the PSP segment this yields is
 * what the run starts from. Failures leave as MachineFault.
 */
#include "sim/system/load_program.h"

#include <stdio.h>

#include "sim/dos/exe_image.h"

namespace sim {

// The largest .COM image accepted is FF00h - 2 = 65278 bytes; an .EXE is exempt from that limit.
std::vector<uint8_t> ReadProgramFile(const std::string& host_path) {
  FILE* file = fopen(host_path.c_str(), "rb");
  if (!file) throw MachineFault("program not found: " + host_path);
  std::vector<uint8_t> image;
  // An int, so that EOF stays distinct from a byte FFh in the image.
  int c;
  while ((c = fgetc(file)) != EOF) image.push_back(uint8_t(c));
  fclose(file);
  // A .COM image and its stack share one segment with the program segment prefix.
  if (!IsExeImage(image) && image.size() > 0xFF00 - 2)
    throw MachineFault("too big for a .COM program: " + host_path);
  return image;
}

uint16_t LoadComProgram(Machine& machine, const std::vector<uint8_t>& image,
                        const std::string& command_tail, const std::string& program_path) {
  uint16_t psp = machine.dos().CreateProcess(command_tail, program_path);
  uint32_t block_bytes = uint32_t(machine.dos().BlockParagraphs(psp)) * 16;
  // The extra 100h bytes stay free above the image for the stack, which grows down towards it.
  if (block_bytes < psp::kBytes + image.size() + 0x100)
    throw MachineFault("not enough memory to load the program");
  machine.memory().WriteBytes(Memory::Linear(psp, psp::kBytes), image.data(), image.size());
  return psp;
}

uint16_t LoadProgram(Machine& machine, const std::vector<uint8_t>& image,
                     const std::string& command_tail, ProgramEntry* entry) {
  uint16_t psp = machine.dos().CreateProcess(command_tail);
  uint16_t error = PlaceProgram(machine.dos(), psp, image, entry);
  // Told apart so that a damaged file is not reported as a shortage of memory.
  if (error == dos_error::kInvalidFormat)
    throw MachineFault("the .EXE header describes more than the program file holds");
  if (error != 0) throw MachineFault("not enough memory to load the program");
  return psp;
}

void RunComProgram(Machine& machine, Cpu& cpu, uint16_t psp) {
  RunPlacedProgram(cpu, psp, ComEntry(machine.dos(), psp));
}

}  // namespace sim
