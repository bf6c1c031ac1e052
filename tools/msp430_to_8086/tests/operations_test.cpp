// Each instruction form and addressing mode the translator accepts, run on the 8086 with
// results written here from the MSP430's definition of the instruction.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/msp430_to_8086/tests/snippet_runner.h"

namespace msp430_to_8086::testing {
namespace {

// The search resumes after the inserted text, so a replacement that contains FROM is not replaced
// again and the loop ends. FROM must not be empty, since an empty string is found at every
// position. The match is case-sensitive: with "R" and "r12", "add.b\t&src, R" becomes
// "add.b\t&src, r12", and the small r of src stays.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A byte instruction on register R, which holds A5C3h before it; the word R holds after it,
// and the word at dst (6610h before) where the instruction writes there.
struct ByteCase {
  // R stands for the register under test. The first instruction has no leading tab because the
  // test supplies it; a further instruction brings its own "\n\t".
  const char* body;
  // The whole 16-bit register, so a case also shows what became of the upper byte A5h.
  uint16_t result;
  // Left empty where the instruction does not write to dst; the test then does not look at that
  // word.
  std::optional<uint16_t> dst = std::nullopt;
};

// A byte result in a register clears the upper byte: C3h + 45h = 108h gives 0008h, with the carry
// dropped. swpb and sxt work on the word instead, so A5h moves down or is overwritten by the sign
// of C3h. The two stores leave the register at A5C3h and change just the low byte of dst: 10h +
// C3h = D3h turns 6610h into 66D3h.
const std::vector<ByteCase> kByteCases = {
    {"mov.b\t#0x1F7, R", 0x00F7},
    {"mov.b\t&src, R", 0x009E},
    {"mov.b\t&src+1, R", 0x0077},
    {"add.b\t#0x45, R", 0x0008},
    {"add.b\t&src, R", 0x0061},
    {"sub.b\t#0xC4, R", 0x00FF},
    {"and.b\t#0x0F, R", 0x0003},
    {"bis.b\t#0x0C, R", 0x00CF},
    {"bic.b\t#0x03, R", 0x00C0},
    {"bic.b\t&src, R", 0x0041},
    {"xor.b\t#0xFF, R", 0x003C},
    {"inc.b\tR", 0x00C4},
    {"dec.b\tR", 0x00C2},
    {"inv.b\tR", 0x003C},
    {"rra.b\tR", 0x00E1},
    {"clrc\n\trrc.b\tR", 0x0061},
    {"setc\n\trrc.b\tR", 0x00E1},
    {"rla.b\tR", 0x0086},
    {"clr.b\tR", 0x0000},
    {"swpb\tR", 0xC3A5},
    {"sxt\tR", 0xFFC3},
    {"mov.b\tR, &dst", 0xA5C3, 0x66C3},
    {"add.b\tR, &dst", 0xA5C3, 0x66D3},
};

// Every register the translated code keeps values in: AX, DX, CX, SI, DI, the memory words
// of r11 and r15, and the frame slots of r4..r8.
const std::vector<int> kRegisters = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The same range as IsCalleeSaved in registers.h. It decides which registers get a push, and r4 to
// r8 depend on it: they live in the stack word their own push made, and a function that uses one
// without saving it is refused.
bool CalleeSaved(int r) { return r >= 4 && r <= 10; }

// BODY between the saving push and the restoring pop of each callee-saved register in REGS,
// with R's value moved to r12 at the end.
std::string SavingFunction(const std::string& name, const std::vector<int>& regs, int result,
                           const std::string& body) {
  // Pushes are appended and pops are put in front, so the pops come out in reverse order. For {4,
  // 9} the text is push r4, push r9, body, pop r9, pop r4; any other order would give the caller
  // back swapped registers.
  std::string pushes, pops;
  for (int r : regs) {
    // Caller-saved registers may be changed freely, so they get neither push nor pop.
    if (!CalleeSaved(r)) continue;
    pushes += "\tpush\tr" + std::to_string(r) + "\n";
    pops = "\tpop\tr" + std::to_string(r) + "\n" + pops;
  }
  // The result has to reach r12 before the pops, because a pop of a callee-saved result register
  // overwrites it with the caller's value.
  const std::string move = result == 12 ? "" : "\tmov\tr" + std::to_string(result) + ", r12\n";
  return MspFunction(name, pushes + body + "\n" + move + pops + "\tret");
}

// The bytes of src differ, so a read of src+1 (77h) cannot pass for one of src (9Eh). Two bytes
// precede dst, and the alignment keeps it at an even address, as an MSP430 word needs.
constexpr const char* kByteData =
    "\t.data\nsrc:\t.byte\t0x9E, 0x77\n\t.p2align\t1\ndst:\t.short\t0x6610\n";

// For one register, the cases become functions case0, case1 and so on in a single source, which is
// translated once and then called by name. The register number is part of the code, so another
// register needs another snippet.
TEST(ByteOperations, InEveryRegister) {
  for (int r : kRegisters) {
    const std::string reg = "r" + std::to_string(r);
    SCOPED_TRACE(reg);
    std::string source = kByteData;
    for (size_t k = 0; k < kByteCases.size(); ++k) {
      // The word A5C3h is loaded after the saving push, so for r4 to r8 it goes into the frame
      // slot and not into a register the caller owns.
      source += SavingFunction(
          "case" + std::to_string(k), {r}, r,
          "\tmov\t#0xA5C3, " + reg + "\n\t" + Replaced(kByteCases[k].body, "R", reg));
    }
    Snippet snippet(source);
    for (size_t k = 0; k < kByteCases.size(); ++k) {
      SCOPED_TRACE(kByteCases[k].body);
      // Calls share the data of the snippet, and a store case would otherwise leave its result in
      // dst for the next one.
      snippet.SetWord("dst", 0x6610);
      // Whatever register the case worked on, SavingFunction has moved its value to r12.
      EXPECT_EQ(snippet.Call({}, {}, "case" + std::to_string(k))[12], kByteCases[k].result);
      if (kByteCases[k].dst) {
        EXPECT_EQ(snippet.Word("dst"), *kByteCases[k].dst);
      }
    }
  }
}

// add.b and mov.b between two registers of every kind: 1281h into 34F0h.
TEST(ByteOperations, BetweenRegistersOfEveryKind) {
  // One or two of each home a register can have: AX and DX, which have byte halves, SI and DI,
  // which have none, the memory words of r15 and r11, and the frame slots of r7 and r4. The
  // ordered pairs of different registers are 8 * 7 = 56, with three functions for each.
  const std::vector<int> kinds = {12, 13, 10, 9, 15, 11, 7, 4};
  std::string source;
  std::vector<std::pair<std::string, uint16_t>> cases;
  for (int from : kinds) {
    for (int to : kinds) {
      // With equal registers the second mov would overwrite the source value, and the expected
      // results would not hold.
      if (from == to) continue;
      // The source is loaded first and the destination second, so loading the destination must not
      // disturb the source either, for example when both are frame slots.
      const std::string set = "\tmov\t#0x1281, r" + std::to_string(from) + "\n\tmov\t#0x34F0, r" +
                              std::to_string(to) + "\n\t";
      const std::string pair = "r" + std::to_string(from) + ", r" + std::to_string(to);
      const std::string name = "from" + std::to_string(from) + "to" + std::to_string(to);
      source += SavingFunction("add_" + name, {from, to}, to, set + "add.b\t" + pair);
      source += SavingFunction("mov_" + name, {from, to}, to, set + "mov.b\t" + pair);
      source += SavingFunction("bic_" + name, {from, to}, to, set + "bic.b\t" + pair);
      // From the low bytes 81h and F0h: the sum is 171h, kept as 71h; mov gives 81h; bic gives F0h
      // & ~81h = 70h. The upper bytes 12h and 34h must both be gone from the result.
      cases.push_back({"add_" + name, 0x0071});
      cases.push_back({"mov_" + name, 0x0081});
      cases.push_back({"bic_" + name, 0x0070});
    }
  }
  Snippet snippet(source);
  // The name is printed with a failure, and it tells both the operation and the register pair,
  // such as add_from10to4.
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(snippet.Call({}, {}, name)[12], expected) << name;
}

// Word and byte instructions through every addressing mode, memory to memory included.
struct ModeCase {
  // Serves as the function's label in the assembly as well as the trace text, so it must be unique
  // and a valid symbol.
  const char* name;
  const char* body;
  // Left empty where r12 ends up with an address or a value of no interest; it is then not
  // compared.
  std::optional<uint16_t> r12;
  // Pairs of a data symbol and its word after the call. Words that are not listed are not
  // compared.
  std::vector<std::pair<const char*, uint16_t>> words;  // expected afterwards
};

// The labels a and b name whole arrays for the code under test, while a0 to b3 name the single
// words for the test to set and read. Thus 2(r13) with r13 = a reaches a1.
constexpr const char* kModeData = R"(	.data
	.p2align	1
a:
a0:	.short	0x1122
a1:	.short	0x3344
a2:	.short	0x5566
a3:	.short	0x7788
b:
b0:	.short	0x0102
b1:	.short	0x0304
b2:	.short	0x0506
b3:	.short	0x0708
)";

// The 8086 mov has no memory-to-memory form, so such a case needs a register to carry the value.
// Some cases keep a value in r12, which is AX, and check that it survives; the ax_free ones
// overwrite r12 later, so AX may be used. Post-increment cases subtract #a from the pointer and
// add the remainder to the result, which checks the step without knowing the address: 1122h +
// 3344h + 4 = 446Ah.
const std::vector<ModeCase> kModeCases = {
    {"indexed_dx", "mov\t#a, r13\n\tmov\t2(r13), r12", 0x3344, {}},
    {"indexed_si", "push\tr10\n\tmov\t#a, r10\n\tmov\t4(r10), r12\n\tpop\tr10", 0x5566, {}},
    {"indexed_r11", "mov\t#a, r11\n\tmov\t2(r11), r12", 0x3344, {}},
    {"indexed_r15", "mov\t#a+6, r15\n\tmov\t@r15, r12", 0x7788, {}},
    {"indexed_slot", "push\tr8\n\tmov\t#a, r8\n\tmov\t4(r8), r12\n\tpop\tr8", 0x5566, {}},
    {"indirect", "mov\t#a, r13\n\tmov\t@r13, r12", 0x1122, {}},
    // 1122h + 3344h, and the pointer moved on by 4
    {"post_increment_dx",
     "mov\t#a, r13\n\tmov\t@r13+, r12\n\tadd\t@r13+, r12\n\tsub\t#a, r13\n\tadd\tr13, r12",
     0x446A,
     {}},
    // 1122h, then the byte 44h swapped up, and the pointer moved on by 3
    {"post_increment_si",
     "push\tr10\n\tmov\t#a, r10\n\tmov\t@r10+, r12\n\tmov.b\t@r10+, r13\n\tsub\t#a, "
     "r10\n\tswpb\tr13\n"
     "\tadd\tr10, r13\n\tadd\tr13, r12\n\tpop\tr10",
     0x5525,
     {}},
    // 1122h - 3344h, plus the 4 the pointer moved
    {"post_increment_r11",
     "mov\t#a, r11\n\tmov\t@r11+, r12\n\tsub\t@r11+, r12\n\tsub\t#a, r11\n\tadd\tr11, r12",
     0xDDE2,
     {}},
    {"post_increment_slot",
     "push\tr8\n\tmov\t#a, r8\n\tmov\t@r8+, r12\n\tmov\tr8, r13\n\tsub\t#a, r13\n\tadd\tr13, "
     "r12\n\tpop\tr8",
     0x1124,
     {}},
    {"absolute_to_absolute", "mov\t#0x5555, r12\n\tmov\t&a+2, &b", 0x5555, {{"b0", 0x3344}}},
    // ... through AX where its value is not read later.
    {"absolute_to_absolute_ax_free", "mov\t&a+2, &b\n\tmov\t&b, r12", 0x3344, {{"b0", 0x3344}}},
    {"byte_absolute_to_absolute_ax_free",
     "mov.b\t&a+3, &b+1\n\tmov\t&b, r12",
     0x3302,
     {{"b0", 0x3302}}},
    {"absolute_into_r15_ax_free", "mov\t&a, r15\n\tmov\tr15, r12", 0x1122, {}},
    {"indexed_to_indexed",
     "mov\t#a, r12\n\tmov\t#b, r13\n\tmov\t2(r12), 4(r13)",
     std::nullopt,
     {{"b2", 0x3344}}},
    {"indirect_added_to_indexed",
     "mov\t#a, r12\n\tmov\t#b, r13\n\tadd\t@r12, 0(r13)",
     std::nullopt,
     {{"b0", 0x1224}}},
    {"post_increment_to_r15_base",
     "mov\t#a, r13\n\tmov\t#b, r15\n\tmov\t@r13+, 0(r15)\n\tmov\tr13, r12\n\tsub\t#a, r12",
     2,
     {{"b0", 0x1122}}},
    {"bic_immediate_memory",
     "mov\t#b, r13\n\tbic\t#0x0300, 4(r13)",
     std::nullopt,
     {{"b2", 0x0406}}},
    {"bic_register_memory",
     "mov\t#b, r13\n\tmov\t#0x0100, r12\n\tbic\tr12, 2(r13)",
     std::nullopt,
     {{"b1", 0x0204}}},
    {"bis_byte_memory", "mov\t#b, r13\n\tbis.b\t#0x80, 1(r13)", std::nullopt, {{"b0", 0x8102}}},
    {"xor_absolute_into_indexed",
     "mov\t#b, r14\n\txor\t&a, 2(r14)",
     std::nullopt,
     {{"b1", 0x1226}}},
    {"sub_immediate_memory", "mov\t#b, r12\n\tsub\t#1, 6(r12)", std::nullopt, {{"b3", 0x0707}}},
    {"byte_indexed_to_indexed",
     "mov\t#a, r12\n\tmov\t#b, r13\n\tmov.b\t3(r12), 0(r13)",
     std::nullopt,
     {{"b0", 0x0133}}},
    {"incd_dec_memory",
     "mov\t#b, r13\n\tincd\t2(r13)\n\tdec\t&b",
     std::nullopt,
     {{"b0", 0x0101}, {"b1", 0x0306}}},
    {"swpb_memory", "mov\t#a, r13\n\tswpb\t2(r13)", std::nullopt, {{"a1", 0x4433}}},
    {"swpb_memory_through_ax", "mov\t#a, r12\n\tswpb\t0(r12)", std::nullopt, {{"a0", 0x2211}}},
    {"rra_sxt_memory",
     "mov\t#b, r12\n\trra\t6(r12)\n\tsxt\t4(r12)",
     std::nullopt,
     {{"b3", 0x0384}, {"b2", 0x0006}}},
    {"byte_into_r15", "mov\t#a, r15\n\tmov.b\t1(r15), r15\n\tmov\tr15, r12", 0x0011, {}},
    {"byte_added_into_r11", "mov\t&a, r11\n\tadd.b\t&b, r11\n\tmov\tr11, r12", 0x0024, {}},
    {"r15_into_slot",
     "push\tr7\n\tmov\t#0x1357, r15\n\tmov\tr15, r7\n\tmov\tr7, r12\n\tpop\tr7",
     0x1357,
     {}},
    {"byte_from_si_into_memory",
     "push\tr10\n\tmov\t#0xA5C3, r10\n\tmov\t#b, r12\n\tmov.b\tr10, 1(r12)\n\tpop\tr10",
     std::nullopt,
     {{"b0", 0xC302}}},
    {"byte_from_di_added_into_memory",
     "push\tr9\n\tmov\t#0x0080, r9\n\tmov\t#b, r12\n\tadd.b\tr9, 2(r12)\n\tpop\tr9",
     std::nullopt,
     {{"b1", 0x0384}}},
    // Memory to memory through a register whose value is not read later, and where the
    // registers' values are read later on one path.
    {"indexed_to_indexed_free_register",
     "mov\t#a, r12\n\tmov\t#b, r13\n\tmov\t2(r12), 4(r13)\n\tclr\tr14",
     std::nullopt,
     {{"b2", 0x3344}}},
    {"indexed_to_indexed_read_on_one_path",
     "mov\t#0x4444, r14\n\tmov\t#a, r12\n\tmov\t#b, r13\n\tmov\t2(r12), "
     "4(r13)\n\ttst\tr15\n\tjeq\t.Lread\n"
     "\tclr\tr14\n\tclr\tr13\n\tret\n.Lread:\n\tmov\tr14, r12\n\tadd\tr13, r12",
     std::nullopt,
     {{"b2", 0x3344}}},
    {"inc_keeps_carry_live",
     "mov\t#0xFFFF, r12\n\tinc\tr12\n\tmov\t#0, r13\n\taddc\t#0, r13\n\tadd\tr13, r12",
     1,
     {}},
};

TEST(AddressingModes, EveryModeAsSourceAndDestination) {
  // The cases go into one source and share one set of data, so their names and local labels must
  // not clash.
  std::string source = kModeData;
  for (const ModeCase& c : kModeCases)
    source += MspFunction(c.name, std::string("\t") + c.body + "\n\tret");
  Snippet snippet(source);
  const std::vector<std::pair<const char*, uint16_t>> initial = {
      {"a0", 0x1122}, {"a1", 0x3344}, {"a2", 0x5566}, {"a3", 0x7788},
      {"b0", 0x0102}, {"b1", 0x0304}, {"b2", 0x0506}, {"b3", 0x0708}};
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(c.name);
    // Many cases write to b or a, and the expected words assume the starting values. Restoring
    // them before a call makes the cases independent of their order.
    for (const auto& [symbol, value] : initial) snippet.SetWord(symbol, value);
    // r9 and r10 live in DI and SI. Distinct values are passed in so that a case that borrows one
    // of them, in its own code or in the translation, must be seen to restore it.
    const MspRegisters out = snippet.Call({{9, 0x9999}, {10, 0x1010}}, {}, c.name);
    if (c.r12) {
      EXPECT_EQ(out.at(12), *c.r12);
    }
    EXPECT_EQ(out.at(9), 0x9999) << "r9 kept";
    EXPECT_EQ(out.at(10), 0x1010) << "r10 kept";
    for (const auto& [symbol, value] : c.words) EXPECT_EQ(snippet.Word(symbol), value) << symbol;
  }
  // The loop sets no r15 for this case and checks just b2. With r15 = 0 the jeq is taken, and the
  // path that reads r14 and r13 returns 4444h plus the address of b. A translation that used
  // either register to carry the word from memory to memory would spoil that sum. The cast wraps
  // the sum to 16 bits as the add does.
  EXPECT_EQ(snippet.Call({{15, 0}}, {}, "indexed_to_indexed_read_on_one_path").at(12),
            static_cast<uint16_t>(0x4444 + snippet.Address("b")));
}

