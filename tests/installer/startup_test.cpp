// The start-up checks and the ways a run ends: refusals, the handlers given back on every
// path, and breaks that DOS acts on itself.
#include <gtest/gtest.h>

#include "dos/dos_symbols.h"
#include "sim/dos/dos.h"
#include "sim/pc/bios.h"
#include "tests/support/scenario.h"
#include "tests/support/system_texts.h"

namespace tovim_test {
namespace {

// The screen as the operator left it when starting the installer.
sim::MachineConfig StartedFromPrompt() {
  sim::MachineConfig config;
  config.screen_text = {"C:\\INSTALL>tovinst"};
  config.cursor_row = 1;
  config.cursor_column = 0;
  return config;
}

class StartUp : public testing::TestWithParam<Way> {};
class BreakDetectedByDos : public testing::TestWithParam<Way> {};

TEST_P(StartUp, RefusesDos1WithItsMessageAloneAndEndsTheDos1Way) {
  Scenario scenario;
  scenario.machine = StartedFromPrompt();
  scenario.machine.dos_major = 1;
  Outcome outcome = RunScenario(GetParam(), scenario);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.Screen(),
            ScreenText({"C:\\INSTALL>tovinst", kNoDos2Message}, 2, int(kNoDos2Message.size()) + 1));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
  for (const sim::DosCallRecord& call : outcome.dos_calls)
    EXPECT_NE(call.function, 0x4C) << "DOS 1.x has no function 4Ch";
}

// The smallest memory size, in KiB, at which the program's block holds the threshold.
unsigned SmallestMemoryThatFits() {
  for (unsigned kb = 64;; ++kb) {
    sim::MachineConfig config;
    config.memory_kb = kb;
    sim::Machine machine(config);
    uint16_t psp = machine.dos().CreateProcess("");
    if (machine.dos().BlockParagraphs(psp) * 16u >= kDosMemoryEndBytes) return kb;
  }
}

TEST_P(StartUp, RefusesABlockBelowTheThresholdAndRunsAtIt) {
  unsigned fits = SmallestMemoryThatFits();

  Scenario short_of_memory;
  short_of_memory.machine = StartedFromPrompt();
  short_of_memory.machine.memory_kb = fits - 1;
  Outcome refused = RunScenario(GetParam(), short_of_memory);
  EXPECT_EQ(refused.Screen(),
            ScreenText({"C:\\INSTALL>tovinst", kTooBigMessage}, 2, int(kTooBigMessage.size()) + 1));
  EXPECT_EQ(refused.exit_code, 0);
  EXPECT_TRUE(refused.vectors_restored);

  Scenario enough;
  enough.machine = StartedFromPrompt();
  enough.machine.memory_kb = fits;
  enough.keys = "d\r";
  Outcome ran = RunScenario(GetParam(), enough);
  EXPECT_EQ(ran.fault, "");
  EXPECT_EQ(ran.drive_answer, "d:");
}

// A machine on which DOS gives the program a block of exactly `paragraphs`: the memory size
// sets it to the kilobyte, and an environment string, whose block DOS places below the
// program's, takes away the rest one paragraph for each 16 bytes.
sim::MachineConfig WithProgramBlockOf(unsigned paragraphs) {
  auto block_of = [](const sim::MachineConfig& config) {
    sim::Machine machine(config);
    return unsigned(machine.dos().BlockParagraphs(machine.dos().CreateProcess("")));
  };
  sim::MachineConfig config = StartedFromPrompt();
  config.memory_kb = SmallestMemoryThatFits() + 1;
  config.environment.push_back("FILLER=");
  for (unsigned block = block_of(config); block > paragraphs; --block)
    config.environment.back() += std::string(16, 'f');
  if (block_of(config) != paragraphs) ADD_FAILURE() << "no block of " << paragraphs;
  return config;
}

// The program needs its linked image, data and stack: the end of that memory, counted from
// the start of its program segment prefix, in whole paragraphs. A block one paragraph short
// is refused; one of exactly that size runs.
TEST_P(StartUp, RefusesABlockOneParagraphShortAndRunsInOneThatIsJustLargeEnough) {
  const unsigned needed = (kDosMemoryEndBytes + 15) / 16;
  Scenario short_of_memory;
  short_of_memory.machine = WithProgramBlockOf(needed - 1);
  Outcome refused = RunScenario(GetParam(), short_of_memory);
  EXPECT_EQ(refused.fault, "");
  EXPECT_EQ(refused.Screen(),
            ScreenText({"C:\\INSTALL>tovinst", kTooBigMessage}, 2, int(kTooBigMessage.size()) + 1));
  EXPECT_EQ(refused.exit_code, 0);

  Scenario enough;
  enough.machine = WithProgramBlockOf(needed);
  enough.keys = "\r";
  Outcome ran = RunScenario(GetParam(), enough);
  EXPECT_EQ(ran.fault, "");
  EXPECT_EQ(ran.rows.at(0), kBanner);
  EXPECT_EQ(ran.exit_code, 0);
}

TEST_P(StartUp, GrowsTheBlockToTheLargestSizeDosAllows) {
  Scenario scenario;
  scenario.keys = "\r";
  Outcome outcome = RunScenario(GetParam(), scenario);
  int resizes = 0;
  for (const sim::DosCallRecord& call : outcome.dos_calls) {
    if (call.function != 0x4A) continue;
    ++resizes;
    if (resizes == 1) {
      EXPECT_EQ(call.in.bx, 0xFFFF);
    } else {
      EXPECT_FALSE(call.out.carry());
      EXPECT_GT(call.in.bx, kDosMemoryEndBytes / 16);
    }
  }
  EXPECT_EQ(resizes, 2);
}

TEST_P(StartUp, GivesTheCursorBackVisibleInItsShapeWhereTheTextEnds) {
  Scenario scenario;
  scenario.machine.cursor_shape = 0x0B0C;
  scenario.keys = "\r";
  Outcome outcome = RunScenario(GetParam(), scenario);
  EXPECT_TRUE(outcome.cursor_visible);
  EXPECT_EQ(outcome.cursor_row, 10);
  EXPECT_EQ(outcome.cursor_column, 1);
  EXPECT_TRUE(outcome.vectors_restored);
}

// The shape word the run leaves in the BIOS data area is the start-up one with the two bits
// of its start line that turn the cursor off cleared, on the quiet end and after an error
// stop alike.
TEST_P(StartUp, GivesBackTheStartUpShapeWithItsOffBitsCleared) {
  struct Case {
    uint16_t at_start;
    uint16_t at_end;
  };
  for (const Case& c :
       {Case{0x0B0C, 0x0B0C}, Case{0x2607, 0x0607}, Case{0x4B0C, 0x0B0C}, Case{0x6D0E, 0x0D0E}}) {
    for (bool error_stop : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::hex << c.at_start << (error_stop ? " error" : ""));
      Scenario scenario;
      scenario.machine.cursor_shape = c.at_start;
      scenario.keys = "\r";
      if (error_stop) scenario.faults = {sim::DosFault{sim::DosFault::kCriticalError, 2, 0x47}};
      Outcome outcome = RunScenario(GetParam(), scenario);
      EXPECT_EQ(outcome.fault, "");
      EXPECT_EQ(outcome.cursor_shape, c.at_end);
    }
  }
}

