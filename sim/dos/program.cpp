#include "sim/dos/program.h"

#include "sim/dos/dos.h"
#include "sim/dos/exe_image.h"

namespace sim {
namespace {

// The program segment prefix and the least stack DOS leaves a .COM program.
constexpr uint32_t kComOverhead = psp::kBytes + 0x100;
// An .EXE's load module goes right after the PSP.
constexpr uint16_t kPspParagraphs = 0x10;

}  // namespace

ProgramEntry ComEntry(Dos& dos, uint16_t psp) {
  uint32_t block_bytes = uint32_t(dos.BlockParagraphs(psp)) * 16;
  uint16_t sp = block_bytes >= 0x10000 ? 0xFFFE : uint16_t(block_bytes - 2);
  dos.machine().memory().Write16(Memory::Linear(psp, sp), 0);
  return ProgramEntry{FarPtr{psp::kBytes, psp}, FarPtr{sp, psp}};
}

uint32_t ProgramBytes(const std::vector<uint8_t>& image) {
  if (!IsExeImage(image)) return uint32_t(image.size()) + kComOverhead;
  std::optional<ExeHeader> header = ReadExeHeader(image);
  if (!header) return 0;
  return (uint32_t(kPspParagraphs) + header->ModuleParagraphs() + header->min_paragraphs) * 16;
}

uint16_t PlaceProgram(Dos& dos, uint16_t psp, const std::vector<uint8_t>& image,
                      ProgramEntry* entry) {
  uint32_t needed = ProgramBytes(image);
  if (needed == 0) return dos_error::kInvalidFormat;
  uint32_t block_paragraphs = dos.BlockParagraphs(psp);
  if (block_paragraphs * 16 < needed) return dos_error::kInsufficientMemory;
  Pc& machine = dos.machine();
  std::optional<ExeHeader> header = ReadExeHeader(image);
  uint32_t load_at = Memory::Linear(psp, psp::kBytes);
  uint32_t size = uint32_t(image.size());
  if (!header) {
    machine.memory().WriteBytes(load_at, image.data(), image.size());
    *entry = ComEntry(dos, psp);
  } else {
    uint16_t module = uint16_t(psp + kPspParagraphs);
    PlaceExeModule(machine.memory(), image, *header, module, module);
    size = header->module_bytes;
    uint32_t wanted =
        uint32_t(kPspParagraphs) + header->ModuleParagraphs() + header->max_paragraphs;
    if (wanted < block_paragraphs) dos.ResizeBlockOf(psp, uint16_t(wanted));
    *entry = ProgramEntry{FarPtr{header->start.offset, uint16_t(module + header->start.segment)},
                          FarPtr{header->stack.offset, uint16_t(module + header->stack.segment)}};
  }
  // The CPU may still hold translations of code that an earlier program had at these
  // addresses; the new image must run as it is now.
  if (machine.cpu()) machine.cpu()->ForgetCode(load_at, size);
  return 0;
}

void RunPlacedProgram(Cpu& cpu, uint16_t psp, const ProgramEntry& entry) {
  Regs regs;
  regs.ds = regs.es = psp;
  cpu.RunProgram(entry.start, entry.stack, regs);
}

}  // namespace sim
