/*
 * Finds what a run changed by comparing an earlier picture of the machine with a fresh one.
 * Vectors are compared number by number, while files and blocks are searched for, so their order
 * does not matter.
 */
#include "sim/tool/leftovers.h"

#include <stdio.h>

#include <algorithm>
#include <functional>

namespace sim {
namespace {

// A file opened under the same path by another PSP counts as a different one.
bool SameFile(const OpenFileRecord& a, const OpenFileRecord& b) {
  return a.path == b.path && a.owner == b.owner;
}

template <typename T, typename Same>
bool Contains(const std::vector<T>& items, const T& item, Same same) {
  return std::any_of(items.begin(), items.end(), [&](const T& other) { return same(other, item); });
}

}  // namespace

// The picture holds its own lists, so later changes to the machine leave it as it was.
MachinePicture TakePicture(Machine& machine) {
  return MachinePicture{machine.VectorTable(), machine.dos().OpenFiles(),
                        machine.dos().MemoryBlocks()};
}

std::vector<std::string> Leftovers(const MachinePicture& before, Machine& after) {
  MachinePicture now = TakePicture(after);
  std::vector<std::string> lines;
  // `before` must hold at least as many vectors as the machine does now.
  for (size_t i = 0; i < now.vectors.size(); ++i)
    if (!(now.vectors[i] == before.vectors[i]))
      lines.push_back("left vector " + Hex(unsigned(i)) + " " + Address(now.vectors[i]) + ", was " +
                      Address(before.vectors[i]));
  for (const OpenFileRecord& file : now.open_files)
    if (!Contains(before.open_files, file, SameFile))
      lines.push_back("left handle " + file.path + ", opened by PSP " + Hex4(file.owner));
  // Owner 0 marks a free block, which is nothing left behind.
  for (const MemoryBlock& block : now.blocks)
    if (block.owner != 0 && !Contains(before.blocks, block, std::equal_to<MemoryBlock>()))
      lines.push_back("left block " + Hex4(block.segment) + ", " + Hex4(block.paragraphs) +
                      "h paragraphs, owner PSP " + Hex4(block.owner));
  return lines;
}

}  // namespace sim
