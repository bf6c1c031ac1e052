/*
 * Lets native C++ functions run as DOS programs. A loaded image that equals one of the generated
 * marker texts is mapped to a callback, which wraps the new process's PSP in a BuiltinProcess,
 * runs the model and passes its return value to Exit. The drive class serves the same markers,
 * built afresh on request. The process methods place paths and data at fixed offsets in the PSP's
 * segment, load registers and raise the DOS interrupt. Those buffers are shared between calls, so
 * a later call overwrites what an earlier one left there.
 */
#include "sim/programs/builtin.h"

#include <algorithm>

#include "sim/dos/dos.h"

namespace sim {
namespace {

// A built-in program's file: INT 20h first, so that a copy run as real code (on another DOS)
// ends at once, then text naming the model.
const char kMarker[] = "\xCD\x20TOVSIM BUILT-IN ";

struct Model {
  const char* file;  // its name on the built-in drive
  const char* name;  // its name in the marker
  BuiltinMain main;
};

// File names must be upper case here, because ReadFile upper-cases the requested name before
// comparing.
const Model kModels[] = {
    {"COMMAND.COM", "command interpreter", &RunShell},
    {"PKUNZIP.EXE", "archive extractor", &RunUnzip},
};

// The whole text, closing CR, LF and 1Ah included, is what FindBuiltin compares, so changing any
// byte stops existing copies from being recognised.
std::vector<uint8_t> MarkerOf(const Model& model) {
  std::string text = std::string(kMarker) + model.name + "\r\n\x1A";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The work area of a built-in program's block, after its PSP: a path, the exec parameter
// block, a command tail, and the buffer that reads and writes go through.
constexpr uint16_t kPathOffset = 0x100;
// Leaves 0x80 bytes for the path before it: 127 characters and the zero byte.
constexpr uint16_t kExecBlockOffset = 0x180;
constexpr uint16_t kTailOffset = 0x1A0;
// The tail area before this has 0xA0 bytes, enough for the 128 that Exec writes at most: count
// byte, 126 characters and CR.
constexpr uint16_t kDataOffset = 0x240;
// With the offset above, the block comes to 0x4240 bytes, or 0x424 paragraphs.
constexpr uint16_t kDataSize = 0x4000;
constexpr size_t kMaxTail = 126;

// The model a program image stands for, or nullptr for an image of real code.
BuiltinMain FindBuiltin(const std::vector<uint8_t>& image) {
  for (const Model& model : kModels)
    if (image == MarkerOf(model)) return model.main;
  return nullptr;
}

// The paragraphs a built-in program keeps of its block: its PSP and its work area.
uint16_t BuiltinParagraphs() { return uint16_t((kDataOffset + kDataSize + 15) / 16); }

}  // namespace

HostPrograms BuiltinPrograms(Pc& machine) {
  auto find = [&machine](const std::vector<uint8_t>& image) -> HostProgram {
    BuiltinMain main = FindBuiltin(image);
    if (!main) return nullptr;
    // Holds the machine by reference, so the machine must outlive the callback.
    return [&machine, main](uint16_t psp) {
      BuiltinProcess process(machine, psp);
      // Exit does not return, so neither does the callback.
      process.Exit(main(process));
    };
  };
  return HostPrograms{find, uint32_t(BuiltinParagraphs()) * 16};
}

EntryKind BuiltinDrive::Kind(const PathParts& path) const {
  if (path.empty()) return EntryKind::kDirectory;
  std::vector<uint8_t> bytes;
  return ReadFile(path, &bytes) ? EntryKind::kFile : EntryKind::kNone;
}

// Files exist in the root alone, so a path of any other depth is not found.
bool BuiltinDrive::ReadFile(const PathParts& path, std::vector<uint8_t>* bytes) const {
  if (path.size() != 1) return false;
  for (const Model& model : kModels) {
    if (UpperCase(path[0]) != model.file) continue;
    *bytes = MarkerOf(model);
    return true;
  }
  return false;
}

bool BuiltinDrive::ReadAt(const PathParts& path, uint32_t offset, uint32_t count,
                          std::vector<uint8_t>* bytes) const {
  std::vector<uint8_t> whole;
  if (!ReadFile(path, &whole)) return false;
  // An offset past the end is clamped and yields no bytes, yet still succeeds. The shell's marker
  // is 40 bytes: offset 30 with count 100 gives 10 bytes, offset 50 gives none.
  size_t start = std::min<size_t>(offset, whole.size());
  size_t end = std::min<size_t>(start + count, whole.size());
  bytes->assign(whole.begin() + long(start), whole.begin() + long(end));
  return true;
}

int64_t BuiltinDrive::FileSize(const PathParts& path) const {
  std::vector<uint8_t> bytes;
  return ReadFile(path, &bytes) ? int64_t(bytes.size()) : -1;
}

std::vector<DirectoryEntry> BuiltinDrive::List(const PathParts& path) const {
  std::vector<DirectoryEntry> entries;
  if (!path.empty()) return entries;
  for (const Model& model : kModels)
    entries.push_back(
        DirectoryEntry{model.file, EntryKind::kFile, uint32_t(MarkerOf(model).size()), 0});
  return entries;
}

BuiltinProcess::BuiltinProcess(Pc& machine, uint16_t psp) : machine_(machine), psp_(psp) {}

size_t BuiltinProcess::ChunkSize() { return kDataSize; }

std::string BuiltinProcess::CommandTail() const {
  const Memory& memory = machine_.memory();
  uint32_t at = Memory::Linear(psp_, psp::kCommandTail);
  std::string tail;
  for (uint8_t i = 0, count = memory.Read8(at); i < count; ++i)
    tail.push_back(char(memory.Read8(at + 1 + i)));
  return tail;
}

// The PSP holds the environment's segment; its entries are zero-ended NAME=value strings, and an
// empty one closes the list. The match is case-sensitive, and the "=" in the prefix keeps PATH
// from matching PATHX=1.
std::string BuiltinProcess::Environment(const std::string& name) const {
  const Memory& memory = machine_.memory();
  uint32_t at = Memory::Linear(memory.Read16(Memory::Linear(psp_, psp::kEnvironment)), 0);
  std::string prefix = name + "=";
  for (;;) {
    std::string entry;
    for (char c; (c = char(memory.Read8(at))) != 0; ++at) entry.push_back(c);
    if (entry.empty()) return "";
    if (entry.compare(0, prefix.size(), prefix) == 0) return entry.substr(prefix.size());
    // Steps over the zero that ended this entry.
    ++at;
  }
}

Regs BuiltinProcess::Call(Regs r) {
  machine_.Interrupt(vector::kDosServices, r);
  return r;
}

// Carry decides whether AX is an error code or the call's result.
DosResult BuiltinProcess::Result(const Regs& r) const {
  return r.carry() ? DosResult{r.ax, 0} : DosResult{0, r.ax};
}

// Longer paths are cut to 127 characters, so the zero byte stays below the exec block. Callers may
// add further registers to the returned set.
Regs BuiltinProcess::PathCall(uint16_t ax, const std::string& path) {
  std::string text = path.substr(0, kExecBlockOffset - kPathOffset - 1);
  machine_.memory().WriteBytes(Memory::Linear(psp_, kPathOffset), text.c_str(), text.size() + 1);
  Regs r;
  r.ax = ax;
  r.ds = psp_;
  r.dx = kPathOffset;
  return r;
}

void BuiltinProcess::Exit(uint8_t exit_code) {
  Regs r;
  // AH is the function and AL the code: exit code 3 gives 4C03h.
  r.ax = uint16_t(0x4C00 | exit_code);
  Call(r);
  throw MachineFault("DOS came back from the end of a built-in program");
}

// The memory given back is what a child started by Exec can use, so both models call this first.
DosResult BuiltinProcess::ShrinkBlock() {
  Regs r;
  r.ax = 0x4A00;
  r.es = psp_;
  r.bx = BuiltinParagraphs();
  return Result(Call(r));
}

// Text of 20000 bytes goes out as 16384 and then 3616; empty text makes no DOS call.
void BuiltinProcess::Print(const std::string& text) {
  for (size_t at = 0; at < text.size(); at += kDataSize) {
    size_t count = std::min<size_t>(kDataSize, text.size() - at);
    Write(1, reinterpret_cast<const uint8_t*>(text.data() + at), count);
  }
}

DosResult BuiltinProcess::Open(const std::string& path) {
  return Result(Call(PathCall(0x3D00, path)));
}

// Success with a value of 0 means end of file, so callers loop until they see it.
DosResult BuiltinProcess::Read(uint16_t handle, std::vector<uint8_t>* bytes) {
  Regs r;
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = kDataSize;
  r.ds = psp_;
  r.dx = kDataOffset;
  DosResult result = Result(Call(r));
  if (!result.ok()) return result;
  uint32_t at = Memory::Linear(psp_, kDataOffset);
  for (uint16_t i = 0; i < result.value && i < kDataSize; ++i)
    bytes->push_back(machine_.memory().Read8(at + i));
  return result;
}

DosResult BuiltinProcess::Close(uint16_t handle) {
  Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  return Result(Call(r));
}

DosResult BuiltinProcess::Create(const std::string& path) {
  return Result(Call(PathCall(0x3C00, path)));  // CX 0: no attributes
}

DosResult BuiltinProcess::Write(uint16_t handle, const uint8_t* bytes, size_t count) {
  // Larger requests are cut to the buffer, so callers must split them. A count of 0 would make DOS
  // truncate the file at its current position.
  count = std::min<size_t>(count, kDataSize);
  machine_.memory().WriteBytes(Memory::Linear(psp_, kDataOffset), bytes, count);
  Regs r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = uint16_t(count);
  r.ds = psp_;
  r.dx = kDataOffset;
  return Result(Call(r));
}

DosResult BuiltinProcess::MakeDirectory(const std::string& path) {
  return Result(Call(PathCall(0x3900, path)));
}

DosResult BuiltinProcess::ChangeDirectory(const std::string& path) {
  return Result(Call(PathCall(0x3B00, path)));
}

// Function 0Eh reports no error for a bad drive, so callers compare the returned drive with the
// one they asked for.
uint8_t BuiltinProcess::SelectDrive(uint8_t drive) {
  Regs r;
  r.ax = 0x0E00;
  r.set_dl(drive);
  Call(r);
  return CurrentDrive();
}

uint8_t BuiltinProcess::CurrentDrive() {
  Regs r;
  r.ax = 0x1900;
  return Call(r).al();
}

// The reply lands in the path area, replacing any path there. The root gives "", and so does a
// failed call.
std::string BuiltinProcess::CurrentDirectory() {
  Regs r;
  r.ax = 0x4700;
  r.set_dl(0);
  r.ds = psp_;
  r.si = kPathOffset;
  if (Call(r).carry()) return "";
  std::string directory;
  uint32_t at = Memory::Linear(psp_, kPathOffset);
  for (char c; (c = char(machine_.memory().Read8(at))) != 0; ++at) directory.push_back(c);
  return directory;
}

DosResult BuiltinProcess::Exec(const std::string& path, const std::string& tail) {
  Memory& memory = machine_.memory();
  std::string text = tail.substr(0, kMaxTail);
  uint32_t tail_at = Memory::Linear(psp_, kTailOffset);
  // The count leaves out the CR that follows the text.
  memory.Write8(tail_at, uint8_t(text.size()));
  memory.WriteBytes(tail_at + 1, text.data(), text.size());
  memory.Write8(tail_at + 1 + uint32_t(text.size()), 0x0D);
  uint32_t block = Memory::Linear(psp_, kExecBlockOffset);
  // Segment 0 makes DOS give the child a copy of the caller's environment.
  memory.Write16(block + exec_block::kEnvironment, 0);
  memory.WriteFar(block + exec_block::kCommandTail, FarPtr{kTailOffset, psp_});
  // No file control blocks: the programs run here take their names from the tail.
  memory.WriteFar(block + exec_block::kFcb1, FarPtr{0xFFFF, 0xFFFF});
  memory.WriteFar(block + exec_block::kFcb2, FarPtr{0xFFFF, 0xFFFF});
  // Writes the path area alone, leaving the tail and parameter block just built intact; ES:BX then
  // points DOS at that block.
  Regs r = PathCall(0x4B00, path);
  r.es = psp_;
  r.bx = kExecBlockOffset;
  return Result(Call(r));
}

}  // namespace sim
