/*
 * Works out, for one MSP430 function, where each instruction can go next, which flags and
 * registers are still needed after it, which kind of operation set the flags before it, and how
 * deep the stack is. Analyse first rejects operands the passes cannot model, then builds the
 * successor lists that the later passes walk. Liveness runs backwards over them, flag kinds and
 * stack offsets forwards, and the slot search needs the finished offsets. Code after a call to
 * Refuse counts on it not returning.
 */
#include "tools/msp430_to_8086/analysis.h"

#include <cstdlib>
#include <optional>

#include "tools/msp430_to_8086/registers.h"

namespace msp430_to_8086 {
namespace {

// The position of a flag here is its index in FlagKinds; ReachingKinds writes by it and KindOf
// looks up by it.
constexpr std::array<FlagSet, 4> kFlagOrder = {kC, kZ, kN, kV};

bool IsJump(const std::string& op) { return op.size() >= 2 && op[0] == 'j'; }

FlagSet FlagsRead(const Instruction& i) {
  const std::string& op = i.op;
  if (op == "jeq" || op == "jz" || op == "jne" || op == "jnz") return kZ;
  if (op == "jc" || op == "jhs" || op == "jnc" || op == "jlo") return kC;
  if (op == "jn") return kN;
  // Signed comparisons on the MSP430 test N xor V, so both must survive up to the jump.
  if (op == "jge" || op == "jl") return kN | kV;
  if (op == "addc" || op == "subc" || op == "rrc") return kC;
  if (i.src && i.src->IsRegister(kSr)) return kAllFlags;
  return 0;
}

// Flags are grouped by the operation that made them because C means different things: after a
// subtraction it is set when there was no borrow, after and, bit and sxt it is the opposite of Z.
// No value means the flags are taken as left alone.
std::optional<FlagKind> KindSet(const std::string& op) {
  if (op == "add" || op == "addc" || op == "inc" || op == "incd") return FlagKind::kAdd;
  if (op == "sub" || op == "subc" || op == "cmp" || op == "dec" || op == "decd") {
    return FlagKind::kSub;
  }
  if (op == "and" || op == "bit" || op == "sxt") return FlagKind::kLogic;
  if (op == "xor" || op == "inv") return FlagKind::kXor;
  if (op == "rra") return FlagKind::kShift;
  if (op == "rrc") return FlagKind::kRotate;
  if (op == "clrc" || op == "setc") return FlagKind::kCarry;
  if (op == "call") return FlagKind::kUndefined;  // the callee leaves them undefined
  return std::nullopt;
}

// A call counts as setting all four, so no flag is live across it; clrc and setc replace C and let
// Z, N and V through.
FlagSet FlagsSet(const Instruction& i) {
  const std::optional<FlagKind> kind = KindSet(i.op);
  if (!kind) return 0;
  return *kind == FlagKind::kCarry ? kC : kAllFlags;
}

std::map<std::string, size_t> LabelIndex(const Function& f) {
  std::map<std::string, size_t> index;
  for (size_t k = 0; k < f.instructions.size(); ++k) {
    for (const std::string& l : f.instructions[k].labels) index[l] = k;
  }
  return index;
}

// The jump table an indirect branch goes through (br TABLE(rN)), if the file has it.
const std::vector<std::string>* TableOf(const Instruction& i, const JumpTables& tables) {
  if (i.op != "br" || i.dst->kind != OperandKind::kIndexed) return nullptr;
  const auto it = tables.find(i.dst->expr);
  return it == tables.end() ? nullptr : &it->second;
}

std::vector<std::vector<size_t>> Successors(const Function& f, const JumpTables& tables,
                                            std::set<size_t>& table_branches) {
  const std::map<std::string, size_t> labels = LabelIndex(f);
  const size_t n = f.instructions.size();
  std::vector<std::vector<size_t>> succ(n);
  for (size_t k = 0; k < n; ++k) {
    const Instruction& i = f.instructions[k];
    if (const std::vector<std::string>* table = TableOf(i, tables)) {
      for (const std::string& target : *table) {
        const auto it = labels.find(target);
        if (it == labels.end()) Refuse(i, "jump table out of the function");
        succ[k].push_back(it->second);
      }
      table_branches.insert(k);
    } else if (IsJump(i.op)) {
      const auto it = labels.find(i.dst->expr);
      if (it == labels.end()) Refuse(i, "jump out of the function");
      succ[k].push_back(it->second);
      // A jeq at 3 to a label at 7 gets {7, 4}, a jmp there only {7}.
      if (i.op != "jmp" && k + 1 < n) succ[k].push_back(k + 1);
    } else if (i.op != "ret" && i.op != "br" && k + 1 < n) {
      succ[k].push_back(k + 1);
    }
  }
  return succ;
}

// Repeats until nothing changes: a flag is needed before an instruction that reads it, or when it
// is needed afterwards and not set there. The sets start empty and only grow, so the loop ends.
// For cmp, mov, jeq the result holds Z after cmp and after mov.
std::vector<FlagSet> FlagLiveness(const Function& f, const std::vector<std::vector<size_t>>& succ) {
  const size_t n = f.instructions.size();
  std::vector<FlagSet> live_in(n, 0), live_out(n, 0);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = n; k-- > 0;) {
      FlagSet out = 0;
      for (size_t t : succ[k]) out |= live_in[t];
      const Instruction& i = f.instructions[k];
      const FlagSet in = FlagsRead(i) | (out & ~FlagsSet(i));
      if (out != live_out[k] || in != live_in[k]) {
        live_out[k] = out;
        live_in[k] = in;
        changed = true;
      }
    }
  }
  return live_out;
}

