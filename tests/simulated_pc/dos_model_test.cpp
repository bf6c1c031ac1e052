// The DOS model's services on their own: exec of child programs with a native parent and with
// real parents on the emulated CPU, the end of a child, the memory and vectors it gives back,
// the host-folder drive, the trace that names processes and paths, and the BIOS's Ctrl+Break.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "sim/dos/dos.h"
#include "sim/dos/drive.h"
#include "sim/pc/bios.h"
#include "sim/pc/cpu.h"
#include "sim/system/load_program.h"
#include "sim/tool/isolated.h"
#include "tests/simulated_pc/pc_facts.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/native_exec.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// mov ax,4C2Ah; int 21h: ends with exit code 42.
const Bytes kExit42 = {0xB8, 0x2A, 0x4C, 0xCD, 0x21};
// int 20h: ends with exit code 0.
const Bytes kInt20 = {0xCD, 0x20};
// mov ah,0; int 21h: ends with exit code 0.
const Bytes kFunction00 = {0xB4, 0x00, 0xCD, 0x21};
// Points INT 23h and 24h at itself (DS:DX = PSP:0110h), then ends with exit code 7.
const Bytes kTakesVectors = {0xBA, 0x10, 0x01, 0xB8, 0x23, 0x25, 0xCD, 0x21, 0xB8,
                             0x24, 0x25, 0xCD, 0x21, 0xB8, 0x07, 0x4C, 0xCD, 0x21};
// Writes its command tail to handle 1, then ends with exit code 42.
const Bytes kEchoTail = {0xB4, 0x40, 0xBB, 0x01, 0x00, 0x8A, 0x0E, 0x80, 0x00, 0x30, 0xED,
                         0xBA, 0x81, 0x00, 0xCD, 0x21, 0xB8, 0x2A, 0x4C, 0xCD, 0x21};

using tovim_test::ExecFromNativeParent;
using tovim_test::TempFolder;

// The paragraphs the native parent keeps when it shrinks its block.
constexpr uint16_t kParentParagraphs = 0x40;

// A machine with drive C: over a folder, a CPU, and a native first program that has shrunk its
// block so that a child fits beside it, as the installer does before it execs anything.
// The BIOS's keyboard interrupt on Ctrl+Break, with or without Shift held: the waiting keys
// are dropped, bit 7 of the byte at 0040h:0071h is set, INT 1Bh is called once, and the one
// key left in the buffer is 0000h.
TEST(BiosKeyboard, CtrlBreakSetsTheBreakBitCallsInt1BhAndLeavesAnEmptyKeyWord) {
  for (uint8_t shifts : {uint8_t(sim::kCtrl), uint8_t(sim::kCtrl | sim::kLeftShift)}) {
    SCOPED_TRACE(int(shifts));
    sim::Machine machine(sim::MachineConfig{});
    int notices = 0;
    machine.SetVector(0x1B,
                      machine.AddCallback("test break notice", [&](sim::Regs&) { ++notices; }));
    machine.PressKey(sim::KeyPress{0x1E, 0x1E61, 0});
    machine.PressKey(sim::KeyPress{0x46, 0x0000, shifts});
    EXPECT_EQ(machine.memory().Read8(0x471) & 0x80, 0x80);
    EXPECT_EQ(notices, 1);
    ASSERT_FALSE(machine.bios().KeyBufferEmpty());
    EXPECT_EQ(machine.bios().TakeKey(), 0x0000);
    EXPECT_TRUE(machine.bios().KeyBufferEmpty());
  }
}

class NativeParent : public testing::Test {
 protected:
  void SetUp() override { Start(true); }

