// The 8086 code of each MSP430 instruction.
//
// The convention at the boundary with the run-time (its platform layer, memcpy, memset and
// the __mspabi_* helper routines that clang calls) follows from the register mapping in
// registers.h and the MSP430 ABI:
//   - arguments in r12, r13, r14, r15 = AX, DX, CX, the word __r15; a 32-bit argument in a
//     pair, low word first: r12:r13 = AX (low) and DX (high), r14:r15 = CX and __r15; further
//     arguments in the stack words the caller stores at 0(SP), 2(SP), ... before the call;
//   - the result in AX, a 32-bit result in DX:AX (low in AX), a structure result through the
//     address the caller passes in AX;
//   - near calls (a 2-byte return address), the caller removes its stack arguments;
//   - every routine keeps SI, DI and BP (r10, r9 and the frames of r4..r8); it may change AX,
//     BX, CX, DX, __r11, __r15 and the flags;
//   - DS = ES = SS = CS throughout.
//
// Flags: the 8086 flags an MSP430 flag consumer finds depend on the kind of instruction that
// set them, so every consumer is written for that kind (analysis.h). After sub/cmp/dec the
// MSP430 carry is the 8086 carry inverted (no borrow); after and/bit/xor/sxt it is not-zero;
// after add/inc and the shifts it is the 8086 carry. The emitter may change flags only where
// no later consumer reads them; otherwise it keeps them (pushf/popf, lea, inc).
#include "tools/msp430_to_8086/emitter.h"

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tools/msp430_to_8086/analysis.h"
#include "tools/msp430_to_8086/peephole.h"
#include "tools/msp430_to_8086/registers.h"

