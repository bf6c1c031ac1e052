#include "sim/dos/exe_image.h"

namespace sim {
namespace {

// The header's fields, as offsets of little-endian words.
constexpr size_t kLastPageBytes = 0x02, kPages = 0x04, kRelocationCount = 0x06,
                 kHeaderParagraphs = 0x08, kMinExtra = 0x0A, kMaxExtra = 0x0C, kStackSegment = 0x0E,
                 kStackPointer = 0x10, kStartOffset = 0x14, kStartSegment = 0x16,
                 kRelocationTable = 0x18;
constexpr size_t kHeaderBytes = 0x1C;
constexpr uint32_t kPageBytes = 512;

uint16_t Word(const std::vector<uint8_t>& image, size_t at) {
  return uint16_t(image[at] | image[at + 1] << 8);
}

}  // namespace

bool IsExeImage(const std::vector<uint8_t>& image) {
  return image.size() >= 2 &&
         ((image[0] == 'M' && image[1] == 'Z') || (image[0] == 'Z' && image[1] == 'M'));
}

std::optional<ExeHeader> ReadExeHeader(const std::vector<uint8_t>& image) {
  if (!IsExeImage(image) || image.size() < kHeaderBytes) return std::nullopt;
  uint32_t last = Word(image, kLastPageBytes), pages = Word(image, kPages);
  // The file's length as the header gives it: whole pages, the last one with `last` bytes.
  uint32_t file_bytes = pages * kPageBytes - (last == 0 || pages == 0 ? 0 : kPageBytes - last);
  uint32_t header_bytes = uint32_t(Word(image, kHeaderParagraphs)) * 16;
  uint32_t count = Word(image, kRelocationCount), table = Word(image, kRelocationTable);
  if (header_bytes > file_bytes || file_bytes > image.size() ||
      (count != 0 && table + 4 * count > header_bytes))
    return std::nullopt;
  ExeHeader header{header_bytes,
                   file_bytes - header_bytes,
                   Word(image, kMinExtra),
                   Word(image, kMaxExtra),
                   FarPtr{Word(image, kStackPointer), Word(image, kStackSegment)},
                   FarPtr{Word(image, kStartOffset), Word(image, kStartSegment)},
                   {}};
  for (uint32_t i = 0; i < count; ++i)
    header.relocations.push_back(
        FarPtr{Word(image, table + 4 * i), Word(image, table + 4 * i + 2)});
  return header;
}

void PlaceExeModule(Memory& memory, const std::vector<uint8_t>& image, const ExeHeader& header,
                    uint16_t segment, uint16_t relocation) {
  memory.WriteBytes(Memory::Linear(segment, 0), image.data() + header.module_offset,
                    header.module_bytes);
  for (const FarPtr& place : header.relocations) {
    uint32_t at = Memory::Linear(uint16_t(segment + place.segment), place.offset);
    memory.Write16(at, uint16_t(memory.Read16(at) + relocation));
  }
}

}  // namespace sim
