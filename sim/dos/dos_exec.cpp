// Exec: a child program loaded and run from inside its parent's INT 21h call (4Bh), and the
// way it ended handed to the parent afterwards (4Dh).
#include <algorithm>

#include "sim/dos/dos.h"
#include "sim/dos/dos_internal.h"
#include "sim/dos/exe_image.h"
#include "sim/dos/program.h"
#include "sim/pc/cpu.h"

namespace sim {
namespace {

// The largest .COM image: it, its PSP and a stack word share one 64 KiB segment.
constexpr size_t kMaxComImage = 0xFF00 - 2;

// An FCB address of the parameter block that names none.
constexpr FarPtr kNoFcb{0xFFFF, 0xFFFF};

// What an INT pushes: FLAGS, CS and IP.
constexpr uint32_t kInterruptFrameBytes = 6;

}  // namespace

// The FCBs the parameter block points to go to 5Ch and 6Ch of the child's PSP; where it names
// none, the PSP keeps the zero bytes it was made with.
void Dos::CopyFcbs(uint32_t block, uint16_t child) {
  const std::pair<uint16_t, uint16_t> fcbs[] = {{exec_block::kFcb1, psp::kFcb1},
                                                {exec_block::kFcb2, psp::kFcb2}};
  for (const auto& [field, target] : fcbs) {
    FarPtr fcb = memory_.ReadFar(block + field);
    if (fcb == kNoFcb) continue;
    for (uint16_t i = 0; i < psp::kFcbBytes; ++i)
      memory_.Write8(Memory::Linear(child, uint16_t(target + i)), memory_.Read8(fcb.linear() + i));
  }
}

uint16_t Dos::OwnerAt(uint32_t linear) const {
  for (const MemoryBlock& block : arena_.Blocks()) {
    uint32_t start = Memory::Linear(block.segment, 0);
    if (linear >= start && linear < start + uint32_t(block.paragraphs) * 16) return block.owner;
  }
  return 0;
}

void Dos::CheckCallerStackIsItsOwn() const {
  if (!machine_.CalledFromCode()) return;
  const Cpu& cpu = *machine_.cpu();
  const uint16_t caller = processes_.Current();
  // Code of a resident program that passes a call on runs on a stack it does not own.
  if (OwnerAt(cpu.ReturnAddress().linear()) != caller) return;
  FarPtr after_return = cpu.CallerStack();
  FarPtr frame{uint16_t(after_return.offset - kInterruptFrameBytes), after_return.segment};
  if (OwnerAt(frame.linear()) == caller && OwnerAt(after_return.linear() - 1) == caller) return;
  throw MachineFault(ProcessName(caller) + " execs with its stack at " + Address(frame) +
                     ", outside its memory blocks, where the child may overwrite it");
}

uint16_t Dos::Exec(uint8_t mode, const std::string& given, uint32_t block) {
  if (mode != kLoadAndRun && mode != kLoadOnly && mode != kLoadOverlay)
    throw MachineFault("exec subfunction AL=" + Hex(mode) + " is not modelled");
  if (mode == kLoadOnly && !machine_.CalledFromCode())
    throw MachineFault(
        "exec AL=1 returns into code that jumps into the child, and the caller "
        "runs on the host");
  DosPath path;
  if (uint16_t error = directories_.Resolve(given, &path)) return error;
  Drive& drive = *DriveAt(path.drive);
  if (path.parts.empty()) return dos_error::kFileNotFound;
  if (drive.Kind(PathParts(path.parts.begin(), path.parts.end() - 1)) != EntryKind::kDirectory)
    return dos_error::kPathNotFound;
  std::vector<uint8_t> image;
  if (!drive.ReadFile(path.parts, &image)) return dos_error::kFileNotFound;
  if (mode == kLoadOverlay) return LoadOverlay(image, block);
  HostProgram host_program = host_programs_.find(image);
  uint32_t program_bytes = ProgramBytes(image);
  if (program_bytes == 0) return dos_error::kInvalidFormat;
  if (!IsExeImage(image) && image.size() > kMaxComImage) return dos_error::kInsufficientMemory;
  if (!host_program && !machine_.cpu())
    throw MachineFault("exec of " + path.Full() + " needs the emulated CPU");
  if (host_program && mode == kLoadOnly)
    throw MachineFault("exec AL=1 of " + path.Full() +
                       ", a program of the host, which no code "
                       "can jump into");

  uint16_t env_segment = memory_.Read16(block + exec_block::kEnvironment);
  uint32_t tail_at = memory_.ReadFar(block + exec_block::kCommandTail).linear();
  std::string tail;
  for (uint8_t i = 0, count = memory_.Read8(tail_at); i < count; ++i)
    tail.push_back(char(memory_.Read8(tail_at + 1 + i)));
  if (env_segment == 0)
    env_segment = memory_.Read16(Memory::Linear(processes_.Current(), psp::kEnvironment));

  CheckCallerStackIsItsOwn();
  // The child's terminate address, which its PSP keeps, is the return into this call: into the
  // host's exec for a child run here, into the caller's code after its INT 21h for one loaded.
  FarPtr terminate_before = machine_.Vector(vector::kTerminateAddress);
  Cpu* cpu = machine_.cpu();
  machine_.SetVector(vector::kTerminateAddress,
                     mode == kLoadOnly ? cpu->ReturnAddress() : exec_return_);
  uint32_t min_bytes = host_program ? host_programs_.least_bytes : program_bytes;
  uint16_t child =
      MakeProcess(EnvironmentBlock(EnvironmentStrings(env_segment), path.Full()), tail, min_bytes);
  if (child == 0) {
    machine_.SetVector(vector::kTerminateAddress, terminate_before);
    return dos_error::kInsufficientMemory;
  }
  CopyFcbs(block, child);
  ProgramEntry entry{};
  if (host_program)
    memory_.WriteBytes(Memory::Linear(child, psp::kBytes), image.data(), image.size());
  else
    PlaceProgram(*this, child, image, &entry);
  NameProcess(child, path.parts.back());
  if (mode == kLoadOnly) return LoadOnly(child, entry, block);
  RunChild(child, host_program, entry);
  return 0;
}

// 4Bh AL=1: the child stays the current process and its parent goes on after the call with
// the child's stack, the AX it starts with on top, and entry in the parameter block. Its end
// continues the parent's code at its terminate address on the parent's stack as it was here.
uint16_t Dos::LoadOnly(uint16_t child, const ProgramEntry& entry, uint32_t block) {
  Cpu& cpu = *machine_.cpu();
  FarPtr stack{uint16_t(entry.stack.offset - 2), entry.stack.segment};
  memory_.Write16(stack.linear(), 0);  // AX: both FCB drives valid
  memory_.WriteFar(block + exec_block::kStack, stack);
  memory_.WriteFar(block + exec_block::kStart, entry.start);
  FarPtr caller_stack = cpu.CallerStack();
  uint16_t caller_flags =
      memory_.Read16(Memory::Linear(caller_stack.segment, uint16_t(caller_stack.offset - 2)));
  processes_.KeepLoaded(child, LoadedChild{caller_stack, caller_flags});
  cpu.ScrambleOnReturn();
  return 0;
}

// 4Bh AL=3: the file's image at the segment the parameter block names, an .EXE's load module
// with its relocations made by the factor given; no process, nothing run, the memory the
// caller's to have provided.
uint16_t Dos::LoadOverlay(const std::vector<uint8_t>& image, uint32_t block) {
  uint16_t segment = memory_.Read16(block + exec_block::kOverlaySegment);
  uint16_t relocation = memory_.Read16(block + exec_block::kRelocationFactor);
  uint32_t at = Memory::Linear(segment, 0);
  uint32_t bytes = uint32_t(image.size());
  if (IsExeImage(image)) {
    std::optional<ExeHeader> header = ReadExeHeader(image);
    if (!header) return dos_error::kInvalidFormat;
    bytes = header->module_bytes;
    PlaceExeModule(memory_, image, *header, segment, relocation);
  } else {
    memory_.WriteBytes(at, image.data(), image.size());
  }
  // Memory wraps at 1 MiB, as the bytes written did.
  if (machine_.cpu()) machine_.cpu()->ForgetCode(at, std::min(bytes, Memory::kSize - at));
  return 0;
}

void Dos::RunChild(uint16_t child, const HostProgram& host_program, const ProgramEntry& entry) {
  Cpu* cpu = machine_.cpu();
  bool from_code = machine_.CalledFromCode();
  Cpu::State caller = cpu ? cpu->Save() : Cpu::State{};
  try {
    if (!host_program) RunPlacedProgram(*cpu, child, entry);
    host_program(child);
  } catch (const ChildEnded&) {
  }
  if (!cpu) return;
  cpu->Restore(caller);
  // Real DOS 2.x comes back from an exec with only CS:IP kept; a program that relies on any
  // other register must fail here as it would there.
  if (from_code) cpu->ScrambleOnReturn();
}

}  // namespace sim
