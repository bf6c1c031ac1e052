// The installer's end with a resident loader already in memory, on the real TOVINST.COM under
// the emulated CPU: HANDHOST.COM stands for the program whose loader it is, and the installer
// must hand its command over to that loader rather than install a second one; a loader with
// a command already pending, and a null INT 2Fh vector, must make it install its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "sim/dos/dos.h"
#include "sim/pc/cpu.h"
#include "sim/system/load_program.h"
#include "sim/tool/isolated.h"
#include "sim/tool/wire.h"
#include "startup/loader_layout.h"
#include "tests/support/door_log.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/system_texts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

extern "C" {
// The installer's loader code, the same bytes that HANDHOST.COM and TOVINST.COM carry.
extern const uint8_t ResidentLoaderCode[];
extern const uint8_t ResidentLoaderCodeEnd[];
}

namespace tovim_test {
namespace {

using Bytes = std::vector<uint8_t>;

// What a run leaves for the checks, taken in the child process that ran it.
struct HandOverRun {
  std::string fault;       // what the machine reported when the run broke down
  int exit_code = -1;      // of the program the run started
  uint16_t first_psp = 0;  // that program's segment prefix
  uint16_t first_environment = 0;
  uint16_t first_parent = 0;     // the machine's own interpreter, which started it
  uint16_t installer_psp = 0;    // TOVINST.COM's, seen at its own DOS calls
  uint16_t interpreter_psp = 0;  // that of the last COMMAND.COM to make a DOS call
  int installer_exit = -1;       // the code of TOVINST.COM's own 4Ch, -1 when it made none
  sim::FarPtr multiplex_before;  // INT 2Fh as the started program found it
  sim::FarPtr multiplex_after;   // and as the run left it
  int exec_calls = 0;            // of any process
  Bytes pending_loader_before;   // the memory of the pending loader, before and after the run
  Bytes pending_loader_after;
  std::vector<std::string> rows;
};

// A loader of another program with one command handed over to it and not yet run: the
// installer's own code and fields, the run under way and the one handed over counted, in
// memory above what DOS manages (the machine is given less than 640 KiB).
constexpr unsigned kMemoryBelowPendingLoaderKb = 576;
constexpr uint16_t kPendingLoader = uint16_t(kMemoryBelowPendingLoaderKb * 64);

void WriteWord(Bytes& bytes, uint16_t at, uint16_t value) {
  bytes[at] = uint8_t(value);
  bytes[at + 1] = uint8_t(value >> 8);
}

Bytes PendingLoader(sim::FarPtr previous) {
  Bytes bytes(ResidentLoaderCode, ResidentLoaderCodeEnd);
  bytes.resize(LOADER_BYTES);
  WriteWord(bytes, LOADER_EXEC_TAIL_SEGMENT, kPendingLoader);
  WriteWord(bytes, LOADER_PREVIOUS_VECTOR, previous.offset);
  WriteWord(bytes, LOADER_PREVIOUS_VECTOR + 2, previous.segment);
  WriteWord(bytes, LOADER_KEY, LOADER_PROBE_KEY);
  WriteWord(bytes, LOADER_PENDING_RUNS, 2);
  const std::string path = "C:\\PENDING.COM";
  std::copy(path.begin(), path.end(), bytes.begin() + LOADER_PROGRAM_PATH);
  const std::string tail = "\x09 /WAITING\r";
  std::copy(tail.begin(), tail.end(), bytes.begin() + LOADER_TAIL_BUFFER);
  return bytes;
}

// Set-up of the machine before the started program runs: the pending loader, or a null INT 2Fh
// vector, through which the simulated PC refuses any call as a fault of the machine.
enum class Multiplex { kAsDosLeavesIt, kPendingLoader, kNullVector };

void PrepareMultiplex(sim::Machine& machine, Multiplex multiplex) {
  if (multiplex == Multiplex::kPendingLoader) {
    Bytes loader = PendingLoader(machine.Vector(0x2F));
    machine.memory().WriteBytes(sim::Memory::Linear(kPendingLoader, 0), loader.data(),
                                loader.size());
    machine.SetVector(0x2F, sim::FarPtr{0, kPendingLoader});
  } else if (multiplex == Multiplex::kNullVector) {
    machine.SetVector(0x2F, sim::FarPtr{0, 0});
  }
}

Bytes PendingLoaderMemory(const sim::Memory& memory) {
  Bytes bytes;
  for (uint16_t i = 0; i < LOADER_BYTES; ++i)
    bytes.push_back(memory.Read8(sim::Memory::Linear(kPendingLoader, i)));
  return bytes;
}

std::string Encode(const HandOverRun& run) {
  sim::WireWriter wire;
  wire.Put(run.fault);
  for (int64_t v :
       {int64_t(run.exit_code), int64_t(run.first_psp), int64_t(run.first_environment),
        int64_t(run.first_parent), int64_t(run.installer_psp), int64_t(run.interpreter_psp),
        int64_t(run.installer_exit), int64_t(run.multiplex_before.offset),
        int64_t(run.multiplex_before.segment), int64_t(run.multiplex_after.offset),
        int64_t(run.multiplex_after.segment), int64_t(run.exec_calls)})
    wire.Put(v);
  for (const Bytes& bytes : {run.pending_loader_before, run.pending_loader_after})
    wire.Put(std::string(bytes.begin(), bytes.end()));
  wire.Put(run.rows);
  return wire.text();
}

HandOverRun Decode(const std::string& text) {
  sim::WireReader wire(text);
  HandOverRun run;
  run.fault = wire.Text();
  run.exit_code = int(wire.Number());
  run.first_psp = uint16_t(wire.Number());
  run.first_environment = uint16_t(wire.Number());
  run.first_parent = uint16_t(wire.Number());
  run.installer_psp = uint16_t(wire.Number());
  run.interpreter_psp = uint16_t(wire.Number());
  run.installer_exit = int(wire.Number());
  run.multiplex_before.offset = uint16_t(wire.Number());
  run.multiplex_before.segment = uint16_t(wire.Number());
  run.multiplex_after.offset = uint16_t(wire.Number());
  run.multiplex_after.segment = uint16_t(wire.Number());
  run.exec_calls = int(wire.Number());
  for (Bytes* bytes : {&run.pending_loader_before, &run.pending_loader_after}) {
    std::string text = wire.Text();
    bytes->assign(text.begin(), text.end());
  }
  run.rows = wire.Texts();
  return run;
}

// Drive C: holds the installer and the sample package in C:\INSTALL, where the run starts,
// and HANDHOST.COM at its root; the interpreter is the machine's own model. The answer is C,
// so the door is unpacked into C:\TOVIM, where the interpreter finds it in the current
// directory that the installer leaves behind.
class HandOver : public testing::Test {
 protected:
  HandOver() {
    c_.Write("INSTALL/TOVINST.COM", HostFileBytes(TOVINST_COM_PATH));
    c_.Write("INSTALL/TOVIFILZ.ZIP", HostFileBytes(TOVIFILZ_ZIP_PATH));
    c_.Write("HANDHOST.COM", HostFileBytes(HANDHOST_COM_PATH));
  }