namespace msp430_to_8086 {
namespace {

struct Loc {
  enum Kind { kReg, kMem, kImm } kind;
  std::string text;  // register name, memory operand or immediate expression
};

std::string Fmt(const Loc& l) {
  if (l.kind == Loc::kReg) return "%" + l.text;
  if (l.kind == Loc::kImm) return "$" + l.text;
  return l.text;
}

// The instructions an operand needs before and after the one that uses it.
struct Resolved {
  std::vector<std::string> pre;
  Loc loc;
  std::vector<std::string> post;
  std::set<std::string> used;  // 8086 registers it involves
};

bool HasByteForm(const std::string& r) { return r == "ax" || r == "bx" || r == "cx" || r == "dx"; }
std::string Low(const std::string& r) { return std::string(1, r[0]) + "l"; }
std::string High(const std::string& r) { return std::string(1, r[0]) + "h"; }
bool IsAddressRegister(const std::string& r) {
  return r == "bx" || r == "si" || r == "di" || r == "bp";
}

std::optional<long> Number(const std::string& expr) {
  if (expr.empty()) return std::nullopt;
  char* end = nullptr;
  const long v = std::strtol(expr.c_str(), &end, 0);
  if (*end != '\0') return std::nullopt;
  return v;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

const char* KindName(FlagKind k) {
  switch (k) {
    case FlagKind::kUndefined: return "undefined";
    case FlagKind::kAdd: return "add";
    case FlagKind::kSub: return "sub";
    case FlagKind::kLogic: return "logic";
    case FlagKind::kXor: return "xor";
    case FlagKind::kShift: return "shift";
    case FlagKind::kRotate: return "rotate";
    case FlagKind::kCarry: return "carry";
    case FlagKind::kConflict: return "conflict";
  }
  return "";
}

// Kinds after which the 8086 carry is the MSP430 carry.
bool CarryIsCarry(FlagKind k) {
  return k == FlagKind::kAdd || k == FlagKind::kShift || k == FlagKind::kCarry ||
         k == FlagKind::kRotate;
}

// What the emitters of every function share: the numbering of local labels.
struct FileState {
  int sr_labels = 0;
};

class FunctionEmitter {
 public:
  FunctionEmitter(const Function& f, const FunctionFacts& facts, FileState& file,
                  std::vector<std::string>& out)
      : f_(f),
        facts_(facts),
        file_(file),
        out_(out),
        folded_(f.instructions.size(), false),
        sp_extra_(f.instructions.size(), 0) {
    MergeSlotMoves();
  }

  void Run() {
    for (k_ = 0; k_ < f_.instructions.size(); ++k_) {
      const Instruction& i = f_.instructions[k_];
      for (const std::string& line : i.leading) {
        out_.push_back(line);
        if (k_ == 0 && facts_.frame && line == f_.name + ":") {
          Emit("push %bp");
          Emit("mov %sp, %bp");
        }
      }
      if (!folded_[k_]) Instruction1(i);
    }
  }

 private:
  bool IsSlotPush(size_t k) const {
    const Instruction& i = f_.instructions[k];
    return k < facts_.prologue_end && i.op == "push" && facts_.slots.count(i.dst->reg);
  }

  bool IsSlotPop(size_t k) const {
    const Instruction& i = f_.instructions[k];
    if (i.op != "pop" || i.dst->kind != OperandKind::kRegister) return false;
    const auto slot = facts_.slots.find(i.dst->reg);
    return slot != facts_.slots.end() && facts_.sp_offset[k] == slot->second;
  }

  // The pushes that make the slots of r4..r8 and the pops that free them (both through BX)
  // are folded into the sub and add of SP that make and free the frame next to them, where
  // no label lies between and no flag is read after.
  void MergeSlotMoves() {
    const size_t n = f_.instructions.size();
    for (size_t j = 0; j < n; ++j) {
      const Instruction& i = f_.instructions[j];
      if ((i.op != "sub" && i.op != "add") || !i.dst->IsRegister(kSp) || i.byte ||
          i.src->kind != OperandKind::kImmediate || !Number(i.src->expr) || !i.labels.empty() ||
          (facts_.live_after[j] & kAllFlags)) {
        continue;
      }
      if (i.op == "sub") {
        for (size_t k = j;
             k > 0 && IsSlotPush(k - 1) && (k - 1 == 0 || f_.instructions[k - 1].labels.empty());
             --k) {
          folded_[k - 1] = true;
          sp_extra_[j] += 2;
        }
      } else {
        for (size_t k = j + 1; k < n && IsSlotPop(k) && f_.instructions[k].labels.empty(); ++k) {
          folded_[k] = true;
          sp_extra_[j] += 2;
        }
      }
    }
  }

  void Emit(const std::string& s) { out_.push_back("\t" + s); }
  void EmitAll(const std::vector<std::string>& code) {
    for (const std::string& c : code) {
      if (!c.empty() && c.back() == ':') {
        out_.push_back(c);
      } else {
        Emit(c);
      }
    }
  }

  FlagSet Live() const { return facts_.live_after[k_]; }
  const FlagKinds& Kinds() const { return facts_.kinds_before[k_]; }
  int Offset() const { return facts_.sp_offset[k_]; }

  // The BP displacement of the MSP430 stack address entry_SP + a. BP is SP at the entry less
  // the 2 bytes of its own push: the function's frame lies below it, 2 bytes lower than the
  // MSP430 code placed it; the return address and the arguments lie above it.
  static int BpDisplacement(int a) { return a >= 0 ? a + 2 : a; }

  Loc RegLoc(const Instruction& i, int r) const {
    const std::string m = MachineRegister(r);
    if (!m.empty()) return {Loc::kReg, m};
    if (r == 11 || r == 15) {
      return {Loc::kMem, MemoryRegisterSymbol(r)};
    }
    const auto slot = facts_.slots.find(r);
    if (slot != facts_.slots.end()) {
      return {Loc::kMem, std::to_string(BpDisplacement(slot->second)) + "(%bp)"};
    }
    Refuse(i, "register r" + std::to_string(r));
  }

  Resolved Resolve(const Instruction& i, const Operand& o, bool word,
                   const std::string& addr_temp = "bx") const {
    switch (o.kind) {
      case OperandKind::kRegister: {
        const Loc loc = RegLoc(i, o.reg);
        std::set<std::string> used;
        if (loc.kind == Loc::kReg) used.insert(loc.text);
        if (loc.text.find("%bp") != std::string::npos) used.insert("bp");
        return {{}, loc, {}, used};
      }
      case OperandKind::kImmediate: return {{}, {Loc::kImm, o.expr}, {}, {}};
      case OperandKind::kAbsolute: return {{}, {Loc::kMem, o.expr}, {}, {}};
      case OperandKind::kLabel: Refuse(i, "label operand");
      case OperandKind::kIndexed:
      case OperandKind::kPostIncrement: break;
    }
    const bool post_increment = o.kind == OperandKind::kPostIncrement;
    if (o.reg == kSp) {
      if (post_increment) Refuse(i, "@r1+");
      const std::optional<long> x = Number(o.expr);
      if (!x) Refuse(i, "symbolic SP offset");
      return {{}, {Loc::kMem, SpMem(static_cast<int>(*x))}, {}, {"bp"}};
    }
    const Loc base = RegLoc(i, o.reg);
    Resolved r;
    std::string reg;
    if (base.kind == Loc::kReg && (base.text == "si" || base.text == "di" || base.text == "bx")) {
      reg = base.text;
    } else {
      reg = addr_temp;
      r.pre.push_back("mov " + Fmt(base) + ", %" + reg);
      if (base.kind == Loc::kReg) r.used.insert(base.text);
    }
    r.used.insert(reg);
    if (post_increment) {
      const std::string n = word ? "2" : "1";
      if (base.kind == Loc::kReg && IsAddressRegister(base.text)) {
        r.post.push_back("lea " + n + "(%" + base.text + "), %" + base.text);
      } else {
        // The increment must keep the flags the instruction set.
        r.post = {
            "pushf",
            std::string(base.kind == Loc::kMem ? "addw" : "add") + " $" + n + ", " + Fmt(base),
            "popf"};
      }
    }
    const std::string disp = (post_increment || o.expr == "0") ? "" : o.expr;
    r.loc = {Loc::kMem, disp + "(%" + reg + ")"};
    return r;
  }

  std::string SpMem(int x) const { return std::to_string(BpDisplacement(Offset() + x)) + "(%bp)"; }

  static std::optional<Loc> ByteOf(const Loc& l) {
    if (l.kind == Loc::kReg) {
      if (!HasByteForm(l.text)) return std::nullopt;
      return Loc{Loc::kReg, Low(l.text)};
    }
    if (l.kind == Loc::kImm) {
      const std::optional<long> v = Number(l.text);
      if (v) return Loc{Loc::kImm, std::to_string(*v & 0xFF)};
    }
    return l;
  }

  // The byte one above a memory operand.
  static std::string HighByteOf(const std::string& mem) {
    static const std::regex indexed(R"((-?\d+)\((.*)\))");
    std::smatch m;
    if (std::regex_match(mem, m, indexed)) {
      return std::to_string(std::stoi(m[1]) + 1) + "(" + m[2].str() + ")";
    }
    if (!mem.empty() && mem[0] == '(') return "1" + mem;
    return "1+" + mem;
  }

  // Whether a byte operation into DST must clear its upper byte, as the MSP430 does: only
  // where that byte is read later.
  bool HighByteLive(const Operand& dst) const {
    return dst.kind != OperandKind::kRegister ||
           ((facts_.high_bytes_live_after[k_] >> dst.reg) & 1);
  }

  // A byte operation on an MSP430 register clears its upper byte.
  std::vector<std::string> ClearHigh(const Loc& dloc, bool byte, bool writes,
                                     const Operand& dst) const {
    if (!byte || !writes || dst.kind != OperandKind::kRegister || !HighByteLive(dst)) return {};
    if (dloc.kind == Loc::kReg) return {"movb $0, %" + High(dloc.text)};
    return {"movb $0, " + HighByteOf(dloc.text)};
  }

  std::set<std::string> RegsOf(const Instruction& i, const Operand& o) const {
    if (o.kind == OperandKind::kRegister || o.kind == OperandKind::kPostIncrement ||
        o.kind == OperandKind::kIndexed) {
      if (o.kind == OperandKind::kIndexed && o.reg == kSp) return {"bp"};
      const Loc l = RegLoc(i, o.reg);
      if (l.kind == Loc::kReg) return {l.text};
    }
    return {};
  }

  // Whether the 8086 register R holds no value that is read after this instruction.
  bool Free(const std::string& r) const {
    static const std::map<std::string, int> held = {
        {"ax", 12}, {"dx", 13}, {"cx", 14}, {"si", 10}, {"di", 9}};
    if (r == "bx") return true;
    const auto it = held.find(r);
    return it != held.end() && !((facts_.registers_live_after[k_] >> it->second) & 1);
  }

  // A register the instruction does not use, for a value (byte-capable) or an address: BX, or
  // one whose value is not read later, or else one saved around the instruction (SPILLS).
  std::optional<std::string> FreeTemporary(const std::set<std::string>& avoid, bool need_byte,
                                           bool need_address) const {
    for (const char* r : {"bx", "dx", "cx", "ax", "si", "di"}) {
      if (!avoid.count(r) && Free(r) && (!need_byte || HasByteForm(r)) &&
          (!need_address || IsAddressRegister(r))) {
        return r;
      }
    }
    return std::nullopt;
  }

  std::string Temporary(const Instruction& i, const std::set<std::string>& avoid, bool need_byte,
                        bool need_address, std::vector<std::string>& spills) const {
    if (const std::optional<std::string> r = FreeTemporary(avoid, need_byte, need_address))
      return *r;
    for (const char* r : {"dx", "cx", "ax", "si", "di"}) {
      if (!avoid.count(r) && (!need_byte || HasByteForm(r)) &&
          (!need_address || IsAddressRegister(r))) {
        spills.push_back(r);
        return r;
      }
    }
    Refuse(i, "out of temporaries");
  }

  void Finish(std::vector<std::string> code, bool flags_clobbered) {
    if (flags_clobbered && (Live() & kAllFlags)) {
      code.insert(code.begin(), "pushf");
      code.push_back("popf");
    }
    EmitAll(code);
  }

  void Instruction1(const Instruction& i) {
    const std::string& op = i.op;
    if (op.size() >= 2 && op[0] == 'j') return Jump(i);
    if (op == "ret") return Return(i);
    if (op == "nop") return Emit("nop");
    if (op == "clrc") return Emit("clc");
    if (op == "setc") return Emit("stc");
    if (op == "call") return Call(i);
    if (op == "br") return Branch(i);
    if (op == "push") return Push(i);
    if (op == "pop") return Pop(i);
    if (i.src && i.src->IsRegister(kSp)) {
      if (op != "mov") Refuse(i, "SP read by " + op);
      return SpValue(i);
    }
    if (i.src && i.src->IsRegister(kSr)) return SrRead(i);
    if (op == "inc" || op == "incd" || op == "dec" || op == "decd") {
      return IncDec(i, op.rfind("inc", 0) == 0, op.back() == 'd' ? 2 : 1);
    }
    if (sp_extra_[k_] != 0) {
      return Emit(op + " $" + std::to_string(*Number(i.src->expr) + sp_extra_[k_]) + ", %sp");
    }
    if (const std::optional<int> step = StepOf(i)) return IncDec(i, *step > 0, std::abs(*step));
    if (op == "rra" || op == "rrc" || op == "swpb" || op == "sxt" || op == "inv") return Single(i);
    Alu(i);
  }

  void Return(const Instruction& i) {
    if (Offset() != 0) Refuse(i, "return with the stack not balanced");
    if (facts_.frame) Emit("pop %bp");
    Emit("ret");
  }

  void Call(const Instruction& i) {
    if (i.dst->kind == OperandKind::kImmediate) return Emit("call " + i.dst->expr);
    const Resolved d = Resolve(i, *i.dst, true);
    EmitAll(d.pre);
    Emit("call *" + Fmt(d.loc));
    EmitAll(d.post);
  }

  void Branch(const Instruction& i) {
    if (i.dst->kind == OperandKind::kImmediate) {
      if (Offset() != 0) Refuse(i, "tail call with the stack not balanced");
      if (facts_.frame) Emit("pop %bp");
      return Emit("jmp " + i.dst->expr);
    }
    if (facts_.frame && !facts_.table_branches.count(k_)) {
      Refuse(i, "indirect branch in a function with a frame");
    }
    const Resolved d = Resolve(i, *i.dst, true);
    EmitAll(d.pre);
    Emit("jmp *" + Fmt(d.loc));
  }

  void Jump(const Instruction& i) {
    const std::string& op = i.op;
    const std::string& target = i.dst->expr;
    if (op == "jmp") return Emit("jmp " + target);
    if (op == "jeq" || op == "jz" || op == "jne" || op == "jnz" || op == "jn") {
      const FlagSet flag = op == "jn" ? kN : kZ;
      if (KindOf(Kinds(), flag) == FlagKind::kUndefined) Refuse(i, "jump on undefined flags");
      const std::string x = op == "jn" ? "js" : (op == "jeq" || op == "jz") ? "je" : "jne";
      return Emit(x + " " + target);
    }
    if (op == "jge" || op == "jl") {
      const FlagKind vk = KindOf(Kinds(), kV);
      if (vk != FlagKind::kAdd && vk != FlagKind::kSub && vk != FlagKind::kLogic &&
          vk != FlagKind::kShift) {
        Refuse(i, std::string("signed jump after ") + KindName(vk));
      }
      return Emit(op + " " + target);
    }
    const bool want_carry = op == "jc" || op == "jhs";
    const FlagKind ck = KindOf(Kinds(), kC);
    std::string x;
    if (CarryIsCarry(ck)) {
      x = want_carry ? "jc" : "jnc";
    } else if (ck == FlagKind::kSub) {
      x = want_carry ? "jae" : "jb";
    } else if (ck == FlagKind::kLogic || ck == FlagKind::kXor) {
      x = want_carry ? "jnz" : "jz";
    } else {
      Refuse(i, std::string("carry jump after ") + KindName(ck));
    }
    Emit(x + " " + target);
  }

  void Push(const Instruction& i) {
    const Operand& o = *i.dst;
    if (i.byte) Refuse(i, "push.b");
    if (k_ < facts_.prologue_end && o.kind == OperandKind::kRegister && facts_.slots.count(o.reg)) {
      return Emit("push %bx");  // makes the register's frame slot
    }
    const Resolved r = Resolve(i, o, true);
    EmitAll(r.pre);
    if (r.loc.kind == Loc::kImm) {
      Emit("mov " + Fmt(r.loc) + ", %bx");
      Emit("push %bx");
    } else {
      Emit(std::string(r.loc.kind == Loc::kMem ? "pushw " : "push ") + Fmt(r.loc));
    }
    EmitAll(r.post);
  }

  void Pop(const Instruction& i) {
    const Operand& o = *i.dst;
    if (i.byte) Refuse(i, "pop.b");
    // Its address would be taken after SP moved on: not a form clang writes.
    if (o.kind == OperandKind::kIndexed && o.reg == kSp) Refuse(i, "pop into a stack operand");
    if (o.kind == OperandKind::kRegister) {
      const auto slot = facts_.slots.find(o.reg);
      if (slot != facts_.slots.end() && Offset() == slot->second) return Emit("pop %bx");
    }
    const Resolved r = Resolve(i, o, true);
    EmitAll(r.pre);
    Emit(std::string(r.loc.kind == Loc::kMem ? "popw " : "pop ") + Fmt(r.loc));
    EmitAll(r.post);
  }

  // mov r1, rX: the address of the stack word at 0(r1) as the MSP430 code sees it. The frame
  // lies 2 bytes lower than the MSP430 layout, consistently for all of it, so the address of
  // a local object stays right; an add of a constant that follows is folded in, so that an
  // address above the frame (an argument) is right too. What this cannot see: an address
  // made from SP plus a register that reaches past the frame into the arguments would be 2
  // bytes low; clang addresses arguments at constant offsets.
  void SpValue(const Instruction& i) {
    const Operand& dst = *i.dst;
    int x = 0;
    bool fold = false;
    if (k_ + 1 < f_.instructions.size()) {
      const Instruction& next = f_.instructions[k_ + 1];
      if (next.op == "add" && !next.byte && *next.dst == dst &&
          next.src->kind == OperandKind::kImmediate && Number(next.src->expr) &&
          next.labels.empty() && !(facts_.live_after[k_ + 1] & kAllFlags)) {
        x = static_cast<int>(*Number(next.src->expr));
        fold = true;
      }
    }
    if (!fold && Offset() >= 0) Refuse(i, "SP value at the return address");
    const std::string disp = std::to_string(BpDisplacement(Offset() + x));
    const Resolved d = Resolve(i, dst, true);
    if (d.loc.kind == Loc::kReg) {
      Emit("lea " + disp + "(%bp), %" + d.loc.text);
    } else {
      Emit("lea " + disp + "(%bp), %bx");
      EmitAll(d.pre);
      Emit("mov %bx, " + Fmt(d.loc));
    }
    if (fold) folded_[k_ + 1] = true;
  }

  // A read of the status register: clang's MSP430 code reads it only to turn a condition into
  // 0 or 1 (C, or Z after a shift), so bit 0 (C) and bit 1 (Z) are made inline; the other
  // bits read as 0. The flags are kept.
  void SrRead(const Instruction& i) {
    const FlagKind ck = KindOf(Kinds(), kC);
    const FlagKind zk = KindOf(Kinds(), kZ);
    const bool carry_then_z =
        (ck == FlagKind::kAdd || ck == FlagKind::kShift || ck == FlagKind::kCarry) &&
        (zk == FlagKind::kAdd || zk == FlagKind::kShift);
    if (zk != ck && !carry_then_z) {
      Refuse(i,
             std::string("SR read with C of kind ") + KindName(ck) + ", Z of kind " + KindName(zk));
    }
    std::string dest = "%bx";
    std::string w;
    std::vector<std::string> post;
    if (i.op == "mov") {
      const Resolved d = Resolve(i, *i.dst, true);
      EmitAll(d.pre);
      dest = Fmt(d.loc);
      w = d.loc.kind == Loc::kMem ? "w" : "";
      post = d.post;
    } else if (i.byte) {
      Refuse(i, "byte operation on SR");
    }
    EmitAll(StatusWord(i, ck, dest, w));
    EmitAll(post);
    if (i.op != "mov") ApplyStatusWord(i);
  }

  // C (bit 0) and Z (bit 1) into DEST (memory where W is "w") from the 8086 flags that an
  // instruction of kind CK left.
  std::vector<std::string> StatusWord(const Instruction& i, FlagKind ck, const std::string& dest,
                                      const std::string& w) {
    const std::string label = ".Lsr" + std::to_string(++file_.sr_labels);
    const std::string mov = "mov" + w + " ";
    // Where no flag is read later, a register is set from the carry itself (sbb, adc).
    const bool clobber = !(Live() & kAllFlags) && w.empty();
    if (ck == FlagKind::kSub && clobber) {  // 3 where Z, else 1 - borrow
      return {"mov $3, " + dest, "je " + label, "sbb " + dest + ", " + dest, "inc " + dest,
              label + ":"};
    }
    if (ck == FlagKind::kSub) {  // C = no borrow; Z implies no borrow
      return {mov + "$3, " + dest, "je " + label,       mov + "$1, " + dest,
              "jae " + label,      mov + "$0, " + dest, label + ":"};
    }
    if (ck == FlagKind::kLogic || ck == FlagKind::kXor) {  // C = not Z
      return {mov + "$2, " + dest, "je " + label, mov + "$1, " + dest, label + ":"};
    }
    if (CarryIsCarry(ck) && clobber) {  // 2 where Z, plus the carry
      return {"mov $0, " + dest, "jne " + label, "mov $2, " + dest, label + ":", "adc $0, " + dest};
    }
    if (CarryIsCarry(ck)) {  // C is the carry, Z independent
      // The add changes the flags only where Z was set: they are put back.
      return {"pushf",      mov + "$0, " + dest, "jnc " + label + "a",       mov + "$1, " + dest,
              label + "a:", "jne " + label,      "add" + w + " $2, " + dest, label + ":",
              "popf"};
    }
    Refuse(i, std::string("SR read after ") + KindName(ck));
  }

  // bic/bis/and/bit/xor/add with SR as the source: the status word, made in BX, applied.
  void ApplyStatusWord(const Instruction& i) {
    const Resolved d = Resolve(i, *i.dst, true);
    if (!d.pre.empty()) Refuse(i, "SR operation into memory through a register");
    static const std::map<std::string, std::string> ops = {{"bic", "and"}, {"bis", "or"},
                                                           {"and", "and"}, {"bit", "test"},
                                                           {"xor", "xor"}, {"add", "add"}};
    const auto x = ops.find(i.op);
    if (x == ops.end()) Refuse(i, i.op + " of SR");
    std::vector<std::string> apply;
    if (i.op == "bic") apply.push_back("not %bx");
    apply.push_back(x->second + " %bx, " + Fmt(d.loc));
    Finish(apply, i.op == "bic" || i.op == "bis");
  }

  // What add or sub of an immediate 1 or 2 (either sign) adds: their Z, N and V are those of
  // inc or dec once or twice; only their carry differs.
  static std::optional<int> StepOf(const Instruction& i) {
    if ((i.op != "add" && i.op != "sub") || i.src->kind != OperandKind::kImmediate)
      return std::nullopt;
    const std::optional<long> v = Number(i.src->expr);
    if (!v || (*v != 1 && *v != -1 && *v != 2 && *v != -2)) return std::nullopt;
    return static_cast<int>(i.op == "add" ? *v : -*v);
  }

  void IncDec(const Instruction& i, bool increment, int n) {
    // inc/dec keep the carry; twice inc/dec gives another overflow than add #2.
    const bool short_form = !i.byte && !(Live() & kC) && (n == 1 || !(Live() & kV));
    if (!short_form && (i.op == "add" || i.op == "sub")) return Alu(i);
    if (!short_form) {
      Instruction as_alu = i;
      as_alu.op = increment ? "add" : "sub";
      as_alu.src = Operand{OperandKind::kImmediate, -1, std::to_string(n)};
      return Alu(as_alu);
    }
    const Resolved d = Resolve(i, *i.dst, true);
    EmitAll(d.pre);
    const std::string x = increment ? "inc" : "dec";
    if (d.loc.kind == Loc::kReg) {
      for (int k = 0; k < n; ++k) Emit(x + " " + Fmt(d.loc));
    } else if (n == 1) {
      Emit(x + "w " + Fmt(d.loc));
    } else {
      Emit(std::string(increment ? "addw" : "subw") + " $2, " + Fmt(d.loc));
    }
    EmitAll(d.post);
  }

  // A byte operation on SI or DI, which have no byte form, through BL.
  std::vector<std::string> ThroughBl(const std::string& reg, const std::string& op,
                                     const Operand& dst) const {
    std::vector<std::string> code = {"mov %" + reg + ", %bx", op + " %bl"};
    if (HighByteLive(dst)) code.push_back("movb $0, %bh");
    code.push_back("mov %bx, %" + reg);
    return code;
  }

  // rra and rrc; rrc takes the MSP430 carry, so a cmc first after a kind that inverts it.
  std::vector<std::string> RotateRight(const Instruction& i, const Resolved& d) const {
    std::vector<std::string> code;
    if (i.op == "rrc") {
      const FlagKind ck = KindOf(Kinds(), kC);
      if (ck == FlagKind::kSub) {
        code.push_back("cmc");
      } else if (!CarryIsCarry(ck)) {
        Refuse(i, std::string("rrc after carry of kind ") + KindName(ck));
      }
    }
    const std::string x = i.op == "rra" ? "sar" : "rcr";
    if (!i.byte) {
      code.push_back(x + (d.loc.kind == Loc::kMem ? "w" : "") + " $1, " + Fmt(d.loc));
    } else if (const std::optional<Loc> b = ByteOf(d.loc)) {
      code.push_back(x + "b $1, " + Fmt(*b));
      Append(code, ClearHigh(d.loc, true, true, *i.dst));
    } else {
      Append(code, ThroughBl(d.loc.text, x + "b $1,", *i.dst));
    }
    return code;
  }

  std::vector<std::string> SwapBytes(const Instruction& i, const Resolved& d) const {
    if (i.byte) Refuse(i, "swpb.b");
    const std::string& l = d.loc.text;
    if (d.loc.kind == Loc::kReg && HasByteForm(l)) return {"xchg %" + High(l) + ", %" + Low(l)};
    if (d.loc.kind == Loc::kReg)
      return {"xchg %" + l + ", %ax", "xchg %ah, %al", "xchg %" + l + ", %ax"};
    if (!d.used.count("bx")) return {"mov " + l + ", %bx", "xchg %bh, %bl", "mov %bx, " + l};
    return {"push %ax", "mov " + l + ", %ax", "xchg %ah, %al", "mov %ax, " + l, "pop %ax"};
  }

  // cbw works on AL only: other places are exchanged with AX around it. cbw sets no flag, so
  // a test makes them where they are read.
  std::vector<std::string> SignExtend(const Instruction& i, const Resolved& d) const {
    if (i.byte) Refuse(i, "sxt.b");
    const bool mem = d.loc.kind == Loc::kMem;
    std::vector<std::string> code;
    if (!mem && d.loc.text == "ax") {
      code.push_back("cbw");
    } else {
      code = {"xchg %ax, " + Fmt(d.loc), "cbw", "xchg %ax, " + Fmt(d.loc)};
    }
    if (Live() & kAllFlags) {
      code.push_back(mem ? "cmpw $0, " + d.loc.text : "test " + Fmt(d.loc) + ", " + Fmt(d.loc));
    }
    return code;
  }

  // not sets no flag: where they are read, an xor with all ones (whose overflow differs).
  std::vector<std::string> Invert(const Instruction& i, const Resolved& d) const {
    if (Live() & kV) Refuse(i, "V of inv");
    const bool flags = Live() & kAllFlags;
    const bool mem = d.loc.kind == Loc::kMem;
    const std::optional<Loc> b = i.byte ? ByteOf(d.loc) : d.loc;
    if (!b) return ThroughBl(d.loc.text, flags ? "xorb $255," : "notb", *i.dst);
    const std::string x =
        flags ? std::string("xor") + (i.byte ? "b $255," : (mem ? "w $65535," : " $65535,"))
              : std::string("not") + (i.byte ? "b" : (mem ? "w" : ""));
    std::vector<std::string> code = {x + " " + Fmt(*b)};
    Append(code, ClearHigh(d.loc, i.byte, true, *i.dst));
    return code;
  }

  void Single(const Instruction& i) {
    const Resolved d = Resolve(i, *i.dst, !i.byte);
    std::vector<std::string> code = d.pre;
    if (i.op == "rra" || i.op == "rrc") {
      Append(code, RotateRight(i, d));
    } else if (i.op == "swpb") {
      Append(code, SwapBytes(i, d));
    } else if (i.op == "sxt") {
      Append(code, SignExtend(i, d));
    } else {
      Append(code, Invert(i, d));
    }
    Append(code, d.post);
    EmitAll(code);
  }

  // A byte operation from SI or DI into SI or DI: the destination's low byte in BL, the
  // source's in DL (DX saved around it) unless both are the same register.
  std::vector<std::string> BetweenSiAndDi(const Instruction& i, const std::string& from,
                                          const std::string& to, const std::string& xop,
                                          bool invert_src, bool writes) const {
    const bool same = from == to;
    if (same && invert_src) Refuse(i, "bic.b of a register from itself");
    std::vector<std::string> code;
    if (!same) code.push_back("push %dx");
    code.push_back("mov %" + to + ", %bx");
    const std::string source = same ? "%bl" : "%dl";
    if (!same) code.push_back("mov %" + from + ", %dx");
    if (invert_src) {
      Append(code, {"notb %bl", "orb " + source + ", %bl", "notb %bl"});
    } else {
      code.push_back(xop + "b " + source + ", %bl");
    }
    if (writes && HighByteLive(*i.dst)) code.push_back("movb $0, %bh");
    if (writes) code.push_back("mov %bx, %" + to);
    if (!same) code.push_back("pop %dx");
    return code;
  }

  // A two-operand instruction as the 8086 code needs it: its mnemonic, its source resolved,
  // where its destination lies, and the temporaries it takes.
  struct AluForm {
    std::string xop;  // the 8086 mnemonic
    bool byte = false;
    bool writes = false;  // not cmp or bit
    Resolved s;
    bool invert_src = false;  // bic of a register or memory source
    Loc dreg{Loc::kReg, ""};  // the destination register's place, for a register destination
    bool d_is_mem = true;
    bool d_needs_address = false;  // an indexed destination through AX, CX, DX or memory
    bool byte_sidi_dst = false;    // a byte operation into SI or DI
    bool s_is_sidi = false;
    bool need_t = false;  // the value goes through a temporary t
    std::string t;
    std::string a = "bx";  // the destination's address register
    std::vector<std::string> spills;
  };

  // adc adds CF where addc adds C; sbb subtracts CF where subc subtracts not-C: after a kind
  // whose 8086 carry is the inverse of the MSP430's, a cmc first.
  std::vector<std::string> CarryIn(const Instruction& i) const {
    if (i.op != "addc" && i.op != "subc") return {};
    const FlagKind ck = KindOf(Kinds(), kC);
    if (!CarryIsCarry(ck) && ck != FlagKind::kSub) {
      Refuse(i, std::string("carry of kind ") + KindName(ck) + " consumed by " + i.op);
    }
    if ((i.op == "addc") != CarryIsCarry(ck)) return {"cmc"};
    return {};
  }

  AluForm FormOf(const Instruction& i) const {
    static const std::map<std::string, std::string> ops = {
        {"mov", "mov"},  {"add", "add"}, {"addc", "adc"}, {"sub", "sub"},
        {"subc", "sbb"}, {"cmp", "cmp"}, {"and", "and"},  {"bit", "test"},
        {"bis", "or"},   {"bic", "and"}, {"xor", "xor"}};
    const auto found = ops.find(i.op);
    if (found == ops.end()) Refuse(i, "unhandled instruction " + i.op);
    AluForm f;
    f.xop = found->second;
    f.byte = i.byte;
    f.writes = i.op != "cmp" && i.op != "bit";
    f.s = Resolve(i, *i.src, !i.byte, "bx");
    if (i.op == "bic" && f.s.loc.kind == Loc::kImm) {
      const std::optional<long> v = Number(f.s.loc.text);
      f.s.loc.text = v ? std::to_string(~*v & (i.byte ? 0xFF : 0xFFFF)) : "~(" + f.s.loc.text + ")";
    } else if (i.op == "bic") {
      f.invert_src = true;
    }
    const Operand& dst = *i.dst;
    if (dst.kind == OperandKind::kRegister) {
      f.dreg = RegLoc(i, dst.reg);
      f.d_is_mem = f.dreg.kind == Loc::kMem;
    } else if (dst.kind != OperandKind::kAbsolute && dst.reg != kSp) {
      const Loc base = RegLoc(i, dst.reg);
      f.d_needs_address = !(base.kind == Loc::kReg &&
                            (base.text == "si" || base.text == "di" || base.text == "bx"));
    }
    f.byte_sidi_dst = f.byte && dst.kind == OperandKind::kRegister && f.dreg.kind == Loc::kReg &&
                      !HasByteForm(f.dreg.text);
    f.s_is_sidi = f.s.loc.kind == Loc::kReg && !HasByteForm(f.s.loc.text);
    f.need_t = f.invert_src || (f.s.loc.kind == Loc::kMem && f.d_is_mem) ||
               (f.byte && f.s_is_sidi) || f.byte_sidi_dst;
    if (f.need_t) ChooseTemporaries(i, f);
    return f;
  }

  // BX for the value unless the source's address needs it; where the destination's address
  // needs a register too, the value in a free one, else the address in one (saved if need be).
  void ChooseTemporaries(const Instruction& i, AluForm& f) const {
    f.t = "bx";
    if (AxServesAbsolute(i, f)) {
      f.t = "ax";
      return;
    }
    if (f.byte_sidi_dst && i.op != "mov" && f.s.used.count("bx")) {
      std::set<std::string> avoid = f.s.used;
      avoid.insert(f.dreg.text);
      f.t = Temporary(i, avoid, true, false, f.spills);
    }
    if (!f.d_needs_address) return;
    std::set<std::string> avoid = f.s.used;
    avoid.insert("bx");
    for (const std::string& r : RegsOf(i, *i.dst)) avoid.insert(r);
    const std::optional<std::string> value =
        f.t == "bx" ? FreeTemporary(avoid, f.byte, false) : std::nullopt;
    if (value) {
      f.t = *value;
    } else {
      avoid.insert(f.t);
      f.a = Temporary(i, avoid, false, true, f.spills);
    }
  }

  // The 8086 moves AX and AL to and from an absolute address in one byte less than any other
  // register: AX takes the value where it is free and the instruction needs no address register.
  bool AxServesAbsolute(const Instruction& i, const AluForm& f) const {
    const auto absolute = [](const Loc& l) {
      return l.kind == Loc::kMem && l.text.find('(') == std::string::npos;
    };
    const bool dst_absolute = i.dst->kind == OperandKind::kAbsolute ||
                              (i.dst->kind == OperandKind::kRegister && absolute(f.dreg));
    return !f.byte_sidi_dst && !f.d_needs_address && f.s.pre.empty() &&
           (absolute(f.s.loc) || dst_absolute) && Free("ax") && !f.s.used.count("ax") &&
           !RegsOf(i, *i.dst).count("ax");
  }

  // A byte operation into SI or DI, which have no byte form: through the temporary's low byte.
  std::vector<std::string> ByteIntoSiDi(const Instruction& i, const AluForm& f) const {
    const Operand& dst = *i.dst;
    const std::string& t = f.t;
    std::vector<std::string> code;
    if (f.s_is_sidi && i.op == "mov") {
      code.push_back("mov " + Fmt(f.s.loc) + ", %bx");
      if (HighByteLive(dst)) code.push_back("movb $0, %bh");
      code.push_back("mov %bx, " + Fmt(f.dreg));
      return code;
    }
    if (f.s_is_sidi)
      return BetweenSiAndDi(i, f.s.loc.text, f.dreg.text, f.xop, f.invert_src, f.writes);
    const Loc sb = *ByteOf(f.s.loc);
    if (i.op == "mov" && f.s.loc.kind == Loc::kImm) return {"mov " + Fmt(sb) + ", " + Fmt(f.dreg)};
    if (i.op == "mov") {
      code = f.s.pre;
      code.push_back("movb " + Fmt(sb) + ", %" + Low(t));
      if (HighByteLive(dst)) code.push_back("movb $0, %" + High(t));
      code.push_back("mov %" + t + ", " + Fmt(f.dreg));
      Append(code, f.s.post);
      return code;
    }
    code.push_back("mov " + Fmt(f.dreg) + ", %" + t);
    Append(code, f.s.pre);
    if (f.invert_src) {
      // d and not s as not(not d or s): no second register for the inverted source.
      Append(code, {"notb %" + Low(t), "orb " + Fmt(sb) + ", %" + Low(t), "notb %" + Low(t)});
    } else {
      code.push_back(f.xop + "b " + Fmt(sb) + ", %" + Low(t));
    }
    Append(code, f.s.post);
    if (f.writes && HighByteLive(dst)) code.push_back("movb $0, %" + High(t));
    if (f.writes) code.push_back("mov %" + t + ", " + Fmt(f.dreg));
    return code;
  }

  // The source's value (inverted for bic) in the temporary, then the operation on the
  // destination: memory to memory, or a source the operation cannot take as it is.
  std::vector<std::string> ThroughTemporary(const Instruction& i, const AluForm& f) const {
    const Operand& dst = *i.dst;
    const std::string& t = f.t;
    std::vector<std::string> code = f.s.pre;
    Loc tl{Loc::kReg, f.byte ? Low(t) : t};
    const std::optional<Loc> sb = f.byte ? ByteOf(f.s.loc) : f.s.loc;
    if (sb && f.byte) {
      code.push_back("movb " + Fmt(*sb) + ", %" + Low(t));
    } else {
      code.push_back("mov " + Fmt(f.s.loc) + ", %" + t);
    }
    if (f.invert_src) code.push_back(std::string(f.byte ? "notb %" : "not %") + tl.text);
    Append(code, f.s.post);
    const Resolved d = Resolve(i, dst, !f.byte, f.a);
    Append(code, d.pre);
    if (f.byte && i.op == "mov" && dst.kind == OperandKind::kRegister && d.loc.kind == Loc::kMem &&
        HighByteLive(dst)) {
      // A byte into a register kept in memory: the whole word.
      Append(code, {"movb $0, %" + High(t), "mov %" + t + ", " + Fmt(d.loc)});
    } else {
      const Loc db = f.byte ? *ByteOf(d.loc) : d.loc;
      code.push_back(f.xop + (f.byte ? "b " : " ") + Fmt(tl) + ", " + Fmt(db));
      Append(code, ClearHigh(d.loc, f.byte, f.writes, dst));
    }
    Append(code, d.post);
    return code;
  }

  // An operation the 8086 has in this form, source and destination as they are.
  std::vector<std::string> Direct(const Instruction& i, const AluForm& f) const {
    const Operand& dst = *i.dst;
    const Resolved d = Resolve(i, dst, !f.byte, f.a);
    std::vector<std::string> code = f.s.pre;
    Append(code, d.pre);
    if (f.byte) {
      Append(code, DirectByte(i, f, d.loc));
    } else {
      Append(code, DirectWord(i, f, d.loc));
    }
    Append(code, f.s.post);
    Append(code, d.post);
    return code;
  }

  std::vector<std::string> DirectByte(const Instruction& i, const AluForm& f,
                                      const Loc& dloc) const {
    const Operand& dst = *i.dst;
    const Loc sb = *ByteOf(f.s.loc);
    const Loc db = *ByteOf(dloc);
    const bool numeric = sb.kind == Loc::kImm && Number(sb.text).has_value();
    // An immediate byte into a register whose upper byte is read later: the whole word at once.
    if (i.op == "mov" && numeric && HighByteLive(dst) && dst.kind == OperandKind::kRegister) {
      return {std::string(dloc.kind == Loc::kReg ? "mov " : "movw ") + Fmt(sb) + ", " + Fmt(dloc)};
    }
    const std::string sfx = (sb.kind != Loc::kReg && db.kind != Loc::kReg) ? "b" : "";
    std::vector<std::string> code = {f.xop + sfx + " " + Fmt(sb) + ", " + Fmt(db)};
    Append(code, ClearHigh(dloc, f.byte, f.writes, dst));
    return code;
  }

  std::vector<std::string> DirectWord(const Instruction& i, const AluForm& f,
                                      const Loc& dloc) const {
    const Loc& sloc = f.s.loc;
    const std::string sfx = (sloc.kind != Loc::kReg && dloc.kind != Loc::kReg) ? "w" : "";
    const bool zero = sloc.kind == Loc::kImm && sloc.text == "0";
    if (i.op == "mov" && zero && dloc.kind == Loc::kReg && !(Live() & kAllFlags)) {
      return {"xor " + Fmt(dloc) + ", " + Fmt(dloc)};
    }
    if (i.op == "cmp" && zero && dloc.kind == Loc::kReg)
      return {"test " + Fmt(dloc) + ", " + Fmt(dloc)};
    if (i.op == "mov" && sloc.kind == Loc::kReg && dloc.kind == Loc::kReg && sloc.text == dloc.text)
      return {};
    return {f.xop + sfx + " " + Fmt(sloc) + ", " + Fmt(dloc)};
  }

  void Alu(const Instruction& i) {
    const std::vector<std::string> carry = CarryIn(i);
    const AluForm f = FormOf(i);
    std::vector<std::string> code;
    for (const std::string& r : f.spills) code.push_back("push %" + r);
    Append(code, carry);
    if (f.byte_sidi_dst) {
      Append(code, ByteIntoSiDi(i, f));
    } else if (f.byte && i.op == "mov" && f.s_is_sidi && f.dreg.kind == Loc::kReg &&
               !f.dreg.text.empty()) {
      // mov.b from SI or DI into a byte register: the whole word, then its upper byte cleared.
      code.push_back("mov " + Fmt(f.s.loc) + ", " + Fmt(f.dreg));
      Append(code, ClearHigh(f.dreg, f.byte, f.writes, *i.dst));
    } else if (f.need_t) {
      Append(code, ThroughTemporary(i, f));
    } else {
      Append(code, Direct(i, f));
    }
    for (auto r = f.spills.rbegin(); r != f.spills.rend(); ++r) code.push_back("pop %" + *r);
    // bis and bic keep the MSP430 flags; or and and change the 8086's.
    Finish(code, i.op == "bis" || i.op == "bic");
  }

  const Function& f_;
  const FunctionFacts& facts_;
  FileState& file_;
  std::vector<std::string>& out_;
  std::vector<bool> folded_;   // instructions folded into one next to them
  std::vector<int> sp_extra_;  // what a sub or add of SP makes or frees for folded slots
  size_t k_ = 0;
};

}  // namespace

std::string Translate(const Program& program) {
  std::vector<std::string> out = {"\t.code16", "\t.arch i8086"};
  FileState file;
  for (const Piece& piece : program.pieces) {
    if (!piece.function) {
      out.push_back(piece.line);
      continue;
    }
    const FunctionFacts facts = Analyse(*piece.function, program.jump_tables);
    std::vector<std::string> lines;
    FunctionEmitter(*piece.function, facts, file, lines).Run();
    ForwardKnownWords(lines);
    JumpToTailCalls(lines);
    out.insert(out.end(), lines.begin(), lines.end());
  }
  std::ostringstream text;
  for (const std::string& line : out) text << line << '\n';
  return text.str();
}

}  // namespace msp430_to_8086
