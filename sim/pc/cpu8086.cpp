#include "sim/pc/cpu8086.h"

#include <stdio.h>

namespace sim {
namespace {

// The ModR/M byte of an instruction and what it costs to form its address.
struct Operand {
  uint8_t mod = 0, reg = 0, rm = 0;
  uint8_t length = 1;    // the ModR/M byte and its displacement
  uint16_t address = 0;  // effective-address cycles, 0 for a register operand
  bool memory() const { return mod != 3; }
};

Operand ReadOperand(const uint8_t* modrm, bool segment_override) {
  Operand o;
  o.mod = uint8_t(*modrm >> 6);
  o.reg = uint8_t((*modrm >> 3) & 7);
  o.rm = uint8_t(*modrm & 7);
  if (o.mod == 3) return o;
  if (o.mod == 0 && o.rm == 6) {
    o.length = 3;
    o.address = 6;
  } else {
    // [BX+SI] and [BP+DI] take 7, [BP+SI] and [BX+DI] 8, one register 5; a displacement adds 4.
    static constexpr uint8_t kBase[8] = {7, 8, 8, 7, 5, 5, 5, 5};
    o.length = uint8_t(1 + o.mod);
    o.address = uint16_t(kBase[o.rm] + (o.mod != 0 ? 4 : 0));
  }
  if (segment_override) o.address = uint16_t(o.address + 2);
  return o;
}

// Mean cycles of the multiplications and divisions (F6h/F7h /4 to /7), byte and word, register
// operand; a memory operand adds 6 for the byte and word forms alike, then its address time.
constexpr uint16_t kMulDivRegister[4][2] = {{73, 125}, {89, 141}, {85, 153}, {106, 174}};
constexpr uint16_t kMulDivMemory[4][2] = {{79, 131}, {95, 147}, {91, 159}, {112, 180}};

// The 8086 instruction whose opcode byte `p` points at, past its prefixes, or its refusal.
Instruction8086 Cost8086(const uint8_t* p, bool segment_override) {
  const uint8_t op = p[0];
  const bool word = (op & 1) != 0;
  const uint16_t size = word ? 2 : 1;  // bytes of a memory operand
  const uint16_t wait = word ? 4 : 0;  // the 8088's second bus cycle for a word
  Instruction8086 ins;
  // A refusal: the opcode, then a ModR/M operand when `operand`, then `immediate` bytes. An
  // opcode or prefix only the 386 has gets its own byte alone, as its length is the 386's.
  auto refused = [&](const char* why, bool operand = false, uint8_t immediate = 0) {
    ins.refusal = why;
    ins.length = uint8_t(1 + (operand ? ReadOperand(p + 1, false).length : 0) + immediate);
    return ins;
  };
  auto plain = [&](uint16_t execution, uint16_t data, uint8_t length) {
    ins.execution = execution;
    ins.data_bytes = data;
    ins.length = uint8_t(1 + length);
    return ins;
  };
  // A conditional transfer: `taken` cycles when it jumps (or INTO interrupts), `not_taken` when
  // it goes on to the next instruction.
  auto conditional = [&](uint16_t taken, uint16_t not_taken, uint8_t length) {
    plain(not_taken, 0, length);
    ins.execution_taken = taken;
    return ins;
  };
  // An instruction with a ModR/M operand: `reg_time` for a register operand; for a memory one
  // `mem_time` + address time + the word waits of `accesses` bus transfers of the operand.
  auto modrm = [&](uint16_t reg_time, uint16_t mem_time, int accesses, uint8_t immediate,
                   uint16_t operand_size, uint16_t operand_wait) {
    Operand o = ReadOperand(p + 1, segment_override);
    ins.length = uint8_t(1 + o.length + immediate);
    if (o.memory()) {
      ins.execution = uint16_t(mem_time + o.address + accesses * operand_wait);
      ins.data_bytes = uint16_t(accesses * operand_size);
    } else {
      ins.execution = reg_time;
    }
    return ins;
  };
  const uint8_t reg = uint8_t((p[1] >> 3) & 7);
  const bool register_operand = (p[1] >> 6) == 3;

  if (op < 0x40 && (op & 7) < 6) {
    // ADD OR ADC SBB AND SUB XOR CMP in six forms each.
    const bool compare = (op & 0x38) == 0x38;
    switch (op & 7) {
      case 0:
      case 1:  // r/m, reg: a memory destination is read and written, CMP only reads
        return compare ? modrm(3, 9, 1, 0, size, wait) : modrm(3, 16, 2, 0, size, wait);
      case 2:
      case 3:  // reg, r/m
        return modrm(3, 9, 1, 0, size, wait);
      default:  // AL or AX, immediate
        return plain(4, 0, word ? 2 : 1);
    }
  }
  if (op == 0x0F) return refused("two-byte opcode 0Fh");
  // The rest below 40h: PUSH and POP of a segment register, then (past the segment prefixes,
  // taken before) DAA, DAS, AAA and AAS.
  if (op < 0x20) return op & 1 ? plain(12, 2, 0) : plain(14, 2, 0);
  if (op < 0x40) return plain(4, 0, 0);
  if (op < 0x50) return plain(2, 0, 0);  // INC, DEC of a word register
  if (op < 0x58) {                       // PUSH register
    if (op == 0x54) ins.pushed = Instruction8086::Pushed::kStackPointer;
    return plain(15, 2, 0);
  }
  if (op < 0x60) return plain(12, 2, 0);  // POP register
  if (op <= 0x62) return refused("186 opcode (PUSHA, POPA, BOUND)", op == 0x62);
  if (op == 0x63) return refused("286 opcode 63h (ARPL)", true);
  if (op == 0x64 || op == 0x65) return refused("FS or GS segment prefix (64h, 65h)");
  if (op == 0x66) return refused("operand-size prefix 66h");
  if (op == 0x67) return refused("address-size prefix 67h");
  if (op < 0x70) {
    const char* why = "186 opcode (PUSH or IMUL immediate, INS, OUTS)";
    if (op == 0x68) return refused(why, false, 2);
    if (op == 0x6A) return refused(why, false, 1);
    if (op == 0x69 || op == 0x6B) return refused(why, true, op == 0x69 ? 2 : 1);
    return refused(why);
  }
  if (op < 0x80) return conditional(16, 4, 1);  // Jcc
  switch (op) {
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83: {
      const uint8_t immediate = op == 0x81 ? 2 : 1;
      const uint16_t operand_size = op & 1 ? 2 : 1;
      const uint16_t operand_wait = op & 1 ? 4 : 0;
      if (reg == 7) return modrm(4, 10, 1, immediate, operand_size, operand_wait);
      return modrm(4, 17, 2, immediate, operand_size, operand_wait);
    }
    case 0x84:
    case 0x85: return modrm(3, 9, 1, 0, size, wait);
    case 0x86:
    case 0x87: return modrm(4, 17, 2, 0, size, wait);
    case 0x88:
    case 0x89: return modrm(2, 9, 1, 0, size, wait);
    case 0x8A:
    case 0x8B: return modrm(2, 8, 1, 0, size, wait);
    case 0x8C:
      if (reg > 3) return refused("a segment register past DS (FS, GS)", true);
      return modrm(2, 9, 1, 0, 2, 4);
    case 0x8D:
      if (register_operand) return refused("LEA of a register", true);
      return modrm(2, 2, 0, 0, 0, 0);
    case 0x8E:
      if (reg > 3) return refused("a segment register past DS (FS, GS)", true);
      if (reg == 1) return refused("MOV to CS", true);
      return modrm(2, 8, 1, 0, 2, 4);
    case 0x8F:
      if (reg != 0) return refused("8Fh with a reg field other than 0", true);
      // The word popped, then written; into a register it is a POP's.
      if (register_operand) return plain(12, 2, 1);
      return modrm(12, 17, 2, 0, 2, 4);
    case 0x90: return plain(3, 0, 0);
    case 0x98: return plain(2, 0, 0);
    case 0x99: return plain(5, 0, 0);
    case 0x9A: return plain(36, 4, 4);
    case 0x9B: return plain(3, 0, 0);
    case 0x9C: ins.pushed = Instruction8086::Pushed::kFlags; return plain(14, 2, 0);
    case 0x9D: return plain(12, 2, 0);
    case 0x9E:
    case 0x9F: return plain(4, 0, 0);
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3: return plain(uint16_t(10 + wait), size, 2);
    case 0xA4:
    case 0xA5:  // MOVS: read and write
      return plain(uint16_t(18 + 2 * wait), uint16_t(2 * size), 0);
    case 0xA6:
    case 0xA7:  // CMPS: two reads
      return plain(uint16_t(22 + 2 * wait), uint16_t(2 * size), 0);
    case 0xA8: return plain(4, 0, 1);
    case 0xA9: return plain(4, 0, 2);
    case 0xAA:
    case 0xAB: return plain(uint16_t(11 + wait), size, 0);
    case 0xAC:
    case 0xAD: return plain(uint16_t(12 + wait), size, 0);
    case 0xAE:
    case 0xAF: return plain(uint16_t(15 + wait), size, 0);
    case 0xC0:
    case 0xC1: return refused("186 shift or rotation by an immediate count (C0h, C1h)", true, 1);
    case 0xC2: return plain(24, 2, 2);
    case 0xC3: return plain(20, 2, 0);
    case 0xC4:
    case 0xC5:
      if (register_operand) return refused("LES or LDS of a register", true);
      return modrm(0, 16, 2, 0, 2, 4);
    case 0xC6:
    case 0xC7:
      if (reg != 0) return refused("C6h or C7h with a reg field other than 0", true, word ? 2 : 1);
      return modrm(4, 10, 1, word ? 2 : 1, size, wait);
    case 0xC8:
    case 0xC9: return refused("186 ENTER or LEAVE (C8h, C9h)", false, op == 0xC8 ? 3 : 0);
    case 0xCA: return plain(33, 4, 2);
    case 0xCB: return plain(34, 4, 0);
    case 0xCC: return plain(72, 10, 0);  // three words pushed, the vector read
    case 0xCD: return plain(71, 10, 1);
    case 0xCE: return conditional(73, 4, 0);
    case 0xCF: return plain(44, 6, 0);
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3: {
      if (reg == 6) return refused("shift with reg field 6 (no 8086 instruction)", true);
      if (op < 0xD2) return modrm(2, 15, 2, 0, size, wait);
      ins.shifts_by_cl = true;
      return modrm(8, 20, 2, 0, size, wait);
    }
    case 0xD4: return plain(83, 0, 1);
    case 0xD5: return plain(60, 0, 1);
    case 0xD6: return refused("undocumented opcode D6h (SALC)");
    case 0xD7: return plain(11, 1, 0);
    case 0xE0: return conditional(19, 5, 1);  // LOOPNE
    case 0xE1:
    case 0xE3: return conditional(18, 6, 1);  // LOOPE, JCXZ
    case 0xE2: return conditional(17, 5, 1);  // LOOP
    case 0xE4:
    case 0xE5:
    case 0xE6:
    case 0xE7: return plain(uint16_t(10 + wait), size, 1);
    case 0xE8: return plain(23, 2, 2);
    case 0xE9: return plain(15, 0, 2);
    case 0xEA: return plain(15, 0, 4);
    case 0xEB: return plain(15, 0, 1);
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF: return plain(uint16_t(8 + wait), size, 0);
    case 0xF1: return refused("undocumented opcode F1h");
    case 0xF4:
    case 0xF5: return plain(2, 0, 0);
    case 0xF6:
    case 0xF7: {
      if (reg == 1)
        return refused("F6h or F7h with reg field 1 (no 8086 instruction)", true, word ? 2 : 1);
      if (reg == 0) return modrm(5, 11, 1, word ? 2 : 1, size, wait);  // TEST immediate
      if (reg < 4) return modrm(3, 16, 2, 0, size, wait);              // NOT, NEG
      const int kind = reg - 4;
      return modrm(kMulDivRegister[kind][word], kMulDivMemory[kind][word], 1, 0, size, wait);
    }
    case 0xFE:
      if (reg > 1) return refused("FEh with a reg field past 1", true);
      return modrm(3, 15, 2, 0, 1, 0);
    case 0xFF:
      switch (reg) {
        case 0:
        case 1:  // INC, DEC
          return modrm(2, 15, 2, 0, 2, 4);
        case 2: {  // CALL near: the pointer read, the return address pushed
          Instruction8086 call = modrm(20, 29, 1, 0, 2, 0);
          call.data_bytes = uint16_t(call.data_bytes + 2);
          return call;
        }
        case 3:  // CALL far: two words read, two pushed
          if (register_operand) return refused("far CALL through a register", true);
          return modrm(0, 53, 1, 0, 8, 0);
        case 4: return modrm(11, 22, 1, 0, 2, 0);
        case 5:
          if (register_operand) return refused("far JMP through a register", true);
          return modrm(0, 32, 1, 0, 4, 0);
        case 6:  // PUSH: the operand read, then pushed
          if (p[1] == 0xF4) ins.pushed = Instruction8086::Pushed::kStackPointer;
          if (register_operand) return plain(15, 2, 1);
          return modrm(15, 24, 1, 0, 4, 0);
        default: return refused("FFh with reg field 7 (no 8086 instruction)", true);
      }
  }
  if (op >= 0x91 && op <= 0x97) return plain(3, 0, 0);  // XCHG AX, register
  if (op >= 0xB0 && op <= 0xBF) return plain(4, 0, op < 0xB8 ? 1 : 2);
  if (op >= 0xD8 && op <= 0xDF)
    return refused("coprocessor instruction (the program must not need a coprocessor)", true);
  return plain(2, 0, 0);  // CMC, CLC, STC, CLI, STI, CLD, STD
}

}  // namespace

std::string HexBytes(const uint8_t* bytes, size_t count) {
  std::string text;
  char hex[4];
  for (size_t i = 0; i < count; ++i) {
    snprintf(hex, sizeof hex, i ? " %02X" : "%02X", bytes[i]);
    text += hex;
  }
  return text;
}

Instruction8086 Decode8086(const uint8_t* bytes) {
  size_t prefixes = 0;
  bool segment_override = false;
  bool repeat = false;
  for (; prefixes < kDecodedBytes8086 - 6; ++prefixes) {
    uint8_t b = bytes[prefixes];
    if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E) {
      segment_override = true;
    } else if (b == 0xF2 || b == 0xF3) {
      repeat = true;
    } else if (b != 0xF0) {
      break;
    }
  }
  Instruction8086 ins = Cost8086(bytes + prefixes, segment_override);
  const uint8_t op = bytes[prefixes];
  if (!ins.refusal && repeat && op >= 0xA4 && op <= 0xAF && op != 0xA8 && op != 0xA9) {
    // A pass: the time of a repetition, 4 cycles more for each word the 8-bit bus moves.
    static constexpr uint16_t kRepetition[12] = {17, 17, 22, 22, 0, 0, 10, 10, 13, 13, 15, 15};
    const uint16_t word_waits = op & 1 ? uint16_t(4 * (ins.data_bytes / 2)) : 0;
    ins.execution = uint16_t(kRepetition[op - 0xA4] + word_waits);
    ins.repeated = true;
  }
  ins.length = uint8_t(ins.length + prefixes);
  return ins;
}

}  // namespace sim