// A Ctrl+Break pressed during the start-up checks is found by the script's first break check:
// the run ends before the first screen, leaving the screen as the operator left it, and the
// keys typed ahead are thrown away.
TEST_P(StartUp, ABreakBeforeTheFirstScreenEndsTheRunWithNothingShown) {
  Scenario scenario;
  scenario.machine = StartedFromPrompt();
  scenario.prepare = [](sim::Machine& machine) {
    machine.dos().OnCall([&machine](sim::Regs& r, int) {
      if (r.ah() != 0x4A || !machine.bios().KeyBufferEmpty()) return;
      machine.bios().StoreKey(0x1E61);
      machine.bios().StoreKey(0x1C0D);
      machine.PressKey(sim::KeyPress{0x46, 0x0000, sim::kCtrl});
    });
  };
  Outcome outcome = RunScenario(GetParam(), scenario);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.Screen(), ScreenText({"C:\\INSTALL>tovinst"}, 2, 1));
  EXPECT_TRUE(outcome.key_buffer_empty);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.termination, 0);
  EXPECT_TRUE(outcome.cursor_visible);
  EXPECT_TRUE(outcome.vectors_restored);
}

// The observations are made in the test's own process, so this one runs natively.
TEST(StartUpNative, HidesTheCursorExceptWhileTheAnswerIsTyped) {
  Scenario scenario;
  scenario.keys = "d\r";
  bool visible_at_directory_request = true;
  std::vector<bool> visible_at_key_reads;
  scenario.prepare = [&](sim::Machine& machine) {
    machine.dos().OnCall([&](sim::Regs& r, int) {
      if (r.ah() == 0x47) visible_at_directory_request = machine.CursorVisible();
    });
    // A watcher in front of the keyboard BIOS, as a resident program would hook it.
    sim::FarPtr bios = machine.Vector(0x16);
    machine.SetVector(0x16, machine.AddCallback("watcher", [&, bios](sim::Regs& r) {
      if (r.ah() == 0x00) visible_at_key_reads.push_back(machine.CursorVisible());
      machine.CallFar(bios, r);
    }));
  };
  Outcome outcome = RunNative(scenario);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_FALSE(visible_at_directory_request);
  EXPECT_EQ(visible_at_key_reads, (std::vector<bool>{true, true}));
  EXPECT_TRUE(outcome.cursor_visible);
}