  // Runs the program at `dos_path` on drive C: with `tail`, the installer's answer typed ahead.
  HandOverRun RunFirst(const std::string& dos_path, const std::string& tail,
                       Multiplex multiplex = Multiplex::kAsDosLeavesIt) {
    sim::IsolatedResult result = sim::RunIsolated([&] {
      sim::MachineConfig config;
      config.drives = {{2, sim::DriveConfig{c_.path(), "INSTALL"}}};
      config.program_path = dos_path;
      if (multiplex == Multiplex::kPendingLoader) config.memory_kb = kMemoryBelowPendingLoaderKb;
      sim::Machine machine(config);
      sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
      std::vector<sim::KeyPress> keys;
      std::string error;
      sim::ParseKeys("C\r", &keys, &error);
      machine.Type(keys);
      HandOverRun run;
      PrepareMultiplex(machine, multiplex);
      run.multiplex_before = machine.Vector(0x2F);
      run.pending_loader_before = PendingLoaderMemory(machine.memory());
      sim::Dos& dos = machine.dos();
      dos.OnCall([&](sim::Regs&, int) {
        std::string name = dos.ProcessName(dos.CurrentPsp());
        if (name == "TOVINST.COM") run.installer_psp = dos.CurrentPsp();
        if (name == "COMMAND.COM") run.interpreter_psp = dos.CurrentPsp();
      });
      std::string host_path = c_ / dos_path.substr(3);
      std::replace(host_path.begin(), host_path.end(), '\\', '/');
      run.first_psp = sim::LoadComProgram(machine, sim::ReadProgramFile(host_path), tail);
      run.first_environment =
          machine.memory().Read16(sim::Memory::Linear(run.first_psp, sim::psp::kEnvironment));
      run.first_parent =
          machine.memory().Read16(sim::Memory::Linear(run.first_psp, sim::psp::kParent));
      try {
        sim::RunComProgram(machine, cpu, run.first_psp);
      } catch (const sim::ProcessEnded& ended) {
        run.exit_code = ended.exit_code;
      } catch (const sim::MachineFault& fault) {
        run.fault = fault.what();
      }
      run.multiplex_after = machine.Vector(0x2F);
      run.pending_loader_after = PendingLoaderMemory(machine.memory());
      for (const sim::DosCallRecord& call : dos.Trace()) {
        if (call.function == 0x4C && call.process == "TOVINST.COM")
          run.installer_exit = call.in.al();
        run.exec_calls += call.function == 0x4B;
      }
      run.rows = machine.ScreenRows();
      return Encode(run);
    });
    if (!result.ok) {
      HandOverRun broken;
      broken.fault = result.problem;
      return broken;
    }
    return Decode(result.output);
  }

