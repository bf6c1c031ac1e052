// The memory arena of the DOS model: the chain of memory control blocks from kFirstMcb to the
// top of memory, kept in the machine's memory where programs walk it, and the strategy that
// picks a free block for an allocation.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/pc/pc.h"

namespace sim {

// The arena starts above the vector table, the BIOS data and a nominal DOS kernel.
constexpr uint16_t kFirstMcb = 0x0700;

// A block of the memory arena, as its header paragraph describes it.
struct MemoryBlock {
  uint16_t segment;  // of the block itself, one paragraph after its header
  uint16_t paragraphs;
  uint16_t owner;  // the PSP that owns it, 0 for a free block
  bool operator==(const MemoryBlock& other) const {
    return segment == other.segment && paragraphs == other.paragraphs && owner == other.owner;
  }
};

class MemoryArena {
 public:
  enum Strategy : uint8_t { kFirstFit = 0, kBestFit = 1, kLastFit = 2 };

  explicit MemoryArena(Memory& memory) : memory_(memory) {}

  // Lays the arena out afresh: a first block of `paragraphs` for `owner`, then one free block
  // up to the segment `top`. Returns the first block's segment.
  uint16_t Format(uint16_t owner, uint16_t paragraphs, uint16_t top);

  // A block of `paragraphs` for `owner` by the strategy, or when `paragraphs` is FFFFh the
  // largest free block whole. Returns its segment, 0 when nothing fits.
  uint16_t Allocate(uint16_t paragraphs, uint16_t owner);
  // Frees the block at `segment` and merges the free blocks that touch; false when no block
  // header lies before it.
  bool Free(uint16_t segment);
  // Frees every block of `owner` and merges the free blocks that touch.
  void FreeBlocksOf(uint16_t owner);
  // Gives the block at `segment` `paragraphs`, from itself and the free blocks behind it.
  // Returns 0 or the DOS error: 7 for no block header there, 9 for a free block, 8 when it
  // cannot grow so far, `*room` then the most it could have.
  uint16_t Resize(uint16_t segment, uint16_t paragraphs, uint16_t* room);
  void SetOwner(uint16_t segment, uint16_t owner);
  // Writes the name field of the block's header (bytes 8 to 15): `name` cut to 8 characters,
  // zero bytes after a shorter one.
  void SetName(uint16_t segment, const std::string& name);

  uint16_t BlockParagraphs(uint16_t segment) const { return ReadMcb(uint16_t(segment - 1)).size; }
  uint16_t LargestFree() const;
  // Every block in address order, free ones included.
  std::vector<MemoryBlock> Blocks() const;

  uint8_t strategy() const { return strategy_; }
  // False, the strategy kept, for one the arena does not know.
  bool SetStrategy(uint8_t strategy) {
    if (strategy > kLastFit) return false;
    strategy_ = strategy;
    return true;
  }

 private:
  struct Mcb {
    uint16_t segment;  // of the MCB itself; the block starts one paragraph later
    char kind;         // 'M' or 'Z'
    uint16_t owner;
    uint16_t size;
  };
  Mcb ReadMcb(uint16_t segment) const;
  void WriteMcb(const Mcb& mcb);
  static bool IsHeader(const Mcb& mcb) { return mcb.kind == 'M' || mcb.kind == 'Z'; }

  Memory& memory_;
  uint8_t strategy_ = kFirstFit;
};

}  // namespace sim
