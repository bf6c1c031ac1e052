/*
 * Turns MSP430 assembly text into a Program: an ordered list of pieces, either a line to pass
 * through or a function with its parsed instructions, plus tables of label words. FileParser
 * strips each line's comment and sorts the rest into label, directive or instruction; instructions
 * then go through SplitOperands, ParseOperand and Normalise. Labels and directives met inside a
 * function wait in the pending lists until the next instruction, or the function's end, takes
 * them. An unlisted directive, mnemonic or operand form ends the parse with an error.
 */
#include "tools/msp430_to_8086/parser.h"

#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace msp430_to_8086 {
namespace {

// The assembler's comment starts at a ';' outside a string.
std::string WithoutComment(const std::string& line) {
  bool in_string = false;
  for (size_t k = 0; k < line.size(); ++k) {
    const char c = line[k];
    // An escaped character is skipped whole, so the quote in "a\";b" does not end the string and
    // the ';' stays data.
    if (in_string && c == '\\') {
      ++k;
    } else if (c == '"') {
      in_string = !in_string;
    } else if (c == ';' && !in_string) {
      return line.substr(0, k);
    }
  }
  return line;
}

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Splits at commas outside parentheses: " 4(r1), r12" gives "4(r1)" and "r12". An empty operand
// between commas is kept, and ParseOperand then rejects it; blank text after the last comma is
// dropped.
std::vector<std::string> SplitOperands(const std::string& s) {
  std::vector<std::string> out;
  std::string current;
  int depth = 0;
  for (char c : s) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(Trimmed(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!Trimmed(current).empty()) out.push_back(Trimmed(current));
  return out;
}

// The order of the tests matters: "r12" also fits the label pattern, so registers are tried first.
// The text after '#' or '&' is kept as an unevaluated expression. A result of nullopt means that
// no form matched.
std::optional<Operand> ParseOperand(const std::string& t) {
  static const std::regex reg(R"(r(\d+))");
  static const std::regex post_increment(R"(@r(\d+)\+)");
  static const std::regex indirect(R"(@r(\d+))");
  static const std::regex indexed(R"((.+)\(r(\d+)\))");
  static const std::regex label(R"([A-Za-z_.$][\w.$]*)");
  std::smatch m;
  if (std::regex_match(t, m, reg)) return Operand{OperandKind::kRegister, std::stoi(m[1]), ""};
  if (!t.empty() && t[0] == '#') return Operand{OperandKind::kImmediate, -1, t.substr(1)};
  if (!t.empty() && t[0] == '&') return Operand{OperandKind::kAbsolute, -1, t.substr(1)};
  if (std::regex_match(t, m, post_increment)) {
    return Operand{OperandKind::kPostIncrement, std::stoi(m[1]), ""};
  }
  // @rN reads the same address as 0(rN), so both become kIndexed and later code has one form fewer
  // to handle.
  if (std::regex_match(t, m, indirect)) return Operand{OperandKind::kIndexed, std::stoi(m[1]), "0"};
  if (std::regex_match(t, m, indexed)) {
    return Operand{OperandKind::kIndexed, std::stoi(m[2]), Trimmed(m[1])};
  }
  if (std::regex_match(t, label)) return Operand{OperandKind::kLabel, -1, t};
  return std::nullopt;
}

// The directives passed through: they mean the same to the 8086 assembler (.short and .word
// are 2 bytes, .long 4, .p2align a power of two on both).
const std::set<std::string>& KnownDirectives() {
  static const std::set<std::string> known = {
      ".text", ".data",  ".bss",  ".section", ".p2align", ".balign", ".globl",
      ".weak", ".local", ".comm", ".type",    ".size",    ".ascii",  ".asciz",
      ".byte", ".short", ".word", ".long",    ".zero",    ".file",   ".ident"};
  return known;
}

const std::set<std::string>& Jumps() {
  static const std::set<std::string> jumps = {"jeq", "jz",  "jne", "jnz", "jc", "jhs",
                                              "jnc", "jlo", "jn",  "jge", "jl", "jmp"};
  return jumps;
}

// How many operands each mnemonic takes, the emulated ones included.
int OperandCount(const std::string& op) {
  static const std::map<std::string, int> counts = {
      {"mov", 2},  {"add", 2}, {"addc", 2}, {"sub", 2},  {"subc", 2}, {"cmp", 2},  {"and", 2},
      {"bit", 2},  {"bis", 2}, {"bic", 2},  {"xor", 2},  {"clr", 1},  {"tst", 1},  {"inc", 1},
      {"incd", 1}, {"dec", 1}, {"decd", 1}, {"inv", 1},  {"rla", 1},  {"rlc", 1},  {"adc", 1},
      {"sbc", 1},  {"pop", 1}, {"push", 1}, {"rra", 1},  {"rrc", 1},  {"swpb", 1}, {"sxt", 1},
      {"call", 1}, {"br", 1},  {"clrc", 0}, {"setc", 0}, {"ret", 0},  {"nop", 0}};
  if (Jumps().count(op)) return 1;
  const auto it = counts.find(op);
  // -1 marks an unknown mnemonic; 0 is a real count, as for ret.
  return it == counts.end() ? -1 : it->second;
}

// The emulated instructions in their core form: clr x is mov #0, x; tst x is cmp #0, x;
// rla x is add x, x; rlc x is addc x, x; adc x is addc #0, x; sbc x is subc #0, x.
void Normalise(Instruction& i, const std::vector<Operand>& ops) {
  const Operand zero{OperandKind::kImmediate, -1, "0"};
  // MSP430 syntax puts the source first: mov r5, r6 has src r5 and dst r6.
  if (ops.size() == 2) {
    i.src = ops[0];
    i.dst = ops[1];
    return;
  }
  if (ops.empty()) return;
  // A lone operand goes into dst, even for push, call, br and the jumps. Mnemonics not rewritten
  // below, such as inc, keep their name and leave src unset.
  i.dst = ops[0];
  if (i.op == "clr") {
    i.op = "mov";
    i.src = zero;
  } else if (i.op == "tst") {
    i.op = "cmp";
    i.src = zero;
  } else if (i.op == "rla") {
    i.op = "add";
    i.src = ops[0];
  } else if (i.op == "rlc") {
    i.op = "addc";
    i.src = ops[0];
  } else if (i.op == "adc") {
    i.op = "addc";
    i.src = zero;
  } else if (i.op == "sbc") {
    i.op = "subc";
    i.src = zero;
  }
}

Instruction ParseInstruction(const std::string& code, int line) {
  Instruction i;
  i.line = line;
  i.text = code;
  const size_t space = code.find_first_of(" \t");
  std::string mnemonic = code.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : code.substr(space);
  const size_t dot = mnemonic.size() >= 2 ? mnemonic.size() - 2 : std::string::npos;
  // The size suffix is the last two characters: "mov.b" gives "mov" with byte set, while "mov.w"
  // and "mov" both mean a word operation.
  if (dot != std::string::npos && (mnemonic.substr(dot) == ".b" || mnemonic.substr(dot) == ".w")) {
    i.byte = mnemonic.substr(dot) == ".b";
    mnemonic = mnemonic.substr(0, dot);
  }
  i.op = mnemonic;
  const int count = OperandCount(mnemonic);
  if (count < 0) Refuse(i, "unknown instruction " + mnemonic);
  std::vector<Operand> ops;
  for (const std::string& text : SplitOperands(rest)) {
    const std::optional<Operand> o = ParseOperand(text);
    // Refuse must not return here, since the next line dereferences the optional.
    if (!o) Refuse(i, "unknown operand " + text);
    ops.push_back(*o);
  }
  if (static_cast<int>(ops.size()) != count) Refuse(i, "operand count of " + mnemonic);
  if (i.byte && (Jumps().count(mnemonic) || mnemonic == "call" || mnemonic == "br")) {
    Refuse(i, mnemonic + ".b");
  }
  Normalise(i, ops);
  return i;
}

// llc writes a jump whose target lies beyond jmp's reach (512 words) as br #LABEL: a branch
// to one of the function's block labels is a jump; to its own name it stays a tail call.
void TakeLongJumps(Function& f) {
  std::set<std::string> labels;
  for (const Instruction& i : f.instructions) labels.insert(i.labels.begin(), i.labels.end());
  // The function's own name is among its first instruction's labels. Left in the set, it would
  // turn br #NAME into a jump.
  labels.erase(f.name);
  for (Instruction& i : f.instructions) {
    if (i.op == "br" && i.dst->kind == OperandKind::kImmediate && labels.count(i.dst->expr)) {
      i.op = "jmp";
      i.dst->kind = OperandKind::kLabel;
    }
  }
}

// Splits the file into passed-through lines and functions. A function begins at the label
// that a `.type NAME,@function` announced and ends at llc's `.Lfunc_end` label.
class FileParser {
 public:
  Program Run(const std::string& text) {
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
      ++line;
      const std::string code = Trimmed(WithoutComment(raw));
      if (!code.empty()) Take(code, line);
    }
    // The input ended with a function still open, so the error carries the number of the last line
    // read.
    if (function_) {
      throw CannotTranslate{line, "function without its end label", function_->name};
    }
    return std::move(program_);
  }

 private:
  void Take(const std::string& code, int line) {
    static const std::regex label(R"(([A-Za-z_.$][\w.$]*):\s*(.*))");
    std::smatch m;
    // Labels are tested before directives because a block label such as .LBB0_1: also starts with
    // a dot. Whatever follows the colon is taken as a line of its own.
    if (std::regex_match(code, m, label)) {
      TakeLabel(m[1]);
      if (m[2].length() > 0) Take(m[2], line);
    } else if (code[0] == '.') {
      TakeDirective(code, line);
    } else {
      Instruction i = ParseInstruction(code, line);
      if (!function_) Refuse(i, "instruction outside a function");
      i.leading = std::move(pending_lines_);
      i.labels = std::move(pending_labels_);
      // A moved-from vector has an unspecified content, so both lists are emptied explicitly
      // before the next instruction's lines gather.
      pending_lines_.clear();
      pending_labels_.clear();
      function_->instructions.push_back(std::move(i));
    }
  }

  void TakeLabel(const std::string& name) {
    table_.clear();
    if (function_ && name.rfind(".Lfunc_end", 0) == 0) {
      // Runs only now because a br may point forward, to a label that was not yet known when the
      // br was read.
      TakeLongJumps(*function_);
      program_.pieces.push_back(Piece{"", std::move(function_)});
      // Moving from an optional leaves it engaged, so without the reset the parser would still
      // think it was inside a function.
      function_.reset();
      // Lines with no instruction left to carry them follow the function as pieces of their own,
      // ahead of the end label, which keeps the source order.
      for (const std::string& l : pending_lines_) program_.pieces.push_back(Piece{l, {}});
      pending_lines_.clear();
      pending_labels_.clear();
      program_.pieces.push_back(Piece{name + ":", {}});
    } else if (function_) {
      pending_lines_.push_back(name + ":");
      pending_labels_.push_back(name);
    } else if (name == announced_) {
      function_ = Function{name, {}};
      pending_lines_.push_back(name + ":");
      pending_labels_.push_back(name);
      announced_.clear();
    } else {
      program_.pieces.push_back(Piece{name + ":", {}});
      // Any label outside a function may start a table; it gets an entry only if a .short LABEL
      // line comes next.
      table_ = name;
    }
  }

  void TakeDirective(const std::string& code, int line) {
    const std::string name = code.substr(0, code.find_first_of(" \t"));
    if (!KnownDirectives().count(name)) throw CannotTranslate{line, "directive " + name, code};
    static const std::regex function_type(R"(\.type\s+([\w.$]+)\s*,\s*@function)");
    static const std::regex label_word(R"(\.short\s+([A-Za-z_.$][\w.$]*))");
    std::smatch m;
    if (std::regex_match(code, m, function_type)) announced_ = m[1];
    // After .LJTI0_0: the lines .short .LBB0_2 and .short .LBB0_5 give that table two entries, in
    // order. Any other directive, a numeric .short included, closes the table. The words are also
    // passed through as text below.
    if (!function_ && !table_.empty() && std::regex_match(code, m, label_word)) {
      program_.jump_tables[table_].push_back(m[1]);
    } else {
      table_.clear();
    }
    // These two are accepted but dropped from the output.
    if (code.rfind(".ident", 0) == 0 || code.rfind(".file", 0) == 0) return;
    if (function_) {
      pending_lines_.push_back("\t" + code);
    } else {
      program_.pieces.push_back(Piece{"\t" + code, {}});
    }
  }

  Program program_;
  // Engaged from a function's opening label to its .Lfunc_end label; it decides whether lines go
  // to the pending lists or straight to pieces.
  std::optional<Function> function_;
  // The name from the latest .type NAME,@function, cleared once its label opens the function.
  std::string announced_;
  std::string table_;  // the data label whose `.short LABEL` words are being read
  // Text to be written ahead of the next instruction: directives and labels in source order.
  // pending_labels_ holds the names of those same labels without the colon, so the two are filled
  // and emptied together.
  std::vector<std::string> pending_lines_;
  std::vector<std::string> pending_labels_;
};

}  // namespace

Program Parse(const std::string& text) { return FileParser().Run(text); }

}  // namespace msp430_to_8086
