#include "sim/dos/memory_arena.h"

#include <algorithm>
#include <optional>

#include "sim/dos/dos.h"

namespace sim {
namespace {

// The name field of a block's header.
constexpr uint32_t kNameField = 8, kNameBytes = 8;

}  // namespace

MemoryArena::Mcb MemoryArena::ReadMcb(uint16_t segment) const {
  uint32_t at = Memory::Linear(segment, 0);
  return Mcb{segment, char(memory_.Read8(at)), memory_.Read16(at + 1), memory_.Read16(at + 3)};
}

void MemoryArena::WriteMcb(const Mcb& mcb) {
  uint32_t at = Memory::Linear(mcb.segment, 0);
  memory_.Write8(at, uint8_t(mcb.kind));
  memory_.Write16(at + 1, mcb.owner);
  memory_.Write16(at + 3, mcb.size);
}

uint16_t MemoryArena::Format(uint16_t owner, uint16_t paragraphs, uint16_t top) {
  WriteMcb(Mcb{kFirstMcb, 'M', owner, paragraphs});
  uint16_t free_mcb = uint16_t(kFirstMcb + 1 + paragraphs);
  WriteMcb(Mcb{free_mcb, 'Z', 0, uint16_t(top - free_mcb - 1)});
  return uint16_t(kFirstMcb + 1);
}

uint16_t MemoryArena::LargestFree() const {
  uint16_t largest = 0;
  for (uint16_t segment = kFirstMcb;;) {
    Mcb mcb = ReadMcb(segment);
    if (mcb.owner == 0) largest = std::max(largest, mcb.size);
    if (mcb.kind == 'Z') return largest;
    segment = uint16_t(segment + 1 + mcb.size);
  }
}

// The strategy picks the free block: the first that fits, the smallest that fits, or the last
// that fits, whose top part the new block then takes.
uint16_t MemoryArena::Allocate(uint16_t paragraphs, uint16_t owner) {
  bool largest = paragraphs == 0xFFFF;
  if (largest) paragraphs = LargestFree();
  if (largest && paragraphs == 0) return 0;
  std::optional<Mcb> chosen;
  for (uint16_t segment = kFirstMcb;;) {
    Mcb mcb = ReadMcb(segment);
    bool fits = mcb.owner == 0 && mcb.size >= paragraphs;
    if (fits &&
        (!chosen || strategy_ == kLastFit || (strategy_ == kBestFit && mcb.size < chosen->size)))
      chosen = mcb;
    if (chosen && strategy_ == kFirstFit) break;
    if (mcb.kind == 'Z') break;
    segment = uint16_t(segment + 1 + mcb.size);
  }
  if (!chosen) return 0;
  Mcb mcb = *chosen;
  if (paragraphs == mcb.size) {
    WriteMcb(Mcb{mcb.segment, mcb.kind, owner, paragraphs});
    return uint16_t(mcb.segment + 1);
  }
  uint16_t rest = uint16_t(mcb.size - paragraphs - 1);
  if (strategy_ == kLastFit) {
    WriteMcb(Mcb{mcb.segment, 'M', 0, rest});
    uint16_t block = uint16_t(mcb.segment + 1 + rest);
    WriteMcb(Mcb{block, mcb.kind, owner, paragraphs});
    return uint16_t(block + 1);
  }
  WriteMcb(Mcb{uint16_t(mcb.segment + 1 + paragraphs), mcb.kind, 0, rest});
  WriteMcb(Mcb{mcb.segment, 'M', owner, paragraphs});
  return uint16_t(mcb.segment + 1);
}

bool MemoryArena::Free(uint16_t segment) {
  Mcb mcb = ReadMcb(uint16_t(segment - 1));
  if (!IsHeader(mcb)) return false;
  mcb.owner = 0;
  WriteMcb(mcb);
  FreeBlocksOf(0);  // frees nothing more, merges what touches
  return true;
}

// Free blocks that touch are merged into one, so that what a process gives back is one block
// again for the next program to be loaded into.
void MemoryArena::FreeBlocksOf(uint16_t owner) {
  for (uint16_t segment = kFirstMcb;;) {
    Mcb mcb = ReadMcb(segment);
    if (mcb.owner == owner) mcb.owner = 0;
    while (mcb.owner == 0 && mcb.kind == 'M') {
      Mcb next = ReadMcb(uint16_t(segment + 1 + mcb.size));
      if (next.owner != 0 && next.owner != owner) break;
      mcb.size = uint16_t(mcb.size + 1 + next.size);
      mcb.kind = next.kind;
    }
    WriteMcb(mcb);
    if (mcb.kind == 'Z') return;
    segment = uint16_t(segment + 1 + mcb.size);
  }
}

uint16_t MemoryArena::Resize(uint16_t segment, uint16_t paragraphs, uint16_t* room_out) {
  uint16_t header = uint16_t(segment - 1);
  Mcb mcb = ReadMcb(header);
  if (!IsHeader(mcb)) return dos_error::kArenaTrashed;
  if (mcb.owner == 0) return dos_error::kInvalidBlock;
  // The room the block can have: itself and the free blocks right behind it.
  uint32_t room = mcb.size;
  Mcb last = mcb;
  while (last.kind == 'M') {
    Mcb next = ReadMcb(uint16_t(last.segment + 1 + last.size));
    if (next.owner != 0) break;
    room += 1u + next.size;
    last = next;
  }
  if (paragraphs > room) {
    *room_out = uint16_t(room);
    return dos_error::kInsufficientMemory;
  }
  uint16_t end = uint16_t(header + 1 + room);  // where the merged run ends
  mcb.size = paragraphs;
  if (paragraphs < room) {
    WriteMcb(Mcb{uint16_t(header + 1 + paragraphs), last.kind, 0,
                 uint16_t(end - header - paragraphs - 2)});
    mcb.kind = 'M';
  } else {
    mcb.kind = last.kind;
  }
  WriteMcb(mcb);
  return 0;
}

void MemoryArena::SetOwner(uint16_t segment, uint16_t owner) {
  Mcb mcb = ReadMcb(uint16_t(segment - 1));
  mcb.owner = owner;
  WriteMcb(mcb);
}

void MemoryArena::SetName(uint16_t segment, const std::string& name) {
  uint32_t field = Memory::Linear(uint16_t(segment - 1), kNameField);
  for (uint32_t i = 0; i < kNameBytes; ++i)
    memory_.Write8(field + i, i < name.size() ? uint8_t(name[i]) : 0);
}

std::vector<MemoryBlock> MemoryArena::Blocks() const {
  std::vector<MemoryBlock> blocks;
  for (uint16_t segment = kFirstMcb;;) {
    Mcb mcb = ReadMcb(segment);
    blocks.push_back(MemoryBlock{uint16_t(segment + 1), mcb.size, mcb.owner});
    if (mcb.kind != 'M') return blocks;
    segment = uint16_t(segment + 1 + mcb.size);
  }
}

}  // namespace sim
