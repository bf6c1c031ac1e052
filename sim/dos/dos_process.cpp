// Processes and memory: the MCB arena, the making of a process, its end, and 4Ah.
#include <stdio.h>

#include <algorithm>
#include <optional>

#include "sim/dos/dos.h"
#include "sim/dos/dos_internal.h"

namespace sim {
namespace {

// The program segment prefix holds at most 126 characters of a command tail and its CR.
constexpr size_t kMaxCommandTail = 126;
// DOS keeps an environment block to 32 KiB.
constexpr uint32_t kMaxEnvironment = 0x8000;
// Where 52h points, in DOS's own memory below the arena: the word before it names the first
// memory block. Of the rest of the list of lists (drive parameters, file tables, devices)
// nothing is modelled, since the programs run here walk only the chain of memory blocks.
constexpr FarPtr kListOfLists = {0x0002, kFirstMcb - 0x10};

}  // namespace

Dos::Mcb Dos::ReadMcb(uint16_t segment) const {
  uint32_t at = Memory::Linear(segment, 0);
  return Mcb{segment, char(memory_.Read8(at)), memory_.Read16(at + 1), memory_.Read16(at + 3)};
}

void Dos::WriteMcb(const Mcb& mcb) {
  uint32_t at = Memory::Linear(mcb.segment, 0);
  memory_.Write8(at, uint8_t(mcb.kind));
  memory_.Write16(at + 1, mcb.owner);
  memory_.Write16(at + 3, mcb.size);
}

uint16_t Dos::BlockParagraphs(uint16_t segment) const { return ReadMcb(uint16_t(segment - 1)).size; }

uint16_t Dos::LargestFreeBlock() const {
  uint16_t largest = 0;
  for (uint16_t segment = kFirstMcb;;) {
    Mcb mcb = ReadMcb(segment);
    if (mcb.owner == 0) largest = std::max(largest, mcb.size);
    if (mcb.kind == 'Z') return largest;
    segment = uint16_t(segment + 1 + mcb.size);
  }
}

// The strategy of 58h picks the free block: the first that fits, the smallest that fits, or
// the last that fits, whose top part the new block then takes.
uint16_t Dos::Allocate(uint16_t paragraphs, uint16_t owner) {
  bool largest = paragraphs == 0xFFFF;
  if (largest) paragraphs = LargestFreeBlock();
  if (largest && paragraphs == 0) return 0;
  std::optional<Mcb> chosen;
  for (uint16_t segment = kFirstMcb;;) {
    Mcb mcb = ReadMcb(segment);
    bool fits = mcb.owner == 0 && mcb.size >= paragraphs;
    if (fits && (!chosen || strategy_ == kLastFit ||
                 (strategy_ == kBestFit && mcb.size < chosen->size)))
      chosen = mcb;
    if (chosen && strategy_ == kFirstFit) break;
    if (mcb.kind == 'Z') break;
    segment = uint16_t(segment + 1 + mcb.size);
  }
  if (!chosen) return 0;
  Mcb mcb = *chosen;
  if (paragraphs == mcb.size) {
    WriteMcb(Mcb{mcb.segment, mcb.kind, owner, paragraphs});
    return uint16_t(mcb.segment + 1);
  }
  uint16_t rest = uint16_t(mcb.size - paragraphs - 1);
  if (strategy_ == kLastFit) {
    WriteMcb(Mcb{mcb.segment, 'M', 0, rest});
    uint16_t block = uint16_t(mcb.segment + 1 + rest);
    WriteMcb(Mcb{block, mcb.kind, owner, paragraphs});
    return uint16_t(block + 1);
  }
  WriteMcb(Mcb{uint16_t(mcb.segment + 1 + paragraphs), mcb.kind, 0, rest});
  WriteMcb(Mcb{mcb.segment, 'M', owner, paragraphs});
  return uint16_t(mcb.segment + 1);
}

// 48h: BX paragraphs for the current process; too few free gives 8 and the largest in BX.
void Dos::AllocateMemory(Regs& r) {
  uint16_t block = r.bx == 0xFFFF ? 0 : Allocate(r.bx, current_psp_);
  if (block == 0) {
    r.bx = LargestFreeBlock();
    return Fail(r, dos_error::kInsufficientMemory);
  }
  r.ax = block;
  Succeed(r);
}

// 49h: the block at ES is free again, merged with the free blocks around it.
void Dos::FreeMemory(Regs& r) {
  Mcb mcb = ReadMcb(uint16_t(r.es - 1));
  if (mcb.kind != 'M' && mcb.kind != 'Z') return Fail(r, dos_error::kInvalidBlock);
  mcb.owner = 0;
  WriteMcb(mcb);
  FreeBlocksOf(0);  // frees nothing more, merges what touches
  Succeed(r);
}

// 58h: AL 0 gives the strategy, AL 1 sets it from BX (its low bits on DOS 5, whose higher
// bits choose upper memory, which this machine has none of).
void Dos::AllocationStrategy(Regs& r) {
  if (r.al() == 0) {
    r.ax = strategy_;
    return Succeed(r);
  }
  if (r.al() != 1 || (r.bx & 0x3F) > kLastFit) return Fail(r, dos_error::kInvalidFunction);
  strategy_ = uint8_t(r.bx & 0x3F);
  Succeed(r);
}

// Free blocks that touch are merged into one, so that what a process gives back is one block
// again for the next program to be loaded into.
void Dos::FreeBlocksOf(uint16_t owner) {
  for (uint16_t segment = kFirstMcb;;) {
    Mcb mcb = ReadMcb(segment);
    if (mcb.owner == owner) mcb.owner = 0;
    while (mcb.owner == 0 && mcb.kind == 'M') {
      Mcb next = ReadMcb(uint16_t(segment + 1 + mcb.size));
      if (next.owner != 0 && next.owner != owner) break;
      mcb.size = uint16_t(mcb.size + 1 + next.size);
      mcb.kind = next.kind;
    }
    WriteMcb(mcb);
    if (mcb.kind == 'Z') return;
    segment = uint16_t(segment + 1 + mcb.size);
  }
}

std::vector<MemoryBlock> Dos::MemoryBlocks() const {
  std::vector<MemoryBlock> blocks;
  for (uint16_t segment = kFirstMcb;;) {
    Mcb mcb = ReadMcb(segment);
    blocks.push_back(MemoryBlock{uint16_t(segment + 1), mcb.size, mcb.owner});
    if (mcb.kind != 'M') return blocks;
    segment = uint16_t(segment + 1 + mcb.size);
  }
}

std::vector<uint8_t> Dos::EnvironmentBlock(const std::vector<std::string>& strings,
                                           const std::string& program_path) const {
  std::vector<uint8_t> block;
  for (const std::string& entry : strings) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back(0);
  }
  block.push_back(0);
  if (major_ >= 3) {
    block.push_back(1);
    block.push_back(0);
    block.insert(block.end(), program_path.begin(), program_path.end());
    block.push_back(0);
  }
  return block;
}