  void Start(bool shrink, const std::string& current_directory = "") {
    sim::MachineConfig config;
    config.drives = {{2, sim::DriveConfig{folder_.path(), current_directory}}};
    config.dos_major = dos_major_;
    config.dos_minor = dos_minor_;
    config.program_path = "C:\\PARENT.COM";
    cpu_.reset();
    machine_ = std::make_unique<sim::Machine>(config);
    cpu_ = std::make_unique<sim::Cpu>(*machine_, tovim_test::kEmulatedCpu);
    if (mark_name_fields_) MarkNameFieldsOfFreeMemory();
    parent_ = machine_->dos().CreateProcess("");
    if (!shrink) return;
    sim::Regs r;
    r.ax = 0x4A00;
    r.es = parent_;
    r.bx = kParentParagraphs;
    machine_->Interrupt(0x21, r);
    ASSERT_FALSE(r.carry());
  }

  // Execs `path` with the command tail `tail` and a copy of the parent's environment; returns
  // the registers as exec gave them back (SI and BP are given values the exec must keep).
  sim::Regs Exec(const std::string& path, const std::string& tail = "") {
    sim::Regs r;
    r.si = 0x5151;
    r.bp = 0x6161;
    return ExecFromNativeParent(*machine_, parent_, path, tail, r);
  }

  sim::Regs Call(uint16_t ax) {
    sim::Regs r;
    r.ax = ax;
    machine_->Interrupt(0x21, r);
    return r;
  }

  // Fills bytes 8 to 15 of every paragraph of free memory, its block's header the first, with
  // "XXXXXXXX", so that a block header made there shows whether its name field was written.
  void MarkNameFieldsOfFreeMemory() {
    const sim::MemoryBlock free_block = machine_->dos().MemoryBlocks().back();
    for (uint32_t segment = free_block.segment - 1u; segment < 0xA000u; ++segment)
      machine_->memory().WriteBytes(sim::Memory::Linear(uint16_t(segment), 8), "XXXXXXXX", 8);
  }

  // The name field of the header of the block at `segment`.
  std::string NameField(uint16_t segment) const {
    uint32_t field = sim::Memory::Linear(uint16_t(segment - 1), 8);
    std::string name;
    for (uint32_t i = 0; i < 8; ++i) name.push_back(char(machine_->memory().Read8(field + i)));
    return name;
  }

  TempFolder folder_;
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<sim::Cpu> cpu_;
  uint16_t parent_ = 0;
  uint8_t dos_major_ = 3, dos_minor_ = 30;
  bool mark_name_fields_ = false;
};

TEST_F(NativeParent, ExecRunsAComChildFoundByDosPathRulesAndHandsItsEndToThe4Dh) {
  struct Case {
    const char* file;
    Bytes image;
    const char* current_directory;
    const char* path;
    uint16_t status;  // as 4Dh gives it
  };
  const Case cases[] = {
      {"SUB/CHILD.COM", kExit42, "", "C:\\SUB\\CHILD.COM", 0x002A},
      {"Sub/Child.Com", kExit42, "", "c:\\sub\\child.com", 0x002A},
      {"SUB/CHILD.COM", kExit42, "SUB", "CHILD.COM", 0x002A},
      {"SUB/CHILD.COM", kExit42, "SUB", "..\\SUB\\.\\CHILD.COM", 0x002A},
      {"CHILD.COM", kInt20, "", "\\CHILD.COM", 0x0000},
      {"CHILD.COM", kFunction00, "", "C:CHILD.COM", 0x0000},
      // The first two bytes make the kind of program, not the name.
      {"CHILD.EXE", kExit42, "", "C:\\CHILD.EXE", 0x002A},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder_.path());
    fs::create_directories(folder_.path());
    folder_.Write(c.file, c.image);
    Start(true, c.current_directory);
    sim::Regs r = Exec(c.path);
    EXPECT_FALSE(r.carry()) << c.path << " AX=" << r.ax;
    // The registers DOS does not return come back as the native caller gave them.
    EXPECT_EQ(r.si, 0x5151) << c.path;
    EXPECT_EQ(r.bp, 0x6161) << c.path;
    EXPECT_EQ(machine_->dos().CurrentPsp(), parent_) << c.path;
    EXPECT_EQ(Call(0x4D00).ax, c.status) << c.path;
    EXPECT_EQ(Call(0x4D00).ax, 0) << c.path << ": the status is given once";
  }
}

