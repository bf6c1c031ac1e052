// What an 8086 makes of one instruction's bytes: whether the 8086 has the instruction at all,
// how long it is, and what it costs an 8088, the 8086 with an 8-bit bus that the first PCs had.
// The emulated CPU runs every program on a 386 core; this is what lets it behave, and count,
// as the older processor.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace sim {

// One instruction as an 8088 sees it.
struct Instruction8086 {
  // Empty for an 8086 instruction; else what the 8086 lacks, e.g. "operand-size prefix 66h".
  const char* refusal = nullptr;
  uint8_t length = 0;       // prefixes included
  uint16_t execution = 0;   // cycles of the execution unit, 8088 bus waits for words included
  uint16_t data_bytes = 0;  // bytes read or written besides the instruction's own
  // A conditional jump, loop or INTO: `execution` is its time when it goes on to the next
  // instruction, this its time when it jumps; which one is known at the next instruction.
  uint16_t execution_taken = 0;
  bool shifts_by_cl = false;  // a shift by CL: 4 more execution cycles for each count
  // A word the 386 core pushes otherwise than an 8086: FLAGS (PUSHF), whose bits 12-15 an
  // 8086 pushes set, and SP (PUSH SP), which an 8086 pushes as it is after the push.
  enum class Pushed : uint8_t { kNothingToMend, kFlags, kStackPointer };
  Pushed pushed = Pushed::kNothingToMend;
  // One pass of a repeated string instruction, whose bytes are fetched once for all passes.
  // The emulator visits such an instruction once for each pass and, when CX runs out, once
  // more with CX zero: that visit stands for the time the repetition takes to set up.
  bool repeated = false;
  void EndRepetition() {
    execution = 9;
    data_bytes = 0;
    repeated = false;
  }
  Instruction8086 Taken() const {
    Instruction8086 taken = *this;
    taken.execution = execution_taken;
    return taken;
  }
  // The cycles the model gives the instruction: its execution time or the time the 8-bit bus
  // needs for its bytes, 4 cycles each, whichever is longer (the prefetch queue overlaps them).
  uint32_t Cycles() const {
    uint32_t bus = 4u * ((repeated ? 0u : length) + data_bytes);
    return execution > bus ? execution : bus;
  }
};

// The bytes Decode8086 may read: 14 prefixes at most, then the longest 8086 instruction.
constexpr size_t kDecodedBytes8086 = 14 + 6;

// Decodes the instruction at `bytes`, of which kDecodedBytes8086 must be readable. Timings are the
// 8088's published ones: effective-address time included, 4 more cycles for every word the 8-bit
// bus moves, multiplications and divisions at the mean of their range; a conditional transfer as
// not taken (see execution_taken), a shift by CL without its count (see shifts_by_cl), and a
// repeated string instruction for one pass (see repeated).
Instruction8086 Decode8086(const uint8_t* bytes);

// "66 B8 01 00" for `count` bytes.
std::string HexBytes(const uint8_t* bytes, size_t count);

}  // namespace sim
