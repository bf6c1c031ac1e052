// The sample package's door (door.S, TOVIMBRA.EXE) on the emulated CPU in the simulated PC,
// started as the installer starts it at its end: through the command interpreter
// model, from the door's own directory. Its DOOR.LOG must show the machine as the simulated
// PC had it, so that the tests that read the log after an installation can trust it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "sim/pc/cpu.h"
#include "sim/programs/builtin.h"
#include "sim/system/machine.h"
#include "sim/tool/isolated.h"
#include "tests/simulated_pc/pc_facts.h"
#include "tests/support/door_log.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/native_exec.h"
#include "tests/support/system_texts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace {

using sim::Hex4;
using tovim_test::TempFolder;

// The paragraphs the native parent keeps when it shrinks its block, as the installer does
// before it runs the command interpreter.
constexpr uint16_t kParentParagraphs = 0x40;

// What the run left beside DOOR.LOG, as the child process that ran it saw it.
struct DoorRun {
  std::string problem;              // empty when the interpreter's exec came back
  std::string int2f;                // the vector table's INT 2Fh as "SSSS:OOOO"
  std::string door_exit;            // the AX of the door's 4Ch, "" when it made none
  std::vector<std::string> screen;  // the screen after the run
};

// Runs Z:\COMMAND.COM with "/C " and the door's command line from a native parent in
// C:\TOVIM, which holds the door, on a machine set up by `config` (its drives and start
// directory are set here), with the DOS faults given and `free_bytes` left on drive C: (-1 for
// no limit).
DoorRun RunDoor(const TempFolder& c, sim::MachineConfig config,
                const std::vector<sim::DosFault>& faults = {}, int64_t free_bytes = -1) {
  config.drives = {{2, sim::DriveConfig{c.path(), "TOVIM"}}};
  config.drives[2].free_bytes = free_bytes;
  config.current_drive = 2;
  config.program_path = "C:\\TOVIM\\PARENT.COM";
  sim::IsolatedResult result = sim::RunIsolated([&] {
    sim::Machine machine(config);
    sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
    for (const sim::DosFault& fault : faults) machine.dos().AddFault(fault);
    uint16_t parent = machine.dos().CreateProcess("");
    sim::Regs shrink;
    shrink.ax = 0x4A00;
    shrink.es = parent;
    shrink.bx = kParentParagraphs;
    machine.Interrupt(0x21, shrink);
    std::string out;
    try {
      sim::Regs r = tovim_test::ExecFromNativeParent(machine, parent, sim::kBuiltinShellPath,
                                                     " /C " + tovim_test::kDoorCommandLine);
      out = r.carry() ? "exec failed with " + std::to_string(r.ax) : "";
    } catch (const sim::MachineFault& fault) {
      out = std::string("fault: ") + fault.what();
    }
    sim::FarPtr vector = machine.Vector(0x2F);
    out += "\n" + Hex4(vector.segment) + ":" + Hex4(vector.offset) + "\n";
    for (const sim::DosCallRecord& call : machine.dos().Trace())
      if (call.process == "TOVIMBRA.EXE" && call.function == 0x4C) out += Hex4(call.in.ax);
    // Each row behind a bar, so that blank rows at the end come back too.
    for (const std::string& row : machine.ScreenRows()) out += "\n|" + row;
    return out;
  });
  DoorRun run;
  if (!result.ok) {
    run.problem = result.problem;
    return run;
  }
  std::istringstream lines(result.output);
  std::getline(lines, run.problem);
  std::getline(lines, run.int2f);
  std::getline(lines, run.door_exit);
  for (std::string row; std::getline(lines, row);) run.screen.push_back(row.substr(1));
  return run;
}

struct ScreenCase {
  const char* name;
  uint8_t video_mode;
  uint8_t rows;  // the screen's rows
  bool bios_reports_rows;
  uint8_t columns;
  uint8_t recorded_rows;  // the rows the door records
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.name; }

class DoorInTheSimulatedPc : public testing::TestWithParam<ScreenCase> {};