TEST_F(NativeParent, TheChildGetsItsPspEnvironmentTailAndAllFreeMemory) {
  folder_.Write("SUB/CHILD.COM", kEchoTail);
  uint16_t largest_before = machine_->dos().LargestFreeBlock();
  uint16_t child = 0, parent_field = 0, free_during = 0xFFFF;
  sim::FarPtr terminate{}, vector22{};
  std::string environment;
  machine_->dos().OnCall([&](sim::Regs&, int) {
    sim::Dos& dos = machine_->dos();
    if (dos.CurrentPsp() == parent_ || child != 0) return;
    child = dos.CurrentPsp();
    const sim::Memory& memory = machine_->memory();
    uint32_t base = sim::Memory::Linear(child, 0);
    parent_field = memory.Read16(base + pc_facts::psp::kParent);
    terminate = memory.ReadFar(base + pc_facts::psp::kTerminateAddress);
    vector22 = machine_->Vector(0x22);
    uint32_t env = sim::Memory::Linear(memory.Read16(base + pc_facts::psp::kEnvironment), 0);
    for (uint32_t i = 0; i < 120; ++i) environment.push_back(char(memory.Read8(env + i)));
    free_during = dos.LargestFreeBlock();
  });
  sim::Regs r = Exec("C:\\SUB\\CHILD.COM", " one two");
  ASSERT_FALSE(r.carry());
  EXPECT_NE(child, 0);
  EXPECT_EQ(parent_field, parent_);
  // The terminate address is the return into the exec, and no longer the parent's own.
  EXPECT_EQ(terminate, vector22);
  EXPECT_FALSE(terminate == machine_->memory().ReadFar(
                                sim::Memory::Linear(parent_, pc_facts::psp::kTerminateAddress)));
  std::string expected("COMSPEC=Z:\\COMMAND.COM\0PATH=Z:\\\0\0\1\0C:\\SUB\\CHILD.COM\0", 52);
  EXPECT_EQ(environment.substr(0, expected.size()), expected);
  EXPECT_EQ(free_during, 0) << "the child holds all free memory";
  EXPECT_EQ(machine_->dos().LargestFreeBlock(), largest_before) << "its memory comes back";
  EXPECT_EQ(machine_->ScreenRows()[0], " one two");
}

// Exec copies the 16 bytes of each FCB the parameter block names to 5Ch and 6Ch of the
// child's PSP; FFFFh:FFFFh names none, and that part of the PSP stays zero.
TEST_F(NativeParent, TheChildsPspHoldsTheFcbsTheParentGave) {
  folder_.Write("CHILD.COM", kExit42);
  constexpr uint16_t kFcbOffset = 0x380;
  std::string first = std::string("\3FIRST   TXT") + std::string(4, '\x11');
  std::string second = std::string("\0SECOND  DAT", 12) + std::string(4, '\x22');
  const std::string none(16, '\0');
  machine_->memory().WriteBytes(sim::Memory::Linear(parent_, kFcbOffset), first.data(), 16);
  machine_->memory().WriteBytes(sim::Memory::Linear(parent_, kFcbOffset + 16), second.data(), 16);
  const sim::FarPtr kNone{0xFFFF, 0xFFFF};
  const sim::FarPtr at_first{kFcbOffset, parent_}, at_second{uint16_t(kFcbOffset + 16), parent_};
  struct Case {
    sim::FarPtr fcb1, fcb2;
    std::string at_5c, at_6c;
  };
  const Case cases[] = {
      {at_first, at_second, first, second},
      {at_second, kNone, second, none},
      {kNone, at_first, none, first},
      {kNone, kNone, none, none},
  };
  for (const Case& c : cases) {
    std::string seen;
    machine_->dos().OnCall([&](sim::Regs&, int) {
      uint16_t psp = machine_->dos().CurrentPsp();
      if (psp == parent_ || !seen.empty()) return;
      for (uint16_t i = 0; i < 32; ++i)
        seen.push_back(char(machine_->memory().Read8(sim::Memory::Linear(psp, 0x5C + i))));
    });
    sim::Regs r =
        ExecFromNativeParent(*machine_, parent_, "C:\\CHILD.COM", "", {}, {c.fcb1, c.fcb2});
    ASSERT_FALSE(r.carry());
    EXPECT_EQ(seen.substr(0, 16), c.at_5c);
    EXPECT_EQ(seen.substr(16), c.at_6c);
  }
}

