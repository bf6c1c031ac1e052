// Where each MSP430 register lives on the 8086.
//
//   r12, r13, r14 -> AX, DX, CX   arguments and result: byte-addressable
//   r10, r9       -> SI, DI       callee-saved, usable as address registers
//   r11, r15      -> the words __r11 and __r15, which the run-time defines; caller-saved,
//                    so not re-entrant: fine while every interrupt handler is assembly
//   r4 .. r8      -> the stack word where the function's own prologue pushed the register,
//                    addressed through BP (a function that uses one without saving it first
//                    is refused)
//   r1 (SP)       -> SP; x(r1) operands through BP, set at the entry of every function that
//                    has them (the 8086 cannot address through SP)
//   BX            -> the translator's scratch register, never live from one MSP430
//                    instruction to the next
#pragma once

#include <string>

namespace msp430_to_8086 {

// The 8086 register of an MSP430 register kept in one, or "".
inline std::string MachineRegister(int r) {
  switch (r) {
    case 12: return "ax";
    case 13: return "dx";
    case 14: return "cx";
    case 10: return "si";
    case 9: return "di";
    case 1: return "sp";
    default: return "";
  }
}

inline bool IsCalleeSaved(int r) { return r >= 4 && r <= 10; }
inline bool IsSlotRegister(int r) { return r >= 4 && r <= 8; }

// The word in memory that holds r11 or r15.
inline std::string MemoryRegisterSymbol(int r) { return "__r" + std::to_string(r); }

}  // namespace msp430_to_8086