std::vector<std::string> Dos::EnvironmentStrings(uint16_t segment) const {
  std::vector<std::string> strings;
  uint32_t at = Memory::Linear(segment, 0);
  for (uint32_t offset = 0; offset < kMaxEnvironment;) {
    std::string entry = ReadText(at + offset, kMaxEnvironment - offset);
    if (entry.empty()) break;
    strings.push_back(entry);
    offset += uint32_t(entry.size()) + 1;
  }
  return strings;
}

uint16_t Dos::MakeProcess(const std::vector<uint8_t>& environment, const std::string& command_tail,
                          uint32_t min_bytes) {
  uint16_t env_paragraphs = uint16_t((environment.size() + 15) / 16);
  uint16_t parent = current_psp_;
  uint16_t env = Allocate(env_paragraphs, 0xFFFF);
  if (env == 0) return 0;
  uint16_t program = Allocate(0xFFFF, 0xFFFF);
  if (program == 0 || uint32_t(BlockParagraphs(program)) * 16 < min_bytes) {
    FreeBlocksOf(0xFFFF);
    return 0;
  }
  Mcb env_mcb = ReadMcb(uint16_t(env - 1));
  env_mcb.owner = program;
  WriteMcb(env_mcb);
  Mcb program_mcb = ReadMcb(uint16_t(program - 1));
  program_mcb.owner = program;
  WriteMcb(program_mcb);
  memory_.WriteBytes(Memory::Linear(env, 0), environment.data(), environment.size());

  uint32_t base = Memory::Linear(program, 0);
  for (uint32_t i = 0; i < 0x100; ++i) memory_.Write8(base + i, 0);
  memory_.Write16(base, 0x20CD);  // INT 20h
  memory_.Write16(base + psp::kTopOfMemory, uint16_t(program + program_mcb.size));
  memory_.WriteFar(base + psp::kTerminateAddress, machine_.Vector(0x22));
  memory_.WriteFar(base + psp::kBreakAddress, machine_.Vector(0x23));
  memory_.WriteFar(base + psp::kCriticalErrorAddress, machine_.Vector(0x24));
  memory_.Write16(base + psp::kParent, parent);
  memory_.Write16(base + psp::kEnvironment, env);
  std::string tail = command_tail.substr(0, kMaxCommandTail);
  memory_.Write8(base + psp::kCommandTail, uint8_t(tail.size()));
  memory_.WriteBytes(base + psp::kCommandTail + 1, tail.data(), tail.size());
  memory_.Write8(base + psp::kCommandTail + 1 + uint32_t(tail.size()), 0x0D);
  InheritHandles(parent, program);
  current_psp_ = program;
  return program;
}

