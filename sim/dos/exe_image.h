// The .EXE (MZ) program image: its header, the load module it describes, and the relocations
// that make the module's segment references point where it was loaded.
#pragma once

#include <stdint.h>

#include <optional>
#include <vector>

#include "sim/pc/pc.h"

namespace sim {

struct ExeHeader {
  uint32_t module_offset;   // where the load module starts in the file
  uint32_t module_bytes;    // its length
  uint16_t min_paragraphs;  // the memory it needs beyond the module, and the most it wants
  uint16_t max_paragraphs;
  FarPtr stack;  // SS:SP and CS:IP, their segments relative to the module's start
  FarPtr start;
  std::vector<FarPtr> relocations;  // the words to relocate, relative to the module's start
  // The paragraphs the module takes.
  uint16_t ModuleParagraphs() const { return uint16_t((module_bytes + 15) / 16); }
};

// Whether the image starts with the .EXE signature, in either byte order.
bool IsExeImage(const std::vector<uint8_t>& image);

// The header of an .EXE image; nothing when it is not one or describes more than the file holds.
std::optional<ExeHeader> ReadExeHeader(const std::vector<uint8_t>& image);

// Copies the load module to `segment` and adds `relocation` to each word its table names.
void PlaceExeModule(Memory& memory, const std::vector<uint8_t>& image, const ExeHeader& header,
                    uint16_t segment, uint16_t relocation);

}  // namespace sim