// A byte operation into a register clears its upper byte only where a later instruction reads
// it: each case reads it (or not) in another way, with every register's upper byte set first,
// and writes the register whole afterwards, so that only that read keeps the upper byte.
TEST(ByteOperations, UpperByteClearedWhereRead) {
  // In "swapped", 77h loaded over A5A5h must become 0077h, so that swpb gives 7700h and the byte
  // stored is 00h; a leftover upper byte would store A5h. In "as_an_address", a leftover would
  // make the index A502h in place of 2. "twice" is the callee of "as_an_argument", where the read
  // of the upper byte lies in another function.
  const std::vector<std::pair<const char*, const char*>> functions = {
      {"unread", "mov.b\t&src, r12\n\tmov.b\tr12, &dst\n\tmov\t#5, r12"},
      {"read_on_one_path",
       "mov.b\t&src, r12\n\ttst\tr13\n\tjeq\t.Lzero\n\tmov\t#7, r12\n.Lzero:\n\tmov\tr12, "
       "r14\n\tclr\tr12"},
      {"sign_extended", "mov\t#0x1234, r12\n\tmov.b\t&src, r12\n\tsxt\tr12"},
      {"swapped", "mov.b\t&src+1, r12\n\tswpb\tr12\n\tmov.b\tr12, &dst\n\tclr\tr12"},
      {"as_an_address", "mov.b\t&two, r13\n\tmov.b\ttable(r13), r12\n\tclr\tr13"},
      {"as_an_argument", "mov.b\t&src, r12\n\tcall\t#twice"},
      {"twice", "add\tr12, r12"},
      {"pushed", "mov.b\t&src, r12\n\tpush\tr12\n\tpop\tr13\n\tmov\tr13, r12"},
      {"compared_as_a_word",
       "mov.b\t&src, r12\n\tcmp\t#0x9E, r12\n\tmov\t#1, "
       "r12\n\tjeq\t.Lequal\n\tclr\tr12\n.Lequal:\n\tnop"},
      {"r15_unread", "mov.b\t&src, r15\n\tmov.b\tr15, &dst\n\tmov\t#3, r15"},
      {"r15_read", "mov.b\t&src, r15\n\tmov\tr15, r12\n\tclr\tr15"},
      {"slot_read", "push\tr8\n\tmov.b\t&src, r8\n\tmov\tr8, r12\n\tpop\tr8"},
      {"si_read", "push\tr10\n\tmov.b\t&src, r10\n\tmov\tr10, r12\n\tpop\tr10"},
  };
  // The index byte two holds 2, so table(r13) picks the third entry, 3.
  std::string source = std::string(kByteData) + "two:\t.byte\t2\ntable:\t.byte\t1, 2, 3, 4\n";
  for (const auto& [name, body] : functions)
    source += MspFunction(name, std::string("\t") + body + "\n\tret");
  Snippet snippet(source);
  // A5h in the upper bytes makes a missing clear visible: 009Eh would come out as A59Eh.
  const MspRegisters dirty = {{12, 0xA5A5}, {13, 0xA5A5}, {14, 0xA5A5}, {15, 0xA5A5}, {11, 0xA5A5}};
  struct Case {
    const char* function;
    int reg;
    uint16_t value;
  };
  // The result is looked up in the register named by the case, since r15_unread leaves its final
  // value in r15. The argument case doubles a clean 009Eh to 013Ch.
  for (const Case& c :
       {Case{"unread", 12, 5}, Case{"sign_extended", 12, 0xFF9E}, Case{"as_an_address", 12, 3},
        Case{"as_an_argument", 12, 0x013C}, Case{"pushed", 12, 0x009E},
        Case{"compared_as_a_word", 12, 1}, Case{"r15_unread", 15, 3}, Case{"r15_read", 12, 0x009E},
        Case{"slot_read", 12, 0x009E}, Case{"si_read", 12, 0x009E}}) {
    snippet.SetWord("dst", 0x6610);
    EXPECT_EQ(snippet.Call(dirty, {}, c.function).at(c.reg), c.value) << c.function;
  }
  // These functions overwrite their register at the end, so the byte they stored must be checked
  // in memory. The 66h in the upper half of dst shows that one byte was written and not a word.
  for (const auto& [function, stored] :
       {std::pair{"unread", 0x669E}, std::pair{"r15_unread", 0x669E},
        std::pair{"swapped", 0x6600}}) {
    snippet.SetWord("dst", 0x6610);
    snippet.Call(dirty, {}, function);
    EXPECT_EQ(snippet.Word("dst"), stored) << "the byte stored by " << function;
  }
  // r13 chooses the path: 0 takes the jump and carries the loaded byte to r14 as 009Eh, while
  // A5A5h falls through to the mov of 7. Both must be right although just one of them reads the
  // byte. The result is taken from r14 because r12 is cleared at the end.
  MspRegisters zero = dirty;
  zero[13] = 0;
  EXPECT_EQ(snippet.Call(zero, {}, "read_on_one_path").at(14), 0x009E);
  EXPECT_EQ(snippet.Call(dirty, {}, "read_on_one_path").at(14), 7);
}