uint16_t Dos::CreateProcess(const std::string& command_tail, const std::string& program_path) {
  const std::string& path = program_path.empty() ? program_path_ : program_path;
  uint16_t program = MakeProcess(EnvironmentBlock(environment_, path), command_tail, 0x100);
  if (program == 0) throw MachineFault("no memory to load the program");
  process_names_[program] = path.substr(path.find_last_of("\\:") + 1);
  return program;
}

std::string Dos::ProcessName(uint16_t psp) const {
  auto found = process_names_.find(psp);
  if (found != process_names_.end()) return found->second;
  char text[16];
  snprintf(text, sizeof text, "PSP %04X", psp);
  return text;
}

void Dos::Terminate(uint8_t exit_code, uint8_t termination) {
  uint16_t ending = current_psp_;
  uint32_t base = Memory::Linear(ending, 0);
  machine_.SetVector(0x22, memory_.ReadFar(base + psp::kTerminateAddress));
  machine_.SetVector(0x23, memory_.ReadFar(base + psp::kBreakAddress));
  machine_.SetVector(0x24, memory_.ReadFar(base + psp::kCriticalErrorAddress));
  CloseProcessFiles(current_psp_);
  FreeBlocksOf(current_psp_);
  current_psp_ = memory_.Read16(base + psp::kParent);
  exit_status_ = uint16_t(termination << 8 | exit_code);
  GoToTerminateAddress(ending);
}

void Dos::GoToTerminateAddress(uint16_t ended) {
  auto loaded = loaded_children_.find(ended);
  if (loaded != loaded_children_.end()) {
    LoadedChild child = loaded->second;
    loaded_children_.erase(loaded);
    throw ContinueAt(machine_.Vector(0x22), child.parent_stack, child.parent_flags);
  }
  Regs r;
  machine_.CallFar(machine_.Vector(0x22), r);
  throw MachineFault("the terminate address returned");
}

void Dos::KeepProcess(Regs& r) {
  Regs resize;
  resize.es = current_psp_;
  // DOS keeps at least the program segment prefix, whatever DX asks for.
  resize.bx = std::max<uint16_t>(r.dx, 0x10);
  ResizeBlock(resize);
  uint16_t ending = current_psp_;
  uint32_t base = Memory::Linear(ending, 0);
  machine_.SetVector(0x22, memory_.ReadFar(base + psp::kTerminateAddress));
  machine_.SetVector(0x23, memory_.ReadFar(base + psp::kBreakAddress));
  machine_.SetVector(0x24, memory_.ReadFar(base + psp::kCriticalErrorAddress));
  current_psp_ = memory_.Read16(base + psp::kParent);
  exit_status_ = uint16_t(3 << 8 | r.al());
  GoToTerminateAddress(ending);
}

void Dos::ListOfLists(Regs& r) {
  memory_.Write16(kListOfLists.linear() - 2, kFirstMcb);
  r.es = kListOfLists.segment;
  r.bx = kListOfLists.offset;
}

bool Dos::ResizeBlockOf(uint16_t segment, uint16_t paragraphs) {
  Regs r;
  r.es = segment;
  r.bx = paragraphs;
  ResizeBlock(r);
  if (r.carry()) return false;
  memory_.Write16(Memory::Linear(segment, psp::kTopOfMemory), uint16_t(segment + paragraphs));
  return true;
}

void Dos::ResizeBlock(Regs& r) {
  uint16_t segment = uint16_t(r.es - 1);
  Mcb mcb = ReadMcb(segment);
  if (mcb.kind != 'M' && mcb.kind != 'Z') return Fail(r, dos_error::kArenaTrashed);
  if (mcb.owner == 0) return Fail(r, dos_error::kInvalidBlock);
  // The room the block can have: itself and the free blocks right behind it.
  uint32_t room = mcb.size;
  Mcb last = mcb;
  while (last.kind == 'M') {
    Mcb next = ReadMcb(uint16_t(last.segment + 1 + last.size));
    if (next.owner != 0) break;
    room += 1u + next.size;
    last = next;
  }
  if (r.bx > room) {
    r.bx = uint16_t(room);
    return Fail(r, dos_error::kInsufficientMemory);
  }
  uint16_t end = uint16_t(segment + 1 + room);  // where the merged run ends
  mcb.size = r.bx;
  if (r.bx < room) {
    WriteMcb(Mcb{uint16_t(segment + 1 + r.bx), last.kind, 0, uint16_t(end - segment - r.bx - 2)});
    mcb.kind = 'M';
  } else {
    mcb.kind = last.kind;
  }
  WriteMcb(mcb);
  Succeed(r);
}

}  // namespace sim