// From DOS 4.0 on, loading a program writes its file name without the extension into its
// block's header, zero bytes after a name shorter than eight; earlier DOS leaves the field.
TEST_F(NativeParent, FromDos4OnAProgramsBlockHeaderNamesIt) {
  folder_.Write("CHILD.COM", kExit42);
  folder_.Write("TOVIMBRA.EXE", kExit42);
  struct Case {
    uint8_t major, minor;
    const char* path;
    std::string parent_name, child_name;
  };
  const std::string kLeft = "XXXXXXXX";
  const Case cases[] = {
      {2, 11, "C:\\CHILD.COM", kLeft, kLeft},
      {3, 30, "C:\\CHILD.COM", kLeft, kLeft},
      {4, 0, "C:\\CHILD.COM", std::string("PARENT\0\0", 8), std::string("CHILD\0\0\0", 8)},
      {5, 0, "C:\\TOVIMBRA.EXE", std::string("PARENT\0\0", 8), "TOVIMBRA"},
  };
  mark_name_fields_ = true;
  for (const Case& c : cases) {
    std::string version = std::to_string(c.major) + "." + std::to_string(c.minor);
    dos_major_ = c.major;
    dos_minor_ = c.minor;
    Start(true);
    EXPECT_EQ(NameField(parent_), c.parent_name) << version;
    std::string child_name;
    machine_->dos().OnCall([&](sim::Regs&, int) {
      uint16_t psp = machine_->dos().CurrentPsp();
      if (psp != parent_ && child_name.empty()) child_name = NameField(psp);
    });
    ASSERT_FALSE(Exec(c.path).carry()) << version;
    EXPECT_EQ(child_name, c.child_name) << version;
  }
}

TEST_F(NativeParent, TheChildsEndPutsBackTheVectorsItsPspKept) {
  folder_.Write("CHILD.COM", kTakesVectors);
  sim::FarPtr break_before = machine_->Vector(0x23), critical_before = machine_->Vector(0x24);
  sim::Regs r = Exec("C:\\CHILD.COM");
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(Call(0x4D00).ax, 0x0007) << "the child ran to its end";
  EXPECT_EQ(machine_->Vector(0x23), break_before);
  EXPECT_EQ(machine_->Vector(0x24), critical_before);
}

TEST_F(NativeParent, ExecFailsWithTheCodeDosGives) {
  folder_.Write("CHILD.COM", kExit42);
  struct Case {
    const char* path;
    bool shrink;
    uint16_t code;
  };
  const Case cases[] = {
      {"C:\\NOPE.COM", true, pc_facts::error::kFileNotFound},
      {"C:\\NODIR\\CHILD.COM", true, pc_facts::error::kPathNotFound},
      {"C:\\CHILD.COM\\CHILD.COM", true, pc_facts::error::kPathNotFound},
      {"Q:\\CHILD.COM", true, pc_facts::error::kPathNotFound},
      {"C:\\..\\CHILD.COM", true, pc_facts::error::kPathNotFound},
      {"C:\\CHILD.COM", false, pc_facts::error::kInsufficientMemory},
  };
  for (const Case& c : cases) {
    Start(c.shrink);
    uint16_t largest_before = machine_->dos().LargestFreeBlock();
    sim::Regs r = Exec(c.path);
    EXPECT_TRUE(r.carry()) << c.path;
    EXPECT_EQ(r.ax, c.code) << c.path;
    EXPECT_EQ(Call(0x5900).ax, c.code) << c.path << ": the extended error";
    EXPECT_EQ(machine_->dos().LargestFreeBlock(), largest_before) << c.path << ": nothing kept";
  }
}