// Kinds that differ become kConflict and stay so in later merges, even when one side is only
// kUndefined.
FlagKinds Merge(const FlagKinds& a, const FlagKinds& b) {
  FlagKinds m;
  for (size_t f = 0; f < 4; ++f) m[f] = a[f] == b[f] ? a[f] : FlagKind::kConflict;
  return m;
}

std::vector<FlagKinds> ReachingKinds(const Function& f,
                                     const std::vector<std::vector<size_t>>& succ) {
  const size_t n = f.instructions.size();
  std::vector<std::vector<size_t>> pred(n);
  for (size_t k = 0; k < n; ++k) {
    for (size_t t : succ[k]) pred[t].push_back(k);
  }
  const FlagKinds undefined = {FlagKind::kUndefined, FlagKind::kUndefined, FlagKind::kUndefined,
                               FlagKind::kUndefined};
  std::vector<std::optional<FlagKinds>> in(n), out(n);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = 0; k < n; ++k) {
      std::optional<FlagKinds> m;
      if (k == 0) m = undefined;
      for (size_t p : pred[k]) {
        // A predecessor without a state yet is skipped; the loop comes round again once it has
        // one.
        if (out[p]) m = m ? Merge(*m, *out[p]) : *out[p];
      }
      if (!m) m = undefined;
      FlagKinds o = *m;
      const Instruction& i = f.instructions[k];
      const FlagSet set = FlagsSet(i);
      for (size_t fl = 0; fl < 4; ++fl) {
        // The kind exists here, as FlagsSet names a flag only where KindSet has one. After cmp
        // then clrc, C is kCarry and the other three stay kSub.
        if (set & kFlagOrder[fl]) o[fl] = *KindSet(i.op);
      }
      if (m != in[k] || o != out[k]) {
        in[k] = m;
        out[k] = o;
        changed = true;
      }
    }
  }
  std::vector<FlagKinds> result;
  for (const auto& k : in) result.push_back(k ? *k : undefined);
  return result;
}

constexpr RegisterSet Bit(int r) { return static_cast<RegisterSet>(1u << r); }
constexpr RegisterSet kEveryRegister = 0xFFF0;  // r4..r15
constexpr RegisterSet kArguments = 0xF000;      // r12..r15
constexpr RegisterSet kCallerSaved = 0xF800;    // r11..r15

// What an instruction reads of registers and which it writes whole without reading them.
struct RegisterEffect {
  RegisterSet uses = 0;
  RegisterSet kills = 0;
};

RegisterSet AddressUse(const std::optional<Operand>& o) {
  if (o && (o->kind == OperandKind::kIndexed || o->kind == OperandKind::kPostIncrement)) {
    return Bit(o->reg);
  }
  return 0;
}

bool IsGeneralRegister(const std::optional<Operand>& o) {
  return o && o->kind == OperandKind::kRegister && o->reg >= 4;
}