  // The record the door left in C:\TOVIM; a missing or damaged one fails the test.
  e2e::DoorLog DoorLog() const {
    e2e::DoorLog log;
    std::string error;
    EXPECT_TRUE(e2e::ParseDoorLog(c_.Read("TOVIM/DOOR.LOG"), &log, &error)) << error;
    return log;
  }

  TempFolder c_;
};

// The installer found the loader through INT 2Fh, wrote its command into it and ended with 0;
// the loader ran the command after the installer's end, from the directory the installer
// left current. While the door runs nothing is left of the installer: every block in use
// belongs to the machine's first interpreter, the loader's program (its kept block and its
// environment), the interpreter that runs the door, or the door; and INT 2Fh leads into the
// loader. (DOS may give the door's interpreter the installer's old segment, so the owners are
// checked against those that may be there rather than against the installer's number.) At
// the end the loader has put INT 2Fh back and ended its program with 0.
TEST_F(HandOver, TheInstallerHandsItsCommandToTheLoaderInMemoryAndTheDoorRunsAfterIt) {
  HandOverRun run = RunFirst("C:\\HANDHOST.COM", " C:\\INSTALL\\TOVINST.COM");
  ASSERT_EQ(run.fault, "");
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_NE(run.installer_psp, 0) << "the installer never ran";
  EXPECT_EQ(run.installer_exit, 0);

  e2e::DoorLog log = DoorLog();
  EXPECT_EQ(log.tail, " tovimbra.cnf");
  EXPECT_EQ(log.drive, 'C');
  EXPECT_EQ(log.directory, "TOVIM");
  EXPECT_EQ(e2e::ChainProblem(log), "");
  int kept_blocks = 0;
  const std::set<uint16_t> running = {0, run.first_parent, run.first_psp, run.interpreter_psp,
                                      log.psp};
  for (const e2e::MemoryBlock& block : log.blocks) {
    SCOPED_TRACE(testing::Message() << "block at " << std::hex << block.segment << " of "
                                    << block.owner << ", the installer " << run.installer_psp);
    EXPECT_EQ(running.count(block.owner), 1u) << "a block of no running program";
    if (block.owner != run.first_psp) continue;
    if (block.segment + 1 == run.first_environment) continue;
    ++kept_blocks;
    EXPECT_EQ(block.segment + 1, run.first_psp);
    EXPECT_EQ(block.size, LOADER_KEPT_PARAGRAPHS);
  }
  EXPECT_EQ(kept_blocks, 1);
  EXPECT_EQ(log.int2f_offset, 0);
  EXPECT_EQ(log.int2f_segment, run.first_psp + LOADER_PSP_PARAGRAPHS);
  EXPECT_TRUE(run.multiplex_after == run.multiplex_before);
}

// A loader that already holds a command handed over to it has room for no other: the
// installer leaves it as it is and installs its own loader, which runs the door and puts the
// pending loader back on INT 2Fh at its end.
TEST_F(HandOver, ALoaderWithACommandPendingIsLeftAloneAndTheInstallerInstallsItsOwn) {
  HandOverRun run = RunFirst("C:\\INSTALL\\TOVINST.COM", "", Multiplex::kPendingLoader);
  ASSERT_EQ(run.fault, "");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.pending_loader_after, run.pending_loader_before);
  e2e::DoorLog log = DoorLog();
  EXPECT_EQ(log.tail, " tovimbra.cnf");
  EXPECT_EQ(log.int2f_offset, 0);
  EXPECT_EQ(log.int2f_segment, run.first_psp + LOADER_PSP_PARAGRAPHS);
  EXPECT_TRUE(run.multiplex_after == (sim::FarPtr{0, kPendingLoader}));
}

// With INT 2Fh at 0000h:0000h there is nobody to ask: the installer makes no call through it
// (the machine would stop the run with a fault), installs its own loader, and the loader puts
// the null vector back at its end.
TEST_F(HandOver, ANullMultiplexVectorIsNotCalledAndIsNullAgainAtTheEnd) {
  HandOverRun run = RunFirst("C:\\INSTALL\\TOVINST.COM", "", Multiplex::kNullVector);
  ASSERT_EQ(run.fault, "");
  EXPECT_EQ(run.exit_code, 0);
  e2e::DoorLog log = DoorLog();
  EXPECT_EQ(log.tail, " tovimbra.cnf");
  EXPECT_EQ(log.int2f_offset, 0);
  EXPECT_EQ(log.int2f_segment, run.first_psp + LOADER_PSP_PARAGRAPHS);
  EXPECT_TRUE(run.multiplex_after == (sim::FarPtr{0, 0}));
}

// HANDHOST.COM takes one path of up to 83 characters, the field's size less its zero byte;
// anything else is refused with exit code 1 before anything is installed. A path that names
// no program reaches the loader, whose exec fails: it says so and ends with 0.
TEST_F(HandOver, HandhostTakesOnePathThatFitsTheLoadersField) {
  const std::string longest = "C:\\" + std::string(74, 'P') + "\\A.COM";
  ASSERT_EQ(longest.size(), 83u);
  struct Case {
    std::string tail;
    int exit_code;
    std::string message;
  };
  const std::string usage = "HANDHOST: usage: HANDHOST PROGRAM (a path of up to 83 characters)";
  for (const Case& c :
       {Case{"", 1, usage}, Case{" \t ", 1, usage}, Case{" " + longest + "X", 1, usage},
        Case{" C:\\A.COM B", 1, usage}, Case{" " + longest, 0, kCannotLoadComspec},
        Case{"\t" + longest + "  ", 0, kCannotLoadComspec}}) {
    SCOPED_TRACE(c.tail);
    HandOverRun run = RunFirst("C:\\HANDHOST.COM", c.tail);
    ASSERT_EQ(run.fault, "");
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.rows.at(0), c.message);
    EXPECT_TRUE(run.multiplex_after == run.multiplex_before);
    EXPECT_EQ(run.exec_calls, c.exit_code == 0 ? 1 : 0);
  }
}

}  // namespace
}  // namespace tovim_test