// An .EXE of a header of two paragraphs and a module of three: code that points DS at its
// data in paragraph 2 through a relocated segment, prints the data and ends with the low byte
// of the SP it was started with; its stack at 0F0h in paragraph 3.
Bytes SmallExe(uint16_t min_extra, uint16_t max_extra, uint8_t pages = 1) {
  // The bytes a row for each header field group or instruction, as written.
  // clang-format off
  Bytes exe = {'M', 'Z', 0x50, 0x00, pages, 0x00, 0x01, 0x00, 0x02, 0x00,
               uint8_t(min_extra), uint8_t(min_extra >> 8), uint8_t(max_extra),
               uint8_t(max_extra >> 8), 0x03, 0x00, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x00, 0x1C, 0x00, 0x00, 0x00,
               0x01, 0x00, 0x00, 0x00};  // the relocation: the word at 0000:0001
  Bytes code = {0xB8, 0x02, 0x00,        // mov ax, 2 (relocated: the data's segment)
                0x8E, 0xD8,              // mov ds, ax
                0x31, 0xD2,              // xor dx, dx
                0xB4, 0x09, 0xCD, 0x21,  // mov ah, 9; int 21h
                0x89, 0xE0,              // mov ax, sp
                0xB4, 0x4C, 0xCD, 0x21}; // mov ah, 4Ch; int 21h
  // clang-format on
  code.resize(32, 0);
  std::string data = "EXE says hi$";
  exe.insert(exe.end(), code.begin(), code.end());
  exe.insert(exe.end(), data.begin(), data.end());
  exe.resize(32 + 48, 0);
  return exe;
}

// The load module goes after the PSP relocated, SS:SP and CS:IP from the header, and the
// block is cut to the module and the most the header asks for; the first two bytes make an
// .EXE whatever the name.
TEST_F(NativeParent, ExecLoadsAnExeByItsHeader) {
  folder_.Write("PRINT.COM", SmallExe(0x10, 0x20));
  uint16_t child = 0, block = 0;
  sim::FarPtr stack{};
  machine_->dos().OnCall([&](sim::Regs&, int) {
    uint16_t psp = machine_->dos().CurrentPsp();
    if (psp == parent_ || child != 0) return;
    child = psp;
    block = machine_->dos().BlockParagraphs(psp);
    stack = cpu_->CallerStack();  // at its first call, before it pushed anything
  });
  sim::Regs r = Exec("C:\\PRINT.COM");
  ASSERT_FALSE(r.carry()) << r.ax;
  EXPECT_EQ(Call(0x4D00).ax, 0x00F0) << "SP as the header gave it";
  // The header's stack segment 3 counts from the load module, which starts after the PSP.
  EXPECT_EQ(stack, (sim::FarPtr{0x00F0, uint16_t(child + 0x10 + 3)}));
  EXPECT_EQ(machine_->ScreenRows()[0], "EXE says hi");
  EXPECT_EQ(block, 0x10 + 3 + 0x20) << "the PSP, the module and the most it wants";
}

TEST_F(NativeParent, AnExeThatDoesNotFitOrLiesAboutItsSizeIsRefused) {
  struct Case {
    const char* name;
    Bytes image;
    uint16_t code;
  };
  const Case cases[] = {
      {"more memory than there is", SmallExe(0xF000, 0xFFFF), pc_facts::error::kInsufficientMemory},
      {"more pages than the file", SmallExe(0x10, 0x20, 3), pc_facts::error::kInvalidFormat},
      {"a header alone", Bytes{'M', 'Z', 0}, pc_facts::error::kInvalidFormat},
  };
  for (const Case& c : cases) {
    folder_.Write("BAD.EXE", c.image);
    uint16_t largest_before = machine_->dos().LargestFreeBlock();
    sim::Regs r = Exec("C:\\BAD.EXE");
    EXPECT_TRUE(r.carry()) << c.name;
    EXPECT_EQ(r.ax, c.code) << c.name;
    EXPECT_EQ(machine_->dos().LargestFreeBlock(), largest_before) << c.name;
  }
}