// Stack operands, frames, calls: functions calling each other as clang's code does.
constexpr const char* kStackProgram = R"(	.data
	.p2align	1
a0:	.short	0x1122
fptr:	.short	give9
other:	.short	0
)";

struct StackCase {
  const char* function;
  // Registers at the entry, by MSP430 number; an empty map is enough for functions that take no
  // arguments.
  MspRegisters in;
  uint16_t r12;
};

// Builds one program from the data and the functions, helpers such as sum_arguments, store, inner
// and give9 included, so that the calls between them resolve within the same source.
std::string StackFunctions() {
  std::string s = kStackProgram;
  // At a callee's entry 0(r1) is the return address, so sum_arguments finds the caller's 0(r1) and
  // 2(r1) at 2(r1) and 4(r1): 1234h + 0101h = 1335h. In global_byte_overlap_below, fptr directly
  // follows the word a0, so fptr-1 is the upper byte of a0 under another name; 1234h must be read
  // back as 7734h and not taken from the register that stored it.
  const std::vector<std::pair<const char*, const char*>> functions = {
      {"locals",
       "sub\t#4, r1\n\tmov\tr12, 0(r1)\n\tmov\tr13, 2(r1)\n\tmov\t0(r1), r14\n\tadd\t2(r1), r14\n"
       "\tmov\tr14, r12\n\tadd\t#4, r1"},
      {"pushes",
       "push\tr12\n\tpush\t#5\n\tpush\t&a0\n\tpop\tr13\n\tpop\tr14\n\tpop\tr12\n\tadd\tr13, "
       "r12\n\tadd\tr14, r12"},
      {"stack_arguments",
       "sub\t#4, r1\n\tmov\t#0x1234, 0(r1)\n\tmov\t#0x0101, "
       "2(r1)\n\tcall\t#sum_arguments\n\tadd\t#4, r1"},
      {"sum_arguments", "mov\t2(r1), r12\n\tadd\t4(r1), r12"},
      {"sp_value_folded",
       "sub\t#6, r1\n\tmov\tr1, r12\n\tadd\t#2, r12\n\tmov\t#0x4321, 0(r12)\n\tmov\t2(r1), "
       "r12\n\tadd\t#6, r1"},
      {"sp_value_indexed",
       "sub\t#6, r1\n\tmov\t#0x77, 4(r1)\n\tmov\tr1, r13\n\tadd\tr14, r13\n\tmov\t@r13, "
       "r12\n\tadd\t#6, r1"},
      {"local_address",
       "sub\t#2, r1\n\tmov\tr1, r12\n\tcall\t#store\n\tmov\t0(r1), r12\n\tadd\t#2, r1"},
      {"store", "mov\t#0x5151, 0(r12)"},
      {"argument_address", "push\t#0x2468\n\tcall\t#read_argument\n\tadd\t#2, r1"},
      {"read_argument", "mov\tr1, r12\n\tadd\t#2, r12\n\tmov\t@r12, r12"},
      {"outer",
       "push\tr8\n\tpush\tr7\n\tmov\tr12, r8\n\tmov\tr13, r7\n\tcall\t#inner\n\tadd\tr8, "
       "r12\n\tadd\tr7, r12\n"
       "\tpop\tr7\n\tpop\tr8"},
      {"inner",
       "push\tr8\n\tpush\tr7\n\tmov\t#100, r8\n\tmov\t#200, r7\n\tmov\tr8, r12\n\tadd\tr7, "
       "r12\n\tpop\tr7\n\tpop\tr8"},
      // Slots and locals side by side: each must keep its own value over a call.
      {"slots_and_locals",
       "push\tr10\n\tpush\tr8\n\tpush\tr7\n\tsub\t#4, r1\n\tmov\tr12, r8\n\tmov\tr13, r7\n"
       "\tmov\t#0x1111, 0(r1)\n\tmov\t#0x2222, 2(r1)\n\tcall\t#inner\n\tadd\tr8, r12\n\tadd\tr7, "
       "r12\n"
       "\tadd\t0(r1), r12\n\tadd\t2(r1), r12\n\tadd\t#4, r1\n\tpop\tr7\n\tpop\tr8\n\tpop\tr10"},
      {"give9", "mov\t#9, r12"},
      // A word stored and loaded again: through a pointer to it, after its register changed,
      // after the base register of its address changed, and unchanged.
      {"store_then_alias",
       "sub\t#2, r1\n\tmov\tr12, 0(r1)\n\tmov\tr1, r13\n\tmov\t#5, 0(r13)\n\tmov\t0(r1), "
       "r12\n\tadd\t#2, r1"},
      {"store_then_change", "mov\tr12, &a0\n\tinc\tr12\n\tmov\t&a0, r13\n\tmov\tr13, r12"},
      {"base_changed", "mov\t#a0, r13\n\tmov\t@r13, r14\n\tmov\t#fptr, r13\n\tmov\t@r13, r12"},
      {"store_then_load", "mov\tr12, &a0\n\tmov\t&a0, r13\n\tmov\tr13, r12\n\tadd\t&a0, r12"},
      // ... and after a byte written into it, a global or a frame word, and after a store
      // to another global, which leaves it.
      {"global_byte_overlap", "mov\tr12, &a0\n\tmov.b\t#0x77, &a0+1\n\tmov\t&a0, r12"},
      {"global_byte_overlap_below", "mov\tr12, &a0\n\tmov.b\t#0x77, &fptr-1\n\tmov\t&a0, r12"},
      {"frame_byte_overlap",
       "sub\t#2, r1\n\tmov\tr12, 0(r1)\n\tmov.b\t#0x77, 1(r1)\n\tmov\t0(r1), r12\n\tadd\t#2, r1"},
      {"global_through_pointer",
       "mov\tr12, &a0\n\tmov\t#a0, r14\n\tmov\t#9, 0(r14)\n\tmov\t&a0, r12"},
      {"other_global",
       "mov\tr12, &a0\n\tmov\t#5, &other\n\tmov\t&a0, r13\n\tmov\tr13, r12\n\tadd\t&other, r12"},
      {"indirect_calls",
       "mov\t#give9, r13\n\tcall\tr13\n\tmov\tr12, r14\n\tcall\t&fptr\n\tadd\tr14, r12"},
      {"call_through_stack", "push\t#give9\n\tcall\t0(r1)\n\tadd\t#2, r1"},
      {"call_then_return", "mov\t#give9, r13\n\tcall\tr13"},
      {"indirect_tail_call", "mov\t#give9, r13\n\tbr\tr13"},
      {"push_forms",
       "mov\t#a0, r13\n\tpush\t@r13\n\tpush\t0(r1)\n\tpop\tr12\n\tpop\tr14\n\tadd\tr14, "
       "r12\n\tpush\t#7\n"
       "\tpop\tr15\n\tadd\tr15, r12"},
      // llc's long jump, out of a frame's middle: r12 0 stores 1, any other keeps 4.
      {"long_jump",
       "sub\t#2, r1\n\tmov\t#4, 0(r1)\n\ttst\tr12\n\tjeq\t.Lnear_long\n\tbr\t#.Lfar_long\n"
       ".Lnear_long:\n\tmov\t#1, 0(r1)\n.Lfar_long:\n\tmov\t0(r1), r12\n\tadd\t#2, r1"},
      {"sum_to",
       "push\tr10\n\tmov\tr12, "
       "r10\n\ttst\tr12\n\tjeq\t.Ldone\n\tdec\tr12\n\tcall\t#sum_to\n\tadd\tr10, r12\n"
       ".Ldone:\n\tpop\tr10"},
  };
  // A ret is appended to each body, so call_then_return ends in a call straight before a return,
  // and indirect_tail_call has a ret its br does not reach.
  for (const auto& [name, body] : functions)
    s += MspFunction(name, std::string("\t") + body + "\n\tret");
  // A tail call from a function with a frame.
  s += MspFunction("tail_call", "\tsub\t#2, r1\n\tmov\t#3, 0(r1)\n\tadd\t#2, r1\n\tbr\t#give9");
  return s;
}