// The door records its tail, where it ran, the screen and cursor it found before its own
// line, a whole chain that holds its own block, and the multiplex vector the table held.
TEST_P(DoorInTheSimulatedPc, RecordsTheMachineAsTheInterpreterLeftIt) {
  const ScreenCase& screen = GetParam();
  TempFolder c;
  c.Write("TOVIM/TOVIMBRA.EXE", tovim_test::HostFileBytes(DOOR_COM_PATH));
  sim::MachineConfig config;
  config.video_mode = screen.video_mode;
  config.rows = screen.rows;
  config.bios_reports_rows = screen.bios_reports_rows;
  config.screen_text = {"Tovimbra installer", "", "  D:\\tovim is ready.", "C:\\TOVIM>go"};
  config.cursor_row = 3;
  config.cursor_column = 11;
  config.cursor_shape = 0x0D0E;
  DoorRun run = RunDoor(c, config);
  ASSERT_EQ(run.problem, "");
  EXPECT_EQ(run.door_exit, "4C00");

  e2e::DoorLog log;
  std::string error;
  ASSERT_TRUE(e2e::ParseDoorLog(c.Read("TOVIM/DOOR.LOG"), &log, &error)) << error;
  EXPECT_EQ(log.tail, " tovimbra.cnf");
  EXPECT_EQ(log.drive, 'C');
  EXPECT_EQ(log.directory, "TOVIM");

  EXPECT_EQ(log.video_mode, screen.video_mode);
  EXPECT_EQ(log.columns, screen.columns);
  EXPECT_EQ(log.rows, screen.recorded_rows);
  std::vector<std::string> found = config.screen_text;
  found.resize(screen.recorded_rows);
  EXPECT_EQ(log.screen_rows, found);
  EXPECT_EQ(log.cursor_row, 3);
  EXPECT_EQ(log.cursor_column, 11);
  EXPECT_EQ(log.cursor_shape, 0x0D0E);
  // The door's own line came after: where the cursor was, on the screen it left.
  ASSERT_EQ(run.screen.size(), screen.rows);
  const std::string row_with_line = "C:\\TOVIM>goTovimbra door started: tovimbra.cnf";
  EXPECT_EQ(run.screen[3], row_with_line.substr(0, screen.columns));

  EXPECT_EQ(log.memory_kib, config.memory_kb);
  EXPECT_EQ(e2e::ChainProblem(log), "");
  EXPECT_TRUE(e2e::HoldsOwnBlock(log)) << "no block of the door's own right before its PSP";
  EXPECT_EQ(Hex4(log.int2f_segment) + ":" + Hex4(log.int2f_offset), run.int2f);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, DoorInTheSimulatedPc,
    testing::Values(ScreenCase{"Colour80x25", 3, 25, true, 80, 25},
                    ScreenCase{"Monochrome80x43", 7, 43, true, 80, 43},
                    ScreenCase{"Colour40WithoutRowsByte", 1, 25, false, 40, 25},
                    // More cells than the record holds: the rows that fit whole.
                    ScreenCase{"Colour80x100", 3, 100, true, 80, 99}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

// Wherever the record stops going to disk, the door says so and ends with exit code 1.
TEST(DoorInTheSimulatedPc, SaysSoAndEndsWithOneWhenDoorLogCannotBeWritten) {
  struct Case {
    const char* what;
    std::vector<sim::DosFault> faults;
    int64_t free_bytes;
  };
  const Case cases[] = {
      {"create refused", {{sim::DosFault::kDosError, pc_facts::error::kAccessDenied, 0x3C, 0}}, -1},
      {"disk full in the fixed part", {}, 100},
      {"disk full in the screen", {}, 216 + 1000},
      {"disk full in the blocks", {}, 216 + 4000 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    folder.Write("TOVIM/TOVIMBRA.EXE", tovim_test::HostFileBytes(DOOR_COM_PATH));
    DoorRun run = RunDoor(folder, sim::MachineConfig{}, c.faults, c.free_bytes);
    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.door_exit, "4C01");
    ASSERT_GE(run.screen.size(), 2u);
    EXPECT_EQ(run.screen[1], "Tovimbra door: cannot write DOOR.LOG");
  }
}

}  // namespace
