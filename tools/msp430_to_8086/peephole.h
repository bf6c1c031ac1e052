// Improvements of the emitted 8086 code of one function that look only at the 8086 code.
#pragma once

#include <string>
#include <vector>

namespace msp430_to_8086 {

// Within straight-line code, a word loaded from memory that a register is known to hold
// already (stored there or loaded from there, neither changed since) is taken from that
// register, or not loaded at all when it is the register itself; a register copied into one
// that holds it already is not copied again. Labels, jumps, calls and
// instructions it does not know end what it knows. LINES are the function's lines as the
// emitter writes them (instructions indented by a tab, labels in the first column).
void ForwardKnownWords(std::vector<std::string>& lines);

// A call straight before a return becomes a jump: the callee returns to the caller's caller.
// A callee called so has no stack arguments (the return address would lie where they lie).
void JumpToTailCalls(std::vector<std::string>& lines);

}  // namespace msp430_to_8086