TEST(StackAndCalls, FramesArgumentsAndCalls) {
  Snippet snippet(StackFunctions());
  // The data is not reset between these calls, so the order matters: pushes and push_forms rely on
  // a0 still being 1122h (1122h + 1122h + 7 = 224Bh) and must stay ahead of the store_then and
  // global cases, which overwrite it. For outer, inner returns 100 + 200 from its own r8 and r7,
  // and the caller's 1 and 2 are added after the call, giving 303.
  const std::vector<StackCase> cases = {
      {"locals", {{12, 0x1234}, {13, 0x1111}}, 0x2345},
      {"pushes", {{12, 0x0100}}, 0x1227},
      {"stack_arguments", {}, 0x1335},
      {"sp_value_folded", {}, 0x4321},
      {"sp_value_indexed", {{14, 4}}, 0x0077},
      {"local_address", {}, 0x5151},
      {"argument_address", {}, 0x2468},
      {"outer", {{12, 1}, {13, 2}}, 303},
      {"slots_and_locals", {{12, 1}, {13, 2}}, 303 + 0x3333},
      {"indirect_calls", {}, 18},
      {"call_through_stack", {}, 9},
      {"call_then_return", {}, 9},
      {"indirect_tail_call", {}, 9},
      {"push_forms", {}, 0x224B},
      {"sum_to", {{12, 10}}, 55},
      {"long_jump", {{12, 5}}, 4},
      {"long_jump", {{12, 0}}, 1},
      {"tail_call", {}, 9},
      {"store_then_alias", {{12, 0x1234}}, 5},
      {"store_then_change", {{12, 0x10}}, 0x10},
      {"store_then_load", {{12, 0x10}}, 0x20},
      {"global_byte_overlap", {{12, 0x1234}}, 0x7734},
      {"global_byte_overlap_below", {{12, 0x1234}}, 0x7734},
      {"frame_byte_overlap", {{12, 0x1234}}, 0x7734},
      {"global_through_pointer", {{12, 0x1234}}, 9},
      {"other_global", {{12, 0x1234}}, 0x1239},
  };
  for (const StackCase& c : cases)
    EXPECT_EQ(snippet.Call(c.in, {}, c.function).at(12), c.r12) << c.function;
  // Kept apart from the table because the expected value, the word at fptr, is an address that is
  // known once the snippet exists. The second @r13 has the same text as the first but another
  // base, so reusing the word loaded first would return the contents of a0.
  EXPECT_EQ(snippet.Call({}, {}, "base_changed").at(12), snippet.Address("give9"));
}

