// Processes: the making of one with its environment and PSP, its name, its end (00h, 4Ch, 31h)
// and the return to its parent, the list of lists (52h), and the arena as tests see it.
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

uint16_t Dos::BlockParagraphs(uint16_t segment) const { return arena_.BlockParagraphs(segment); }

uint16_t Dos::LargestFreeBlock() const { return arena_.LargestFree(); }

std::vector<MemoryBlock> Dos::MemoryBlocks() const { return arena_.Blocks(); }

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
  uint16_t parent = processes_.Current();
  uint16_t env = arena_.Allocate(env_paragraphs, 0xFFFF);
  if (env == 0) return 0;
  uint16_t program = arena_.Allocate(0xFFFF, 0xFFFF);
  if (program == 0 || uint32_t(BlockParagraphs(program)) * 16 < min_bytes) {
    arena_.FreeBlocksOf(0xFFFF);
    return 0;
  }
  arena_.SetOwner(env, program);
  arena_.SetOwner(program, program);
  memory_.WriteBytes(Memory::Linear(env, 0), environment.data(), environment.size());

  uint32_t base = Memory::Linear(program, 0);
  for (uint32_t i = 0; i < psp::kBytes; ++i) memory_.Write8(base + i, 0);
  memory_.Write16(base, 0x20CD);  // INT 20h
  memory_.Write16(base + psp::kTopOfMemory, uint16_t(program + BlockParagraphs(program)));
  memory_.WriteFar(base + psp::kTerminateAddress, machine_.Vector(vector::kTerminateAddress));
  memory_.WriteFar(base + psp::kBreakAddress, machine_.Vector(vector::kBreak));
  memory_.WriteFar(base + psp::kCriticalErrorAddress, machine_.Vector(vector::kCriticalError));
  memory_.Write16(base + psp::kParent, parent);
  memory_.Write16(base + psp::kEnvironment, env);
  std::string tail = command_tail.substr(0, kMaxCommandTail);
  memory_.Write8(base + psp::kCommandTail, uint8_t(tail.size()));
  memory_.WriteBytes(base + psp::kCommandTail + 1, tail.data(), tail.size());
  memory_.Write8(base + psp::kCommandTail + 1 + uint32_t(tail.size()), 0x0D);
  files_.table().Inherit(parent, program);
  processes_.SwitchTo(program);
  return program;
}

uint16_t Dos::CreateProcess(const std::string& command_tail, const std::string& program_path) {
  const std::string& path = program_path.empty() ? program_path_ : program_path;
  uint16_t program = MakeProcess(EnvironmentBlock(environment_, path), command_tail, psp::kBytes);
  if (program == 0) throw MachineFault("no memory to load the program");
  NameProcess(program, path.substr(path.find_last_of("\\:") + 1));
  return program;
}

void Dos::NameProcess(uint16_t psp, const std::string& file_name) {
  processes_.Name(psp, file_name);
  if (major_ >= 4) arena_.SetName(psp, file_name.substr(0, file_name.find('.')));
}

void Dos::Terminate(uint8_t exit_code, uint8_t termination) {
  uint16_t ending = processes_.Current();
  uint32_t base = Memory::Linear(ending, 0);
  machine_.SetVector(vector::kTerminateAddress, memory_.ReadFar(base + psp::kTerminateAddress));
  machine_.SetVector(vector::kBreak, memory_.ReadFar(base + psp::kBreakAddress));
  machine_.SetVector(vector::kCriticalError, memory_.ReadFar(base + psp::kCriticalErrorAddress));
  files_.table().ReleaseAll(ending);
  searches_.Forget(ending);
  arena_.FreeBlocksOf(ending);
  processes_.Ended(memory_.Read16(base + psp::kParent), exit_code, termination);
  GoToTerminateAddress(ending);
}

void Dos::GoToTerminateAddress(uint16_t ended) {
  if (std::optional<LoadedChild> child = processes_.TakeLoaded(ended))
    throw ContinueAt(machine_.Vector(vector::kTerminateAddress), child->parent_stack,
                     child->parent_flags);
  Regs r;
  machine_.CallFar(machine_.Vector(vector::kTerminateAddress), r);
  throw MachineFault("the terminate address returned");
}

void Dos::KeepProcess(uint8_t exit_code, uint16_t paragraphs) {
  // DOS keeps at least the program segment prefix, whatever DX asks for; a block that cannot
  // grow to DX stays as it is.
  uint16_t ending = processes_.Current();
  uint16_t room = 0;
  arena_.Resize(ending, std::max<uint16_t>(paragraphs, 0x10), &room);
  uint32_t base = Memory::Linear(ending, 0);
  machine_.SetVector(vector::kTerminateAddress, memory_.ReadFar(base + psp::kTerminateAddress));
  machine_.SetVector(vector::kBreak, memory_.ReadFar(base + psp::kBreakAddress));
  machine_.SetVector(vector::kCriticalError, memory_.ReadFar(base + psp::kCriticalErrorAddress));
  processes_.Ended(memory_.Read16(base + psp::kParent), exit_code, 3);
  GoToTerminateAddress(ending);
}

FarPtr Dos::ListOfLists() {
  memory_.Write16(kListOfLists.linear() - 2, kFirstMcb);
  return kListOfLists;
}

bool Dos::ResizeBlockOf(uint16_t segment, uint16_t paragraphs) {
  uint16_t room = 0;
  if (arena_.Resize(segment, paragraphs, &room) != 0) return false;
  memory_.Write16(Memory::Linear(segment, psp::kTopOfMemory), uint16_t(segment + paragraphs));
  return true;
}

}  // namespace sim