// A real DOS program as the first process, on the emulated CPU in a child process of the
// test; hands back the exit code, the trace and the files it left.
struct EmulatedRun {
  int exit_code = -1;
  std::string fault;
  std::vector<std::string> trace;
  Bytes record;
};

EmulatedRun RunParent(const std::string& program, const std::string& tail, const TempFolder& folder,
                      const std::string& record_name = "",
                      const std::vector<sim::DosFault>& faults = {}) {
  sim::IsolatedResult result = sim::RunIsolated([&] {
    sim::MachineConfig config;
    config.drives = {{2, sim::DriveConfig{folder.path(), ""}}};
    config.program_path = "C:\\" + fs::path(program).filename().string();
    sim::Machine machine(config);
    sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
    for (const sim::DosFault& fault : faults) machine.dos().AddFault(fault);
    uint16_t psp = sim::LoadComProgram(machine, tovim_test::HostFileBytes(program), tail);
    std::string outcome;
    try {
      sim::RunComProgram(machine, cpu, psp);
    } catch (const sim::ProcessEnded& ended) {
      outcome = std::to_string(ended.exit_code);
    } catch (const sim::MachineFault& fault) {
      outcome = std::string("fault ") + fault.what();
    }
    for (const sim::DosCallRecord& call : machine.dos().Trace())
      outcome += "\n" + sim::Dos::Describe(call);
    return outcome;
  });
  EmulatedRun run;
  if (!result.ok) {
    run.fault = result.problem;
    return run;
  }
  std::string first = result.output.substr(0, result.output.find('\n'));
  if (first.rfind("fault ", 0) == 0)
    run.fault = first;
  else
    run.exit_code = std::stoi(first);
  for (size_t at = result.output.find('\n'); at != std::string::npos;) {
    size_t next = result.output.find('\n', at + 1);
    size_t length = next == std::string::npos ? next : next - at - 1;
    run.trace.push_back(result.output.substr(at + 1, length));
    at = next;
  }
  if (!record_name.empty()) run.record = folder.Read(record_name);
  return run;
}

TEST(EmulatedParent, RundumpRestoresItsOwnSegmentsAndStackAndRecordsTheChild) {
  TempFolder folder;
  folder.Write("CHILD.COM", kEchoTail);
  EmulatedRun run = RunParent(RUNDUMP_COM_PATH, " OUT.DAT CHILD.COM hello", folder, "OUT.DAT");
  ASSERT_EQ(run.fault, "");
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_GE(run.record.size(), 24u + 2 * 80);
  EXPECT_EQ(std::string(run.record.begin(), run.record.begin() + 4), "RDMP");
  EXPECT_EQ(run.record[5], 0) << "flags: the exec succeeded";
  EXPECT_EQ(run.record[8], 42) << "exit code";
  EXPECT_EQ(run.record[9], 0) << "termination type";
  std::string row;
  for (size_t i = 0; i < 80; ++i) row.push_back(char(run.record[24 + 2 * i]));
  EXPECT_EQ(row.substr(0, 7), " hello ");
}

