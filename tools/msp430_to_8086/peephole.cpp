#include "tools/msp430_to_8086/peephole.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace msp430_to_8086 {
namespace {

struct MachineLine {
  std::string mnemonic;
  std::vector<std::string> operands;
};

std::optional<MachineLine> Parse(const std::string& line) {
  if (line.size() < 2 || line[0] != '\t' || line[1] == '.') return std::nullopt;
  MachineLine m;
  const size_t space = line.find(' ', 1);
  m.mnemonic = line.substr(1, space == std::string::npos ? std::string::npos : space - 1);
  if (space == std::string::npos) return m;
  const std::string rest = line.substr(space + 1);
  size_t start = 0;
  for (size_t comma = rest.find(", "); comma != std::string::npos; comma = rest.find(", ", start)) {
    m.operands.push_back(rest.substr(start, comma - start));
    start = comma + 2;
  }
  m.operands.push_back(rest.substr(start));
  return m;
}

// The 16-bit register an operand names (al -> ax), or "".
std::string WordRegister(const std::string& operand) {
  static const std::map<std::string, std::string> names = {
      {"%ax", "ax"}, {"%al", "ax"}, {"%ah", "ax"}, {"%bx", "bx"}, {"%bl", "bx"}, {"%bh", "bx"},
      {"%cx", "cx"}, {"%cl", "cx"}, {"%ch", "cx"}, {"%dx", "dx"}, {"%dl", "dx"}, {"%dh", "dx"},
      {"%si", "si"}, {"%di", "di"}, {"%bp", "bp"}, {"%sp", "sp"}};
  const auto it = names.find(operand);
  return it == names.end() ? "" : it->second;
}

bool IsWordRegister(const std::string& operand) {
  const std::string w = WordRegister(operand);
  return !w.empty() && operand == "%" + w;
}

bool IsMemory(const std::string& operand) {
  return !operand.empty() && operand[0] != '%' && operand[0] != '$' && operand[0] != '*';
}

// The mnemonics whose last operand is their destination, without a b or w suffix.
const std::set<std::string>& Writing() {
  static const std::set<std::string> bases = {"mov", "add", "adc", "sub", "sbb", "and", "or",
                                              "xor", "not", "inc", "dec", "sar", "rcr", "lea",
                                              "pop", "neg", "shl", "shr", "rcl"};
  return bases;
}

bool WithSuffix(const std::string& m, char suffix) {
  return m.size() > 1 && m.back() == suffix && Writing().count(m.substr(0, m.size() - 1));
}

bool WritesLastOperand(const std::string& m) {
  return Writing().count(m) || WithSuffix(m, 'b') || WithSuffix(m, 'w');
}

// Instructions that write neither registers nor memory of the function's values.
bool WritesNothing(const std::string& m) {
  static const std::set<std::string> none = {"cmp", "cmpb", "cmpw", "test", "testb", "testw",
                                             "cmc", "clc",  "stc",  "nop",  "popf"};
  return none.count(m) > 0;
}

// Where a memory operand lies, as far as the text tells: a frame word (N(%bp)), a place in a
// global (sym, sym+N, N+sym: clang's code reaches only into the object a symbol names) or
// anywhere (through BX, SI or DI, a bare number, below a symbol, or a form not known).
struct Place {
  enum Kind { kFrame, kGlobal, kAnywhere } kind;
  std::string symbol;
  long offset = 0;
};

std::optional<long> Integer(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  return *end == '\0' ? std::optional<long>(v) : std::nullopt;
}

Place PlaceOf(const std::string& mem) {
  const size_t paren = mem.find('(');
  if (paren != std::string::npos) {
    const std::optional<long> disp =
        paren == 0 ? std::optional<long>(0) : Integer(mem.substr(0, paren));
    if (mem.substr(paren) == "(%bp)" && disp) return {Place::kFrame, "", *disp};
    return {Place::kAnywhere, "", 0};
  }
  const auto symbol = [](const std::string& s) {
    return !s.empty() &&
           (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_' || s[0] == '.') &&
           s.find_first_of("+-*/()~") == std::string::npos;
  };
  if (symbol(mem)) return {Place::kGlobal, mem, 0};
  const size_t sign = mem.find_first_of("+-", 1);
  if (sign == std::string::npos) return {Place::kAnywhere, "", 0};
  const std::string left = mem.substr(0, sign), right = mem.substr(sign + 1);
  const std::optional<long> n = Integer(right);
  if (symbol(left) && n && mem[sign] == '+' && *n >= 0) return {Place::kGlobal, left, *n};
  if (const std::optional<long> m = Integer(left);
      m && *m >= 0 && mem[sign] == '+' && symbol(right)) {
    return {Place::kGlobal, right, *m};
  }
  return {Place::kAnywhere, "", 0};
}

// Whether WIDTH bytes written at W may change the word at M. Frame words and globals are apart;
// a write through a register may reach anything.
bool MayOverlap(const Place& w, int width, const Place& m) {
  if (w.kind == Place::kAnywhere || m.kind == Place::kAnywhere) return true;
  if (w.kind != m.kind || w.symbol != m.symbol) return false;
  return w.offset < m.offset + 2 && m.offset < w.offset + width;
}

class KnownWords {
 public:
  // The register known to hold the word at MEM (or in the register MEM), or "".
  std::string Holding(const std::string& mem) const {
    for (const auto& [reg, mems] : known_) {
      if (mems.count(mem)) return reg;
    }
    return "";
  }

  const std::set<std::string>& Of(const std::string& reg) { return known_[reg]; }

  void Forget() { known_.clear(); }

  // REG changed: what it held, and every word addressed through it.
  void RegisterWritten(const std::string& reg) {
    known_.erase(reg);
    for (auto& [r, mems] : known_) {
      for (auto it = mems.begin(); it != mems.end();) {
        it = it->find("%" + reg) != std::string::npos ? mems.erase(it) : std::next(it);
      }
    }
  }

  // WIDTH bytes written at MEM: the words they may reach changed.
  void MemoryWritten(const std::string& mem, int width) {
    const Place written = PlaceOf(mem);
    for (auto& [r, mems] : known_) {
      for (auto it = mems.begin(); it != mems.end();) {
        it = IsMemory(*it) && MayOverlap(written, width, PlaceOf(*it)) ? mems.erase(it)
                                                                       : std::next(it);
      }
    }
  }

  // A push: the words below SP, where only frame words and words reached through a register
  // may lie.
  void StackWritten() {
    for (auto& [r, mems] : known_) {
      for (auto it = mems.begin(); it != mems.end();) {
        it = IsMemory(*it) && PlaceOf(*it).kind != Place::kGlobal ? mems.erase(it) : std::next(it);
      }
    }
  }

  void Holds(const std::string& reg, const std::string& mem) {
    if (mem.find("%" + reg) == std::string::npos) known_[reg].insert(mem);
  }

 private:
  std::map<std::string, std::set<std::string>> known_;
};

// The bytes an instruction writes to its memory operand: a byte form or a byte register.
int Width(const MachineLine& m) {
  if (WithSuffix(m.mnemonic, 'b')) return 1;
  for (const std::string& o : m.operands) {
    if (!WordRegister(o).empty() && !IsWordRegister(o)) return 1;
  }
  return 2;
}

void Update(KnownWords& known, const MachineLine& m) {
  const std::string& op = m.mnemonic;
  if (WritesNothing(op)) return;
  if (op == "push" || op == "pushw" || op == "pushf") return known.StackWritten();
  if (op == "xchg") {
    for (const std::string& o : m.operands) {
      if (IsMemory(o)) known.MemoryWritten(o, Width(m));
      if (!WordRegister(o).empty()) known.RegisterWritten(WordRegister(o));
    }
    return;
  }
  if (op == "cbw") return known.RegisterWritten("ax");
  if (!WritesLastOperand(op) || m.operands.empty()) return known.Forget();
  const std::string& dst = m.operands.back();
  if (IsMemory(dst)) {
    known.MemoryWritten(dst, Width(m));
  } else if (!WordRegister(dst).empty()) {
    known.RegisterWritten(WordRegister(dst));
  } else {
    known.Forget();
  }
  if (op == "pop" && dst == "%sp") known.Forget();
  if (op == "mov" && m.operands.size() == 2) {
    const std::string& src = m.operands[0];
    if (IsMemory(src) && IsWordRegister(dst)) known.Holds(WordRegister(dst), src);
    if (IsWordRegister(src) && IsMemory(dst)) known.Holds(WordRegister(src), dst);
    if (IsWordRegister(src) && IsWordRegister(dst)) {
      const std::set<std::string> copied = known.Of(WordRegister(src));
      for (const std::string& held : copied) known.Holds(WordRegister(dst), held);
      known.Holds(WordRegister(dst), src);
    }
  }
}

}  // namespace

void ForwardKnownWords(std::vector<std::string>& lines) {
  KnownWords known;
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    const std::optional<MachineLine> m = Parse(line);
    if (!m) {
      known.Forget();
      out.push_back(line);
      continue;
    }
    const std::string& op = m->mnemonic;
    if (op[0] == 'j' || op == "call" || op == "ret") {
      known.Forget();
      out.push_back(line);
      continue;
    }
    if (op == "mov" && m->operands.size() == 2 && IsWordRegister(m->operands[0]) &&
        IsWordRegister(m->operands[1]) &&
        known.Holding(m->operands[0]) == WordRegister(m->operands[1])) {
      continue;
    }
    if (op == "mov" && m->operands.size() == 2 && IsMemory(m->operands[0]) &&
        IsWordRegister(m->operands[1])) {
      const std::string holder = known.Holding(m->operands[0]);
      const std::string dst = WordRegister(m->operands[1]);
      if (holder == dst) continue;
      if (!holder.empty()) {
        out.push_back("\tmov %" + holder + ", %" + dst);
        known.RegisterWritten(dst);
        known.Holds(dst, m->operands[0]);
        continue;
      }
    }
    out.push_back(line);
    Update(known, *m);
  }
  lines = std::move(out);
}

void JumpToTailCalls(std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rfind("\tcall ", 0) == 0 && k + 1 < lines.size() && lines[k + 1] == "\tret") {
      out.push_back("\tjmp " + lines[k].substr(6));
      ++k;
    } else {
      out.push_back(lines[k]);
    }
  }
  lines = std::move(out);
}

}  // namespace msp430_to_8086