// Calls read the argument registers and leave the caller-saved ones written whole; returns
// and tail calls hand every register on.
RegisterEffect HighByteEffectOf(const Instruction& i) {
  RegisterEffect e;
  const std::string& op = i.op;
  if (op == "ret" || op == "br") return {kEveryRegister, 0};
  if (op == "call") {
    e.uses = kArguments | AddressUse(i.dst) | (IsGeneralRegister(i.dst) ? Bit(i.dst->reg) : 0);
    // A call to a label kills only r11, 0xF800 & ~0xF000 = 0x0800; a call through r11 reads it and
    // kills nothing.
    e.kills = kCallerSaved & ~e.uses;
    return e;
  }
  e.uses = AddressUse(i.src) | AddressUse(i.dst);
  if (IsGeneralRegister(i.src) && !i.byte) e.uses |= Bit(i.src->reg);
  if (IsGeneralRegister(i.dst)) {
    const RegisterSet r = Bit(i.dst->reg);
    const bool compares = op == "cmp" || op == "bit";
    // On the MSP430 a byte operation that writes a register clears its high byte, and sxt fills it
    // with copies of bit 7, so the old one no longer matters. cmp and bit write nothing.
    const bool writes_whole = op == "mov" || op == "pop" || op == "sxt" || (i.byte && !compares);
    if (writes_whole) {
      e.kills |= r & ~e.uses;
    } else if (!i.byte) {
      e.uses |= r;
    }
  }
  return e;
}

// The values of whole registers: every read of a register counts, byte reads included.
RegisterEffect ValueEffectOf(const Instruction& i) {
  const std::string& op = i.op;
  if (op == "ret" || op == "br") return {kEveryRegister, 0};
  RegisterEffect e;
  if (op == "call") {
    e.uses = kArguments | AddressUse(i.dst) | (IsGeneralRegister(i.dst) ? Bit(i.dst->reg) : 0);
    e.kills = kCallerSaved & ~e.uses;
    return e;
  }
  e.uses = AddressUse(i.src) | AddressUse(i.dst) | (IsGeneralRegister(i.src) ? Bit(i.src->reg) : 0);
  if (IsGeneralRegister(i.dst)) {
    const RegisterSet r = Bit(i.dst->reg);
    // mov.b belongs here because it clears the high byte; add.b and sxt build on the old low byte,
    // so they count as uses.
    if (op == "mov" || op == "pop") {
      e.kills |= r & ~e.uses;
    } else {
      e.uses |= r;
    }
  }
  return e;
}

// The same backward scheme as FlagLiveness, for either question about registers: effect_of decides
// what counts as read or overwritten. After an instruction without successors the result is empty,
// which is why ret and br themselves count as reading every register.
std::vector<RegisterSet> Liveness(const Function& f, const std::vector<std::vector<size_t>>& succ,
                                  RegisterEffect (*effect_of)(const Instruction&)) {
  const size_t n = f.instructions.size();
  std::vector<RegisterEffect> effects;
  for (const Instruction& i : f.instructions) effects.push_back(effect_of(i));
  std::vector<RegisterSet> live_in(n, 0), live_out(n, 0);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t k = n; k-- > 0;) {
      RegisterSet out = 0;
      for (size_t t : succ[k]) out |= live_in[t];
      const RegisterSet in = effects[k].uses | (out & ~effects[k].kills);
      if (out != live_out[k] || in != live_in[k]) {
        live_out[k] = out;
        live_in[k] = in;
        changed = true;
      }
    }
  }
  return live_out;
}

// The change an instruction makes to SP, when it makes one.
int StackChange(const Instruction& i) {
  if ((i.op == "push" || i.op == "pop") && i.dst->IsRegister(kSp)) Refuse(i, i.op + " of SP");
  if (i.op == "push") return -2;
  if (i.op == "pop") return 2;
  // A call ends up here with 0, because the callee's ret takes the return address off again.
  if (!i.dst || !i.dst->IsRegister(kSp)) return 0;
  if ((i.op == "add" || i.op == "sub") && i.src->kind == OperandKind::kImmediate) {
    char* end = nullptr;
    // Base 0 takes decimal and 0x forms, and text left over means a symbol. sub #6 gives -6, add
    // #6 gives 6.
    const long v = std::strtol(i.src->expr.c_str(), &end, 0);
    if (*end != '\0') Refuse(i, "symbolic SP change");
    return static_cast<int>(i.op == "sub" ? -v : v);
  }
  if (i.op == "add" || i.op == "sub") Refuse(i, "variable SP change");
  Refuse(i, "SP set");
}

// Offsets count from SP at entry and hold before each instruction: push, push, sub #4, mov gives
// 0, -2, -4, -8.
std::vector<int> StackOffsets(const Function& f, const std::vector<std::vector<size_t>>& succ) {
  const size_t n = f.instructions.size();
  std::vector<std::optional<int>> off(n);
  std::vector<size_t> work;
  if (n > 0) {
    off[0] = 0;
    work.push_back(0);
  }
  while (!work.empty()) {
    const size_t k = work.back();
    work.pop_back();
    const int next = *off[k] + StackChange(f.instructions[k]);
    for (size_t t : succ[k]) {
      // The first path to an instruction fixes its offset and queues it once; each later path must
      // bring the same number, or SP there would have no single distance from its value at entry.
      if (!off[t]) {
        off[t] = next;
        work.push_back(t);
      } else if (*off[t] != next) {
        Refuse(f.instructions[t], "SP offset differs between paths");
      }
    }
  }
  std::vector<int> result;
  for (const auto& o : off) result.push_back(o.value_or(0));
  return result;
}