// A parent that shrinks its block to 20h paragraphs (200h bytes) and execs CHILD.COM, its
// stack at `stack` until the exec returns; then it ends with exit code 0.
Bytes ShrinkThenExec(uint16_t stack) {
  // The bytes a row for each header field group or instruction, as written.
  // clang-format off
  Bytes code = {
      0xBC, uint8_t(stack), uint8_t(stack >> 8),  // mov sp,stack
      0xBB, 0x20, 0x00, 0xB4, 0x4A, 0xCD, 0x21,   // mov bx,20h; mov ah,4Ah; int 21h
      0x8C, 0x0E, 0x44, 0x01,                     // mov [144h],cs: the tail's segment
      0xBA, 0x30, 0x01, 0xBB, 0x40, 0x01,         // mov dx,130h; mov bx,140h
      0xB8, 0x00, 0x4B, 0xCD, 0x21,               // mov ax,4B00h; int 21h
      0x8C, 0xC8, 0x8E, 0xD0, 0xBC, 0xFE, 0x01,   // mov ax,cs; mov ss,ax; mov sp,1FEh
      0xB8, 0x00, 0x4C, 0xCD, 0x21};              // mov ax,4C00h; int 21h
  // clang-format on
  code.resize(0x30);
  for (char c : std::string("CHILD.COM")) code.push_back(uint8_t(c));
  code.resize(0x40);
  // The parameter block: a copy of the environment, the PSP's own tail, no FCBs.
  Bytes block = {0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0xFF,
                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  code.insert(code.end(), block.begin(), block.end());
  return code;
}

// A child may use all the memory DOS gives it, so the parent's stack must lie in the block it
// kept; the simulated PC refuses an exec from a stack outside it rather than run on.
TEST(EmulatedParent, AnExecFromAStackOutsideTheCallersBlockIsAMachineFault) {
  struct Case {
    const char* name;
    uint16_t stack;
    bool refused;
  };
  for (const Case& c :
       {Case{"stack at the end of the kept block", 0x01FE, false},
        Case{"stack where the .COM started it, above the kept block", 0xFFFE, true}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.Write("CHILD.COM", kExit42);
    folder.Write("PARENT.COM", ShrinkThenExec(c.stack));
    EmulatedRun run = RunParent(folder.path() + "/PARENT.COM", "", folder);
    if (c.refused) {
      EXPECT_NE(run.fault.find("PARENT.COM execs with its stack at "), std::string::npos)
          << run.fault;
      EXPECT_NE(run.fault.find(":FFF8, outside its memory blocks"), std::string::npos) << run.fault;
    } else {
      EXPECT_EQ(run.fault, "");
      EXPECT_EQ(run.exit_code, 0);
      bool child_ended = false;
      for (const std::string& line : run.trace)
        child_ended |= line.rfind("CHILD.COM: INT 21h AH=4Ch ", 0) == 0;
      EXPECT_TRUE(child_ended);
    }
  }
}

TEST(EmulatedParent, TheRegistersDosDoesNotReturnFromAnExecComeBackScrambled) {
  TempFolder folder;
  folder.Write("CHILD.COM", kExit42);
  EmulatedRun run = RunParent(EXECREGS_COM_PATH, "", folder);
  ASSERT_EQ(run.fault, "");
  // SS, SP, DS, BX, SI and BP all changed.
  EXPECT_EQ(run.exit_code, 0x3F);
}

// A parent that loads its child with AL=1 and jumps into it itself: the child is the current
// process until it ends, starts with AX 0 on its stack, and its end continues the parent after
// its exec call, with the child's exit code for 4Dh.
TEST(EmulatedParent, AChildLoadedWithoutRunIsStartedByItsParentAndEndsBackIntoIt) {
  TempFolder folder;
  folder.Write("CHILD.COM", kEchoTail);
  EmulatedRun run = RunParent(LOADRUN_COM_PATH, "", folder);
  ASSERT_EQ(run.fault, "");
  EXPECT_EQ(run.exit_code, 42) << "every check of LOADRUN.COM held and the child's code came back";
  auto has = [&](const std::string& start, const std::string& part) {
    for (const std::string& line : run.trace)
      if (line.rfind(start, 0) == 0 && line.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("LOADRUN.COM: INT 21h AH=4Bh AX=4B01 ", " path \"CHILD.COM\" -> "));
  EXPECT_TRUE(has("CHILD.COM: INT 21h AH=40h ", " CX=0003 "));
  EXPECT_TRUE(has("CHILD.COM: INT 21h AH=4Ch ", "did not return"));
  EXPECT_TRUE(has("LOADRUN.COM: INT 21h AH=4Dh ", "-> AX=002A "));
}

TEST(EmulatedParent, TheTraceNamesEachCallsProcessAndThePathItWasGiven) {
  TempFolder folder;
  folder.Write("CHILD.COM", kEchoTail);
  EmulatedRun run = RunParent(RUNDUMP_COM_PATH, " out.dat child.com hi", folder);
  ASSERT_EQ(run.fault, "");
  auto has = [&](const std::string& start, const std::string& part) {
    for (const std::string& line : run.trace)
      if (line.rfind(start, 0) == 0 && line.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("RUNDUMP.COM: INT 21h AH=4Bh ", " path \"child.com\" -> ")) << run.trace.size();
  EXPECT_TRUE(has("CHILD.COM: INT 21h AH=40h ", " -> "));
  EXPECT_TRUE(has("CHILD.COM: INT 21h AH=4Ch ", "did not return"));
  EXPECT_TRUE(has("RUNDUMP.COM: INT 21h AH=3Ch ", " path \"out.dat\" -> "));
  EXPECT_FALSE(has("RUNDUMP.COM: INT 21h AH=4Dh ", "path"));
}

TEST(EmulatedParent, AFaultAtCallNCountsTheCallsOfParentAndChildTogether) {
  TempFolder folder;
  folder.Write("CHILD.COM", kEchoTail);
  EmulatedRun clean = RunParent(RUNDUMP_COM_PATH, " OUT.DAT CHILD.COM hello", folder);
  ASSERT_EQ(clean.fault, "");
  int child_write = 0;
  for (size_t i = 0; i < clean.trace.size() && !child_write; ++i)
    if (clean.trace[i].rfind("CHILD.COM: INT 21h AH=40h ", 0) == 0) child_write = int(i) + 1;
  ASSERT_GT(child_write, 1);
  sim::DosFault fault{sim::DosFault::kDosError, pc_facts::error::kAccessDenied, -1, child_write};
  EmulatedRun run = RunParent(RUNDUMP_COM_PATH, " OUT.DAT CHILD.COM hello", folder, "", {fault});
  ASSERT_EQ(run.fault, "");
  ASSERT_EQ(run.trace.size(), clean.trace.size());
  EXPECT_NE(run.trace[size_t(child_write - 1)].find("-> AX=0005 "), std::string::npos)
      << run.trace[size_t(child_write - 1)];
}

TEST(HostFolderDrive, LooksNamesUpRegardlessOfCase) {
  TempFolder folder;
  folder.Write("Door/Tovi.Cfg", {'x', 'y'});
  sim::HostFolderDrive drive(folder.path());
  EXPECT_EQ(drive.Kind({}), sim::EntryKind::kDirectory);
  EXPECT_EQ(drive.Kind({"DOOR"}), sim::EntryKind::kDirectory);
  EXPECT_EQ(drive.Kind({"door", "TOVI.CFG"}), sim::EntryKind::kFile);
  EXPECT_EQ(drive.Kind({"DOOR", "NONE.CFG"}), sim::EntryKind::kNone);
  EXPECT_EQ(drive.Kind({"DOOR", "TOVI.CFG", "X"}), sim::EntryKind::kNone);
  EXPECT_EQ(drive.HostPath({"DOOR", "TOVI.CFG"}), folder.path() + "/Door/Tovi.Cfg");
  Bytes bytes;
  ASSERT_TRUE(drive.ReadFile({"DOOR", "tovi.cfg"}, &bytes));
  EXPECT_EQ(bytes, (Bytes{'x', 'y'}));
  EXPECT_FALSE(drive.ReadFile({"DOOR"}, &bytes));
  folder.Write("Door/TOVI.CFG", {'z'});
  EXPECT_THROW(drive.Kind({"DOOR", "TOVI.CFG"}), sim::AmbiguousName);
}

}  // namespace
