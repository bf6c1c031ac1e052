// Exec from a native parent of the simulated PC, as the tests of the DOS model make it: the
// program's path, the parameter block and the command tail written into the parent's block
// at fixed offsets.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>

#include "sim/system/machine.h"

namespace tovim_test {

// Where the parent keeps what it hands exec, inside its own block.
constexpr uint16_t kExecPathOffset = 0x200;
constexpr uint16_t kExecBlockOffset = 0x300;
constexpr uint16_t kExecTailOffset = 0x320;

// Execs `path` with the command tail `tail` (its leading blank included) and a copy of the
// parent's environment, from the parent whose PSP is `parent`; `r` gives the other registers
// the call is made with, `fcbs` the two FCB addresses of the parameter block (FFFFh:FFFFh for
// none). Returns the registers as exec gave them back.
inline sim::Regs ExecFromNativeParent(sim::Machine& machine, uint16_t parent,
                                      const std::string& path, const std::string& tail,
                                      sim::Regs r = {},
                                      std::pair<sim::FarPtr, sim::FarPtr> fcbs = {
                                          {0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF}}) {
  sim::Memory& memory = machine.memory();
  memory.WriteBytes(sim::Memory::Linear(parent, kExecPathOffset), path.c_str(), path.size() + 1);
  uint32_t block = sim::Memory::Linear(parent, kExecBlockOffset);
  memory.Write16(block + sim::exec_block::kEnvironment, 0);
  memory.WriteFar(block + sim::exec_block::kCommandTail, sim::FarPtr{kExecTailOffset, parent});
  memory.WriteFar(block + sim::exec_block::kFcb1, fcbs.first);
  memory.WriteFar(block + sim::exec_block::kFcb2, fcbs.second);
  uint32_t at = sim::Memory::Linear(parent, kExecTailOffset);
  memory.Write8(at, uint8_t(tail.size()));
  memory.WriteBytes(at + 1, tail.data(), tail.size());
  memory.Write8(at + 1 + uint32_t(tail.size()), 0x0D);
  r.ax = 0x4B00;
  r.ds = parent;
  r.dx = kExecPathOffset;
  r.es = parent;
  r.bx = kExecBlockOffset;
  machine.Interrupt(0x21, r);
  return r;
}

}  // namespace tovim_test
