// What a run of a program left in the simulated PC that was not there before it: interrupt
// vectors changed, files still open, memory blocks still owned. A picture of the machine is
// taken before the program is loaded and compared with the machine after its end; tovsim and
// the tests use the same comparison.
#pragma once

#include <string>
#include <vector>

#include "sim/dos/dos.h"
#include "sim/system/machine.h"

namespace sim {

// The parts of the machine a run can leave changed.
struct MachinePicture {
  std::vector<FarPtr> vectors;
  std::vector<OpenFileRecord> open_files;
  std::vector<MemoryBlock> blocks;
};

// The picture of the machine as it stands now.
MachinePicture TakePicture(Machine& machine);

// One line for each thing the machine holds now that `before` did not, in the order vectors,
// handles, blocks; none for a run that left the machine as it found it:
//   left vector 09h 1234:0010, was F000:1000
//   left handle C:\TOVIM\TOVIMBRA.CFG, opened by PSP 1234
//   left block 1234, 0031h paragraphs, owner PSP 1234
// INT 22h counts like every other vector: DOS sets it from the ending program's own program
// segment prefix, so after a clean run it holds what it held before, and a difference means
// the program changed its terminate address and did not put it back.
std::vector<std::string> Leftovers(const MachinePicture& before, Machine& after);

}  // namespace sim
