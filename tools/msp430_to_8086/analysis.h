// What the emitter needs to know about a function beyond each instruction: its control flow,
// the flags each instruction's successors still read, which kind of instruction set each
// flag, the stack pointer's offset before each instruction, and where the callee-saved
// registers kept in memory live.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "tools/msp430_to_8086/assembly.h"

namespace msp430_to_8086 {

// The MSP430 status flags as a bit set.
using FlagSet = uint8_t;
constexpr FlagSet kC = 1;
constexpr FlagSet kZ = 2;
constexpr FlagSet kN = 4;
constexpr FlagSet kV = 8;
constexpr FlagSet kAllFlags = kC | kZ | kN | kV;

// The kind of instruction that set a flag. The 8086 flags after it differ from the MSP430
// flags in a way fixed by the kind: after kSub the MSP430 carry is the 8086 carry inverted,
// after kLogic and kXor it is not-zero, and so on (see the emitter).
enum class FlagKind : uint8_t {
  kUndefined,  // at the entry and after a call: nothing may read them
  kAdd,        // add, addc, inc, incd
  kSub,        // sub, subc, cmp, dec, decd
  kLogic,      // and, bit, sxt
  kXor,        // xor, inv
  kShift,      // rra
  kRotate,     // rrc
  kCarry,      // clrc, setc (carry only)
  kConflict,   // different kinds reach on different paths
};

// Indexed by C, Z, N, V.
using FlagKinds = std::array<FlagKind, 4>;
FlagKind KindOf(const FlagKinds& kinds, FlagSet flag);

// MSP430 registers as a bit set (bit r for rN).
using RegisterSet = uint16_t;

struct FunctionFacts {
  std::vector<std::vector<size_t>> successors;
  std::vector<FlagSet> live_after;  // flags read later before being set again
  std::vector<FlagKinds> kinds_before;
  // The registers whose upper byte is read later before the register is written whole: a
  // byte operation into a register not in this set need not clear its upper byte.
  std::vector<RegisterSet> high_bytes_live_after;
  // The registers whose value is read later before being written again.
  std::vector<RegisterSet> registers_live_after;
  // The stack pointer before each instruction, as an offset from its value at the entry
  // (where it points at the return address); 0 for unreachable instructions.
  std::vector<int> sp_offset;
  // r4..r8 saved by the function's own prologue: the offset of the word that saved it.
  std::map<int, int> slots;
  size_t prologue_end = 0;  // instructions [0, prologue_end) are the saving pushes
  bool frame = false;       // the function keeps BP as its frame base
  // The indirect branches through one of the file's jump tables, to labels of the function.
  std::set<size_t> table_branches;
};

// Analyses a function. Throws CannotTranslate where the stack offset is not known statically,
// a label is reached by no jump, the function writes the status register, or uses one of
// r4..r8 without saving it first.
FunctionFacts Analyse(const Function& f, const JumpTables& tables);

}  // namespace msp430_to_8086
