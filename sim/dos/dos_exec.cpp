// Exec: a child program loaded and run from inside its parent's INT 21h call (4Bh), and the
// way it ended handed to the parent afterwards (4Dh).
#include "sim/dos/dos.h"
#include "sim/dos/dos_internal.h"
#include "sim/dos/exe_image.h"
#include "sim/dos/program.h"
#include "sim/pc/cpu.h"
#include "sim/programs/builtin.h"

namespace sim {
namespace {

// The largest .COM image: it, its PSP and a stack word share one 64 KiB segment.
constexpr size_t kMaxComImage = 0xFF00 - 2;

// An FCB address of the parameter block that names none.
constexpr FarPtr kNoFcb{0xFFFF, 0xFFFF};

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
      memory_.Write8(Memory::Linear(child, uint16_t(target + i)),
                     memory_.Read8(fcb.linear() + i));
  }
}

void Dos::Exec(Regs& r) {
  if (r.al() != 0x00)
    throw MachineFault("exec subfunction AL=" + Hex(r.al()) + " is not modelled");
  std::string given = ReadText(Memory::Linear(r.ds, r.dx), kMaxPath);
  DosPath path;
  if (uint16_t error = ResolvePath(given, &path)) return Fail(r, error);
  Drive& drive = *DriveAt(path.drive);
  if (path.parts.empty()) return Fail(r, dos_error::kFileNotFound);
  if (drive.Kind(PathParts(path.parts.begin(), path.parts.end() - 1)) != EntryKind::kDirectory)
    return Fail(r, dos_error::kPathNotFound);
  std::vector<uint8_t> image;
  if (!drive.ReadFile(path.parts, &image)) return Fail(r, dos_error::kFileNotFound);
  BuiltinMain builtin = FindBuiltin(image);
  uint32_t program_bytes = ProgramBytes(image);
  if (program_bytes == 0) return Fail(r, dos_error::kInvalidFormat);
  if (!IsExeImage(image) && image.size() > kMaxComImage)
    return Fail(r, dos_error::kInsufficientMemory);
  if (!builtin && !machine_.cpu())
    throw MachineFault("exec of " + path.Full() + " needs the emulated CPU");

  uint32_t block = Memory::Linear(r.es, r.bx);
  uint16_t env_segment = memory_.Read16(block + exec_block::kEnvironment);
  uint32_t tail_at = memory_.ReadFar(block + exec_block::kCommandTail).linear();
  std::string tail;
  for (uint8_t i = 0, count = memory_.Read8(tail_at); i < count; ++i)
    tail.push_back(char(memory_.Read8(tail_at + 1 + i)));
  if (env_segment == 0)
    env_segment = memory_.Read16(Memory::Linear(current_psp_, psp::kEnvironment));

  // The child's terminate address, which its PSP keeps, is the return into this call.
  FarPtr terminate_before = machine_.Vector(0x22);
  machine_.SetVector(0x22, exec_return_);
  uint32_t min_bytes = builtin ? uint32_t(BuiltinParagraphs()) * 16 : program_bytes;
  uint16_t child = MakeProcess(EnvironmentBlock(EnvironmentStrings(env_segment), path.Full()),
                               tail, min_bytes);
  if (child == 0) {
    machine_.SetVector(0x22, terminate_before);
    return Fail(r, dos_error::kInsufficientMemory);
  }
  CopyFcbs(block, child);
  ProgramEntry entry{};
  if (builtin) memory_.WriteBytes(Memory::Linear(child, 0x100), image.data(), image.size());
  else PlaceProgram(machine_, child, image, &entry);
  process_names_[child] = path.parts.back();
  RunChild(child, builtin, entry);
  Succeed(r);
}

void Dos::RunChild(uint16_t child, BuiltinMain builtin, const ProgramEntry& entry) {
  Cpu* cpu = machine_.cpu();
  bool from_code = machine_.CalledFromCode();
  Cpu::State caller = cpu ? cpu->Save() : Cpu::State{};
  try {
    if (!builtin) RunPlacedProgram(*cpu, child, entry);
    BuiltinProcess process(machine_, child);
    process.Exit(builtin(process));
  } catch (const ChildEnded&) {
  }
  if (!cpu) return;
  cpu->Restore(caller);
  // Real DOS 2.x comes back from an exec with only CS:IP kept; a program that relies on any
  // other register must fail here as it would there.
  if (from_code) cpu->ScrambleOnReturn();
}

void Dos::ChildExitStatus(Regs& r) {
  r.ax = exit_status_;
  exit_status_ = 0;
  Succeed(r);
}

}  // namespace sim
