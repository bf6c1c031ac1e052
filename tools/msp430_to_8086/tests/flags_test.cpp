// The MSP430 flags as the translated code's jumps, carry chains and status-register reads
// see them, against the flags computed here from the MSP430's definition of each instruction.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/msp430_to_8086/tests/snippet_runner.h"

namespace msp430_to_8086::testing {
namespace {

struct Flags {
  bool c, z, n, v;
};

// The MSP430's flags of one instruction with source s and destination d, at 8 or 16 bits.
struct Model {
  const char* op;
  bool byte;
  Flags (*flags)(uint32_t s, uint32_t d, int bits);
  std::optional<int> immediate = std::nullopt;  // the source, for `op #immediate, r12`
};

uint32_t Mask(int bits) { return (1u << bits) - 1; }
bool Sign(uint32_t x, int bits) { return (x >> (bits - 1)) & 1; }

Flags Sum(uint32_t s, uint32_t d, int bits, uint32_t carry_in) {
  s &= Mask(bits);
  d &= Mask(bits);
  const uint32_t r = s + d + carry_in;
  const uint32_t m = r & Mask(bits);
  return {r > Mask(bits), m == 0, Sign(m, bits),
          Sign(s, bits) == Sign(d, bits) && Sign(m, bits) != Sign(d, bits)};
}
Flags Add(uint32_t s, uint32_t d, int bits) { return Sum(s, d, bits, 0); }
// d - s is d + not(s) + 1 on the MSP430: the carry is set when nothing is borrowed.
Flags Sub(uint32_t s, uint32_t d, int bits) { return Sum(~s, d, bits, 1); }
Flags And(uint32_t s, uint32_t d, int bits) {
  const uint32_t m = s & d & Mask(bits);
  return {m != 0, m == 0, Sign(m, bits), false};
}
Flags Xor(uint32_t s, uint32_t d, int bits) {
  const uint32_t m = (s ^ d) & Mask(bits);
  return {m != 0, m == 0, Sign(m, bits), Sign(s, bits) && Sign(d, bits)};
}
// One-operand instructions on d.
Flags Tst(uint32_t, uint32_t d, int bits) { return Sub(0, d, bits); }
Flags Inc(uint32_t, uint32_t d, int bits) { return Add(1, d, bits); }
Flags Incd(uint32_t, uint32_t d, int bits) { return Add(2, d, bits); }
Flags Dec(uint32_t, uint32_t d, int bits) { return Sub(1, d, bits); }
Flags Decd(uint32_t, uint32_t d, int bits) { return Sub(2, d, bits); }
Flags Rra(uint32_t, uint32_t d, int bits) {
  d &= Mask(bits);
  const uint32_t m = (d >> 1) | (d & (1u << (bits - 1)));
  return {(d & 1) != 0, m == 0, Sign(m, bits), false};
}
Flags Sxt(uint32_t, uint32_t d, int) {
  const uint32_t m = (d & 0x80) ? (d | 0xFF00) & 0xFFFF : d & 0xFF;
  return {m != 0, m == 0, Sign(m, 16), false};
}
Flags Inv(uint32_t, uint32_t d, int bits) { return Xor(Mask(bits), d, bits); }

struct Jump {
  const char* op;
  bool (*taken)(const Flags&);
  bool signed_jump;
  bool carry_jump;
};

// Which jumps follow the instruction: the flags they leave unread may be changed by the
// translation (inc for add #1 where the carry is not read, for instance).
enum class Readers { kAll, kNoSigned, kNoCarry, kNoCarryNorSigned };

bool Reads(Readers readers, const Jump& j) {
  const bool no_signed = readers == Readers::kNoSigned || readers == Readers::kNoCarryNorSigned;
  const bool no_carry = readers == Readers::kNoCarry || readers == Readers::kNoCarryNorSigned;
  return !(j.signed_jump && no_signed) && !(j.carry_jump && no_carry);
}

const std::vector<Jump>& Jumps() {
  static const std::vector<Jump> jumps = {
      {"jeq", [](const Flags& f) { return f.z; }, false, false},
      {"jz", [](const Flags& f) { return f.z; }, false, false},
      {"jne", [](const Flags& f) { return !f.z; }, false, false},
      {"jnz", [](const Flags& f) { return !f.z; }, false, false},
      {"jc", [](const Flags& f) { return f.c; }, false, true},
      {"jhs", [](const Flags& f) { return f.c; }, false, true},
      {"jnc", [](const Flags& f) { return !f.c; }, false, true},
      {"jlo", [](const Flags& f) { return !f.c; }, false, true},
      {"jn", [](const Flags& f) { return f.n; }, false, false},
      {"jge", [](const Flags& f) { return f.n == f.v; }, true, false},
      {"jl", [](const Flags& f) { return f.n != f.v; }, true, false},
  };
  return jumps;
}

// Words at the edges of the signed and unsigned ranges, with upper bytes that a byte
// instruction must ignore.
const std::vector<uint16_t> kValues = {0x0000, 0x0001, 0x7FFF, 0x8000, 0xFFFF,
                                       0x0080, 0x017F, 0x80FF, 0x7F00};

// `op r13, r12` (or `op r12` for one operand), then every jump of the table in turn: bit k of
// r14 is set when jump k is not taken. The bis between the jumps must keep the flags, as on
// the MSP430.
std::string JumpTable(const Model& m, bool one_operand, Readers readers) {
  const std::string operands = m.immediate   ? "#" + std::to_string(*m.immediate) + ", r12"
                               : one_operand ? "r12"
                                             : "r13, r12";
  std::string body =
      "\tclr\tr14\n\t" + std::string(m.op) + (m.byte ? ".b" : "") + "\t" + operands + "\n";
  for (size_t k = 0; k < Jumps().size(); ++k) {
    if (!Reads(readers, Jumps()[k])) continue;
    const std::string label = ".Lj" + std::to_string(k);
    body += "\t" + std::string(Jumps()[k].op) + "\t" + label + "\n\tbis\t#" +
            std::to_string(1u << k) + ", r14\n" + label + ":\n";
  }
  return MspFunction("test", body + "\tret");
}

void CheckJumps(const Model& m, bool one_operand, Readers readers) {
  SCOPED_TRACE(m.op + std::string(m.byte ? ".b " : " ") + std::to_string(m.immediate.value_or(0)) +
               " readers " + std::to_string(static_cast<int>(readers)));
  Snippet snippet(JumpTable(m, one_operand, readers));
  const int bits = m.byte ? 8 : 16;
  for (uint16_t d : kValues) {
    for (uint16_t s : one_operand ? std::vector<uint16_t>{0} : kValues) {
      const Flags f = m.flags(m.immediate ? static_cast<uint32_t>(*m.immediate) : s, d, bits);
      uint16_t expected = 0;
      for (size_t k = 0; k < Jumps().size(); ++k) {
        if (Reads(readers, Jumps()[k]) && !Jumps()[k].taken(f)) expected |= 1u << k;
      }
      MspRegisters out = snippet.Call({{12, d}, {13, s}});
      EXPECT_EQ(out[14], expected) << std::hex << "d=" << d << " s=" << s;
    }
  }
}

TEST(JumpsAfterFlagSetters, TwoOperandInstructions) {
  for (const Model& m :
       {Model{"cmp", false, Sub}, Model{"sub", false, Sub}, Model{"add", false, Add},
        Model{"and", false, And}, Model{"bit", false, And}, Model{"cmp", true, Sub},
        Model{"sub", true, Sub}, Model{"add", true, Add}, Model{"bit", true, And}}) {
    CheckJumps(m, false, Readers::kAll);
  }
}

TEST(JumpsAfterFlagSetters, XorGivesNoSignedJumps) {
  CheckJumps(Model{"xor", false, Xor}, false, Readers::kNoSigned);
  CheckJumps(Model{"xor", true, Xor}, false, Readers::kNoSigned);
}

// Steps of 1 and 2 of either sign become inc and dec where the carry is not read, twice only
// where the overflow is not read either.
TEST(JumpsAfterFlagSetters, StepsOfOneAndTwo) {
  for (const Model& m :
       {Model{"inc", false, Inc}, Model{"incd", false, Incd}, Model{"dec", false, Dec},
        Model{"decd", false, Decd}, Model{"add", false, Add, 1}, Model{"add", false, Add, -1},
        Model{"sub", false, Sub, 1}, Model{"sub", false, Sub, -1}, Model{"add", false, Add, 2},
        Model{"sub", false, Sub, 2}, Model{"add", false, Add, -2}}) {
    for (Readers readers : {Readers::kAll, Readers::kNoCarry, Readers::kNoCarryNorSigned}) {
      CheckJumps(m, true, readers);
    }
  }
}

TEST(JumpsAfterFlagSetters, OneOperandInstructions) {
  for (const Model& m :
       {Model{"tst", false, Tst}, Model{"tst", true, Tst}, Model{"inc", false, Inc},
        Model{"inc", true, Inc}, Model{"rra", false, Rra}, Model{"rra", true, Rra},
        Model{"sxt", false, Sxt}}) {
    CheckJumps(m, true, Readers::kAll);
  }
  CheckJumps(Model{"inv", false, Inv}, true, Readers::kNoSigned);
}

// Carry chains of 32-bit arithmetic: r13:r12 op r15:r14 into r13:r12.
struct Chain {
  const char* body;
  uint32_t (*result)(uint32_t a, uint32_t b);
};

TEST(CarryChains, ThirtyTwoBitArithmetic) {
  const std::vector<Chain> chains = {
      {"\tadd\tr14, r12\n\taddc\tr15, r13", [](uint32_t a, uint32_t b) { return a + b; }},
      {"\tsub\tr14, r12\n\tsubc\tr15, r13", [](uint32_t a, uint32_t b) { return a - b; }},
      // The carry of a subtraction into an addition and the other way round.
      {"\tsub\tr14, r12\n\taddc\t#0, r13",
       [](uint32_t a, uint32_t b) {
         const uint32_t lo = (a - b) & 0xFFFF;
         const uint32_t hi = ((a >> 16) + ((a & 0xFFFF) >= (b & 0xFFFF) ? 1 : 0)) & 0xFFFF;
         return hi << 16 | lo;
       }},
      {"\tadd\tr14, r12\n\tsubc\t#0, r13",
       [](uint32_t a, uint32_t b) {
         const uint32_t sum = (a & 0xFFFF) + (b & 0xFFFF);
         const uint32_t hi = ((a >> 16) - (sum > 0xFFFF ? 0 : 1)) & 0xFFFF;
         return hi << 16 | (sum & 0xFFFF);
       }},
      // rla/rlc: a 32-bit shift left; clrc/rrc and rra/rrc: logical and arithmetic right.
      {"\trla\tr12\n\trlc\tr13", [](uint32_t a, uint32_t) { return a << 1; }},
      {"\tclrc\n\trrc\tr13\n\trrc\tr12", [](uint32_t a, uint32_t) { return a >> 1; }},
      {"\trra\tr13\n\trrc\tr12",
       [](uint32_t a, uint32_t) { return static_cast<uint32_t>(static_cast<int32_t>(a) >> 1); }},
      // setc/clrc feed subc and addc directly.
      {"\tsetc\n\tsubc\tr14, r12\n\tsubc\tr15, r13", [](uint32_t a, uint32_t b) { return a - b; }},
      {"\tclrc\n\tsubc\tr14, r12\n\tsubc\tr15, r13",
       [](uint32_t a, uint32_t b) { return a - b - 1; }},
      {"\tsetc\n\taddc\tr14, r12\n\taddc\tr15, r13",
       [](uint32_t a, uint32_t b) { return a + b + 1; }},
      // A compare's carry rotated into the top bit: not-borrow of r12 - r14.
      {"\tcmp\tr14, r12\n\trrc\tr13",
       [](uint32_t a, uint32_t b) {
         const uint32_t c = (a & 0xFFFF) >= (b & 0xFFFF) ? 0x8000 : 0;
         return (c | ((a >> 16) >> 1)) << 16 | (a & 0xFFFF);
       }},
  };
  const std::vector<uint32_t> values = {0,          1,          0xFFFF,     0x10000,   0x1FFFF,
                                        0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12348765};
  for (const Chain& chain : chains) {
    SCOPED_TRACE(chain.body);
    Snippet snippet(MspFunction("test", std::string(chain.body) + "\n\tret"));
    for (uint32_t a : values) {
      for (uint32_t b : values) {
        MspRegisters out = snippet.Call({{12, static_cast<uint16_t>(a)},
                                         {13, static_cast<uint16_t>(a >> 16)},
                                         {14, static_cast<uint16_t>(b)},
                                         {15, static_cast<uint16_t>(b >> 16)}});
        const uint32_t got = static_cast<uint32_t>(out[13]) << 16 | out[12];
        EXPECT_EQ(got, chain.result(a, b)) << std::hex << "a=" << a << " b=" << b;
      }
    }
  }
}

// clang reads the status register to turn a condition into 0 or 1: bit 0 is C, bit 1 is Z.
TEST(StatusRegisterReads, CarryAndZeroOfEachKind) {
  for (const Model& m :
       {Model{"cmp", false, Sub}, Model{"add", false, Add}, Model{"bit", false, And},
        Model{"xor", false, Xor}, Model{"cmp", true, Sub}}) {
    SCOPED_TRACE(m.op);
    Snippet snippet(MspFunction("test", "\t" + std::string(m.op) + (m.byte ? ".b" : "") +
                                            "\tr13, r12\n\tmov\tr2, r14\n\tret"));
    for (uint16_t d : kValues) {
      for (uint16_t s : kValues) {
        const Flags f = m.flags(s, d, m.byte ? 8 : 16);
        MspRegisters out = snippet.Call({{12, d}, {13, s}});
        EXPECT_EQ(out[14] & 3, (f.c ? 1 : 0) | (f.z ? 2 : 0))
            << std::hex << "d=" << d << " s=" << s;
      }
    }
  }
}

// The same where a jump reads the flags after the status register was read: both must hold.
TEST(StatusRegisterReads, FlagsKeptWhereReadLater) {
  for (const Model& m :
       {Model{"cmp", false, Sub}, Model{"add", false, Add}, Model{"bit", false, And}}) {
    SCOPED_TRACE(m.op);
    Snippet snippet(
        MspFunction("test", "\t" + std::string(m.op) +
                                "\tr13, r12\n\tmov\tr2, r14\n\tjlo\t.Lno_carry\n\tbis\t#16, r14\n"
                                ".Lno_carry:\n\tret"));
    for (uint16_t d : kValues) {
      for (uint16_t s : kValues) {
        const Flags f = m.flags(s, d, 16);
        const MspRegisters out = snippet.Call({{12, d}, {13, s}});
        EXPECT_EQ(out.at(14) & 0x13, (f.c ? 0x11 : 0) | (f.z ? 2 : 0))
            << std::hex << "d=" << d << " s=" << s;
      }
    }
  }
}

TEST(StatusRegisterReads, ShiftedAndClearedAsClangDoes) {
  // x == 0 as `tst; mov r2; rra; and #1`, and r9 & ~(r12 < r13) as `cmp; bic r2`.
  Snippet zero(
      MspFunction("test", "\ttst\tr12\n\tmov\tr2, r12\n\trra\tr12\n\tand\t#1, r12\n\tret"));
  for (uint16_t v : kValues) EXPECT_EQ(zero.Call({{12, v}})[12], v == 0 ? 1 : 0) << v;
  // The same into r11, a register kept in memory.
  Snippet clear(MspFunction(
      "test",
      "\tcmp\tr13, r12\n\tbic\tr2, r9\n\tmov\t#1, r11\n\tcmp\tr13, r12\n\tbic\tr2, r11\n\tret"));
  for (uint16_t d : kValues) {
    for (uint16_t s : kValues) {
      MspRegisters out = clear.Call({{12, d}, {13, s}, {9, 0xFFFF}});
      EXPECT_EQ(out[9] & 1, d >= s ? 0 : 1) << std::hex << d << " " << s;
      EXPECT_EQ(out[11], d >= s ? 0 : 1) << std::hex << d << " " << s;
    }
  }
}

}  // namespace
}  // namespace msp430_to_8086::testing