// Ctrl+C typed while DOS is inside a call, with BREAK ON: DOS ends the process through its
// own break handler, and the keyboard handler must not stay behind in the vector table.
TEST_P(BreakDetectedByDos, EndsTheProcessWithNoHandlerOfOursLeft) {
  Scenario scenario;
  scenario.machine.break_on = true;
  scenario.prepare = [](sim::Machine& machine) {
    machine.dos().OnCall([&machine](sim::Regs& r, int) {
      if (r.ah() == 0x47) machine.PressKey(sim::KeyPress{0x2E, 0x2E03, sim::kCtrl});
    });
  };
  Outcome outcome = RunScenario(GetParam(), scenario);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.termination, 1);
  EXPECT_TRUE(outcome.vectors_restored);
}

// A Ctrl+Break with Shift held is not the installer's: it goes on to the BIOS, which tells
// DOS; the line editor takes the empty key word it leaves as a key without a character code,
// and DOS acts on the break at the next call it checks, which the end of the run makes.
TEST_P(BreakDetectedByDos, ShiftCtrlBreakGoesToDosAndLeavesNoHandlerBehind) {
  Scenario scenario;
  scenario.machine.break_on = true;
  scenario.keys = "{shift-ctrl-break}\r";
  Outcome outcome = RunScenario(GetParam(), scenario);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.termination, 1);
  EXPECT_EQ(outcome.drive_answer, std::string("\0:", 2));
  EXPECT_TRUE(outcome.vectors_restored);
}

INSTANTIATE_TEST_SUITE_P(BothWays, StartUp, testing::Values(Way::kNative, Way::kEmulated), WayName);
INSTANTIATE_TEST_SUITE_P(BothWays, BreakDetectedByDos,
                         testing::Values(Way::kNative, Way::kEmulated), WayName);

// The start directory the script notes before the question: the current drive's letter in
// upper case, a colon, a backslash and the directory as DOS reports it, in its case.
class SourceDir : public testing::TestWithParam<Way> {};

TEST_P(SourceDir, IsTheCurrentDriveAndDirectoryAsDosReportsThem) {
  struct Case {
    uint8_t drive;
    std::string directory;
    std::string source_dir;
  };
  for (const Case& c : {Case{2, "", "C:\\"}, Case{2, "INSTALL", "C:\\INSTALL"},
                        Case{3, "INSTALL\\PKG", "D:\\INSTALL\\PKG"},
                        Case{2, std::string(63, 'X'), "C:\\" + std::string(63, 'X')}}) {
    SCOPED_TRACE(c.source_dir);
    Scenario scenario;
    scenario.machine.drives = {{c.drive, sim::DriveConfig{"", c.directory}}};
    scenario.machine.current_drive = c.drive;
    scenario.keys = "d\r";
    Outcome outcome = RunScenario(GetParam(), scenario);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.source_dir, c.source_dir);
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, SourceDir, testing::Values(Way::kNative, Way::kEmulated),
                         WayName);

}  // namespace
}  // namespace tovim_test