bool UsesStack(const Instruction& i) {
  for (const auto& o : {i.src, i.dst}) {
    if (o && (o->kind == OperandKind::kIndexed || o->kind == OperandKind::kPostIncrement) &&
        o->reg == kSp) {
      return true;
    }
  }
  return i.src && i.src->IsRegister(kSp) && i.op != "add" && i.op != "sub";
}

void FindSlots(const Function& f, FunctionFacts& facts) {
  size_t k = 0;
  for (; k < f.instructions.size(); ++k) {
    const Instruction& i = f.instructions[k];
    if (i.op != "push" || i.dst->kind != OperandKind::kRegister || !IsCalleeSaved(i.dst->reg)) {
      break;
    }
    // The offset is the one before the push and the word lies 2 below it: -2 for the first push,
    // -4 for the second. A saved register that is no slot register still moves the later ones
    // down.
    if (IsSlotRegister(i.dst->reg)) facts.slots[i.dst->reg] = facts.sp_offset[k] - 2;
  }
  facts.prologue_end = k;
  for (const Instruction& i : f.instructions) {
    for (const auto& o : {i.src, i.dst}) {
      if (o && IsSlotRegister(o->reg) && !facts.slots.count(o->reg)) {
        Refuse(i, "r" + std::to_string(o->reg) + " used without being saved");
      }
    }
  }
}

// A labelled instruction that no jump or fall-through reaches is the target of an indirect
// branch (a jump table): its stack offset and flags would be guesses.
void CheckReached(const Function& f, const std::vector<std::vector<size_t>>& succ) {
  std::vector<bool> reached(f.instructions.size(), false);
  if (!reached.empty()) reached[0] = true;
  for (size_t k = 0; k < succ.size(); ++k) {
    for (size_t t : succ[k]) reached[t] = true;
  }
  for (size_t k = 0; k < f.instructions.size(); ++k) {
    // Looks only for an incoming edge, not a path from the entry. Unlabelled code behind a ret or
    // jmp passes, as no jump can name it.
    if (!reached[k] && !f.instructions[k].labels.empty()) {
      Refuse(f.instructions[k], "label reached by no jump");
    }
  }
}

}  // namespace

// Asks for one flag at a time: a combination such as kN | kV equals no entry and comes back as
// kConflict.
FlagKind KindOf(const FlagKinds& kinds, FlagSet flag) {
  for (size_t f = 0; f < 4; ++f) {
    if (kFlagOrder[f] == flag) return kinds[f];
  }
  return FlagKind::kConflict;
}

FunctionFacts Analyse(const Function& f, const JumpTables& tables) {
  FunctionFacts facts;
  for (const Instruction& i : f.instructions) {
    // KindSet goes by the operation alone, so flags written through SR would be misjudged.
    if (i.dst && i.dst->IsRegister(kSr)) Refuse(i, "write to the status register");
    // Whether the destination sees the register before or after the increment: not written.
    if (i.src && i.dst && i.src->kind == OperandKind::kPostIncrement && i.dst->reg == i.src->reg) {
      Refuse(i, "post-increment of a register the destination uses");
    }
    for (const auto& o : {i.src, i.dst}) {
      if (o && (o->reg == kPc || o->reg == kCg || o->reg > 15))
        Refuse(i, "register r" + std::to_string(o->reg));
    }
  }
  facts.successors = Successors(f, tables, facts.table_branches);
  CheckReached(f, facts.successors);
  facts.live_after = FlagLiveness(f, facts.successors);
  facts.kinds_before = ReachingKinds(f, facts.successors);
  facts.high_bytes_live_after = Liveness(f, facts.successors, HighByteEffectOf);
  facts.registers_live_after = Liveness(f, facts.successors, ValueEffectOf);
  facts.sp_offset = StackOffsets(f, facts.successors);
  FindSlots(f, facts);
  // Saved slot registers need a frame even when no instruction addresses the stack itself.
  bool stack_used = !facts.slots.empty();
  for (const Instruction& i : f.instructions) stack_used = stack_used || UsesStack(i);
  facts.frame = stack_used;
  return facts;
}

}  // namespace msp430_to_8086
