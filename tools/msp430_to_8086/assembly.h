// The translator's model of an MSP430 assembly file as llc writes it: the lines it passes
// through (data, section and symbol directives) and the functions, each a list of
// instructions in the two-operand core form (the emulated instructions already expanded).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace msp430_to_8086 {

// The MSP430's special registers by number.
constexpr int kPc = 0;
constexpr int kSp = 1;
constexpr int kSr = 2;
constexpr int kCg = 3;

enum class OperandKind {
  kRegister,       // rN
  kImmediate,      // #expr
  kAbsolute,       // &expr
  kIndexed,        // expr(rN), and @rN as 0(rN)
  kPostIncrement,  // @rN+
  kLabel,          // a jump target
};

struct Operand {
  OperandKind kind;
  int reg = -1;      // the register of kRegister, kIndexed and kPostIncrement
  std::string expr;  // the value, address, displacement ("0" for @rN) or label

  bool IsRegister(int r) const { return kind == OperandKind::kRegister && reg == r; }
  bool operator==(const Operand& other) const {
    return kind == other.kind && reg == other.reg && expr == other.expr;
  }
};

struct Instruction {
  std::string op;  // core mnemonic without .b/.w: mov, add, ..., jeq, call, ret
  bool byte = false;
  std::optional<Operand> src;        // absent for one-operand instructions
  std::optional<Operand> dst;        // the operand of one-operand instructions, the jump target
  int line = 0;                      // in the input file
  std::string text;                  // the input line as written, for messages
  std::vector<std::string> labels;   // labels that name this instruction
  std::vector<std::string> leading;  // lines written before it: its labels and directives
};

struct Function {
  std::string name;
  std::vector<Instruction> instructions;
};

// One piece of the file: a line passed through unchanged, or a function.
struct Piece {
  std::string line;
  std::optional<Function> function;
};

// Data labels followed by `.short LABEL` words, as llc writes the jump tables of switches:
// each label with the labels its words name.
using JumpTables = std::map<std::string, std::vector<std::string>>;

struct Program {
  std::vector<Piece> pieces;
  JumpTables jump_tables;
};

// What the translator refuses: the input line, a short name of the pattern, the line's text.
struct CannotTranslate {
  int line;
  std::string pattern;
  std::string text;
};

[[noreturn]] inline void Refuse(const Instruction& i, const std::string& pattern) {
  throw CannotTranslate{i.line, pattern, i.text};
}

}  // namespace msp430_to_8086
