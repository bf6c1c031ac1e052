// What the files of the DOS model share among themselves and show nobody else.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace sim {

// The arena starts above the vector table, the BIOS data and a nominal DOS kernel.
constexpr uint16_t kFirstMcb = 0x0700;

// The longest path a call takes in DS:DX, its closing zero included.
constexpr size_t kMaxPath = 128;

// Thrown by the terminate address of a child, the return into its parent's exec call, which
// catches it: a child's end unwinds the host stack of the child's run back to that call.
struct ChildEnded {};

}  // namespace sim