// A switch through a jump table, as llc writes one, in a function without and with a frame.
TEST(StackAndCalls, SwitchThroughAJumpTable) {
  // N marks where a suffix goes, which keeps the labels of the two functions apart. The unsigned
  // bound check sends 3 and above to the default before the table is read. Doubling r12 turns the
  // case number into a byte offset into two-byte entries: 2 becomes 4, the entry of .Lcase2.
  const std::string cases =
      "\tcmp\t#3, r12\n\tjhs\t.LdefaultN\n\tadd\tr12, r12\n\tbr\t.LtableN(r12)\n"
      ".Lcase0N:\n\tmov\t#10, r12\n\tjmp\t.LendN\n.Lcase1N:\n\tmov\t#11, r12\n\tjmp\t.LendN\n"
      ".Lcase2N:\n\tmov\t#12, r12\n\tjmp\t.LendN\n.LdefaultN:\n\tmov\t#99, r12\n.LendN:\n";
  // The search goes on after the inserted suffix. Capital N occurs in the text just as the
  // placeholder, so no instruction is altered.
  const auto named = [&](const std::string& n) {
    std::string text = cases;
    for (size_t at = text.find('N', 0); at != std::string::npos;
         at = text.find('N', at + n.size())) {
      text.replace(at, 1, n);
    }
    return text;
  };
  // The entries stand in the order of the case numbers, since the code indexes them by position;
  // the suffix must match the one given to the code.
  const auto table = [](const std::string& n) {
    return "\t.section\t.rodata\n\t.p2align\t1\n.Ltable" + n + ":\n\t.short\t.Lcase0" + n +
           "\n\t.short\t.Lcase1" + n + "\n\t.short\t.Lcase2" + n + "\n";
  };
  // The framed version stores 5 in its frame before the switch and adds it afterwards, so the jump
  // through the table has to leave the stack pointer and the frame usable at each target.
  const std::string source =
      MspFunction("plain", named("p") + "\tret") + table("p") +
      MspFunction("framed", "\tsub\t#2, r1\n\tmov\t#5, 0(r1)\n" + named("f") +
                                "\tadd\t0(r1), r12\n\tadd\t#2, r1\n\tret") +
      table("f");
  Snippet snippet(source);
  // Indexed by the argument: 0 to 2 reach the three cases, 3 is the first value past the bound and
  // 4 lies beyond it.
  const std::vector<uint16_t> expected = {10, 11, 12, 99, 99};
  for (uint16_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(snippet.Call({{12, k}}, {}, "plain").at(12), expected[k]) << k;
    // For k = 1 the switch gives 11 and the frame word makes it 16.
    EXPECT_EQ(snippet.Call({{12, k}}, {}, "framed").at(12), expected[k] + 5) << k;
  }
}

}  // namespace
}  // namespace msp430_to_8086::testing
