#include "sim/dos/program.h"

#include <stdio.h>

#include "sim/dos/dos.h"
#include "sim/dos/exe_image.h"

namespace sim {

std::vector<uint8_t> ReadProgramFile(const std::string& host_path) {
  FILE* file = fopen(host_path.c_str(), "rb");
  if (!file) throw MachineFault("program not found: " + host_path);
  std::vector<uint8_t> image;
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
  if (block_bytes < 0x100 + image.size() + 0x100)
    throw MachineFault("not enough memory to load the program");
  machine.memory().WriteBytes(Memory::Linear(psp, 0x100), image.data(), image.size());
  return psp;
}

namespace {

// The program segment prefix and the least stack DOS leaves a .COM program.
constexpr uint32_t kComOverhead = 0x100 + 0x100;
// An .EXE's load module goes right after the PSP.
constexpr uint16_t kPspParagraphs = 0x10;

ProgramEntry ComEntry(Machine& machine, uint16_t psp) {
  uint32_t block_bytes = uint32_t(machine.dos().BlockParagraphs(psp)) * 16;
  uint16_t sp = block_bytes >= 0x10000 ? 0xFFFE : uint16_t(block_bytes - 2);
  machine.memory().Write16(Memory::Linear(psp, sp), 0);
  return ProgramEntry{FarPtr{0x100, psp}, FarPtr{sp, psp}};
}

}  // namespace

uint32_t ProgramBytes(const std::vector<uint8_t>& image) {
  if (!IsExeImage(image)) return uint32_t(image.size()) + kComOverhead;
  std::optional<ExeHeader> header = ReadExeHeader(image);
  if (!header) return 0;
  return (uint32_t(kPspParagraphs) + header->ModuleParagraphs() + header->min_paragraphs) * 16;
}

uint16_t PlaceProgram(Machine& machine, uint16_t psp, const std::vector<uint8_t>& image,
                      ProgramEntry* entry) {
  uint32_t needed = ProgramBytes(image);
  if (needed == 0) return dos_error::kInvalidFormat;
  uint32_t block_paragraphs = machine.dos().BlockParagraphs(psp);
  if (block_paragraphs * 16 < needed) return dos_error::kInsufficientMemory;
  std::optional<ExeHeader> header = ReadExeHeader(image);
  uint32_t load_at = Memory::Linear(psp, 0x100);
  uint32_t size = uint32_t(image.size());
  if (!header) {
    machine.memory().WriteBytes(load_at, image.data(), image.size());
    *entry = ComEntry(machine, psp);
  } else {
    uint16_t module = uint16_t(psp + kPspParagraphs);
    PlaceExeModule(machine.memory(), image, *header, module, module);
    size = header->module_bytes;
    uint32_t wanted = uint32_t(kPspParagraphs) + header->ModuleParagraphs() + header->max_paragraphs;
    if (wanted < block_paragraphs) machine.dos().ResizeBlockOf(psp, uint16_t(wanted));
    *entry = ProgramEntry{
        FarPtr{header->start.offset, uint16_t(module + header->start.segment)},
        FarPtr{header->stack.offset, uint16_t(module + header->stack.segment)}};
  }
  // The CPU may still hold translations of code that an earlier program had at these
  // addresses; the new image must run as it is now.
  if (machine.cpu()) machine.cpu()->ForgetCode(load_at, size);
  return 0;
}

uint16_t LoadProgram(Machine& machine, const std::vector<uint8_t>& image,
                     const std::string& command_tail, ProgramEntry* entry) {
  uint16_t psp = machine.dos().CreateProcess(command_tail);
  uint16_t error = PlaceProgram(machine, psp, image, entry);
  if (error == dos_error::kInvalidFormat)
    throw MachineFault("the .EXE header describes more than the program file holds");
  if (error != 0) throw MachineFault("not enough memory to load the program");
  return psp;
}

void RunPlacedProgram(Cpu& cpu, uint16_t psp, const ProgramEntry& entry) {
  Regs regs;
  regs.ds = regs.es = psp;
  cpu.RunProgram(entry.start, entry.stack, regs);
}

void RunComProgram(Machine& machine, Cpu& cpu, uint16_t psp) {
  RunPlacedProgram(cpu, psp, ComEntry(machine, psp));
}

}  // namespace sim
