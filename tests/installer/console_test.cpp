// The console as the first screen and the line editor use it: the screen clear, the fit rule,
// row ends, scrolling and the pending-wrap state on the bottom row, on 80 and 40 columns.
#include "installer/console.h"

#include <gtest/gtest.h>

#include "installer/print.h"
#include "sim/dos/dos.h"
#include "tests/support/expected_reports.h"
#include "tests/support/scenario.h"

namespace tovim_test {
namespace {

class ConsoleBothWays : public testing::TestWithParam<Way> {};

const std::string k21Typed = "abcdefghijklmnopqrstu";  // fills columns 60 to 80 of the prompt row

TEST(Console, FirstScreenOn80Columns) {
  Scenario scenario;
  scenario.keys = "\r";
  bool checked_at_prompt = false;
  scenario.prepare = [&](sim::Machine& machine) {
    machine.dos().OnCall([&](sim::Regs& r, int) {
      if (r.ah() != 0x47) return;
      checked_at_prompt = true;
      std::vector<std::string> rows = FirstScreenWith("");
      rows.pop_back();
      Outcome seen;
      seen.rows = machine.ScreenRows();
      seen.cursor_row = machine.CursorRow();
      seen.cursor_column = machine.CursorColumn();
      EXPECT_EQ(seen.Screen(), ScreenText(rows, 1, 1)) << "the hardware cursor stays put";
    });
  };
  Outcome outcome = RunNative(scenario);
  EXPECT_TRUE(checked_at_prompt);
  std::vector<std::string> rows = FirstScreenWith("");
  rows.back().pop_back();  // the prompt's last blank counts as a trailing blank
  rows.push_back(kNoAnswer1);
  rows.push_back(kNoAnswer2);
  EXPECT_EQ(outcome.Screen(), ScreenText(rows, 10, 1));
}

// The screen before the run is white on blue. Every cell the installer writes is light grey
// on black: the cleared screen, the messages, the echo, the blanks of erasing and of the row
// that scrolls in, and the error report.
TEST_P(ConsoleBothWays, EveryCellEndsInTheNormalAttribute) {
  struct Case {
    const char* name;
    uint8_t rows;
    std::string keys;
    std::vector<sim::DosFault> faults;
  };
  for (const Case& c : {Case{"echo and erasing", 25, "xy\\b{left}d\r", {}},
                        Case{"scrolling", 7, k21Typed + "vw\\b\r", {}},
                        Case{"error report", 25, "", {{sim::DosFault::kCriticalError, 2, 0x47}}}}) {
    SCOPED_TRACE(c.name);
    Scenario scenario;
    scenario.machine.rows = c.rows;
    scenario.keys = c.keys;
    scenario.faults = c.faults;
    scenario.prepare = [&c](sim::Machine& machine) {
      for (uint32_t i = 0; i < 80u * c.rows * 2; i += 2)
        machine.memory().Write16(0xB8000 + i, 0x1F41);
    };
    Outcome outcome = RunScenario(GetParam(), scenario);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.CellsNotIn(0x07), "");
    if (c.rows == 25 && c.faults.empty()) {
      EXPECT_EQ(outcome.Screen(),
                ScreenText(WithMainDirectoryRefused(FirstScreenWith("d")), 10, 25));
    }
  }
}

TEST(Console, EveryCellWrittenHasTheNormalAttribute) {
  Scenario scenario;
  scenario.keys = "d\r";
  bool all_normal = true;
  scenario.prepare = [&](sim::Machine& machine) {
    machine.dos().OnCall([&](sim::Regs& r, int) {
      if (r.ah() != 0x25 || r.al() != 0x09) return;
      for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
          all_normal &= (machine.Cell(row, column) >> 8) == 0x07;
    });
  };
  RunNative(scenario);
  EXPECT_TRUE(all_normal);
}

TEST_P(ConsoleBothWays, FirstScreenOn40Columns) {
  Scenario scenario;
  scenario.machine.video_mode = 1;
  scenario.keys = "C\r";
  Outcome outcome = RunScenario(GetParam(), scenario);
  EXPECT_EQ(outcome.fault, "");
  std::vector<std::string> rows = FirstScreenOn40Columns();
  // The directory step's first message is wider than the screen, so it goes on from the cursor.
  for (const std::string& line : {kPrompt + "C", kMakingMain})
    for (const std::string& row : Wrapped(line, 40)) rows.push_back(row);
  rows.insert(rows.end(), {"", ExpectedReport(kPathNotFoundNumber, kAtMakeMainDir)});
  EXPECT_EQ(outcome.Screen(), ScreenText(rows, 15, 25));
  EXPECT_EQ(outcome.drive_answer, "C:");
}

TEST_P(ConsoleBothWays, ATypedTextEndingInTheLastColumnLeavesAnEmptyRow) {
  Scenario scenario;
  scenario.keys = k21Typed + "\r";
  Outcome outcome = RunScenario(GetParam(), scenario);
  std::vector<std::string> rows = FirstScreenWith(k21Typed);
  rows.push_back("");
  EXPECT_EQ(outcome.Screen(), ScreenText(WithMainDirectoryRefused(rows), 11, 25));
}

// A screen of seven rows, whose bottom row is the prompt row. A character in its last column
// leaves the cursor waiting there: the line end then scrolls twice, Backspace blanks that cell
// and stays on it, and the next character scrolls once and goes on in the new bottom row.
TEST_P(ConsoleBothWays, PendingWrapOnTheBottomRow) {
  struct Case {
    std::string keys;
    std::string prompt_row_typed;  // what stands after the prompt once the screen has scrolled
    std::string row_below;         // the row after it, empty when there is none
  };
  for (const Case& c : {Case{k21Typed + "\r", k21Typed, ""},
                        Case{k21Typed + "\bX\r", k21Typed.substr(0, 20) + "X", ""},
                        Case{k21Typed + "vw\r", k21Typed, "vw"}}) {
    SCOPED_TRACE(c.keys);
    Scenario scenario;
    scenario.machine.rows = 7;
    scenario.keys = c.keys;
    Outcome outcome = RunScenario(GetParam(), scenario);
    EXPECT_EQ(outcome.fault, "");
    std::vector<std::string> rows = FirstScreenWith(c.prompt_row_typed);
    rows.erase(rows.begin(), rows.begin() + 4);
    rows.push_back(c.row_below);
    EXPECT_EQ(outcome.Screen(), ScreenText(WithMainDirectoryRefused(rows), 7, 25, 7));
  }
}

// A BIOS that keeps no row count in its data area means 25 rows, whatever the screen really
// has: on a screen of 50 rows the installer clears and uses only the top 25.
TEST_P(ConsoleBothWays, ABiosThatReportsNoRowsMeans25) {
  Scenario scenario;
  scenario.machine.rows = 50;
  scenario.machine.bios_reports_rows = false;
  scenario.machine.screen_text.assign(50, "left from before");
  scenario.keys = "d\r";
  Outcome outcome = RunScenario(GetParam(), scenario);
  EXPECT_EQ(outcome.fault, "");
  std::vector<std::string> rows = WithMainDirectoryRefused(FirstScreenWith("d"));
  rows.resize(25);
  rows.resize(50, "left from before");
  EXPECT_EQ(outcome.Screen(), ScreenText(rows, 10, 25, 50));
}

// In mode 7 the display page is the monochrome adapter's memory at B000h.
TEST_P(ConsoleBothWays, WritesToMonochromeMemoryInMode7) {
  Scenario scenario;
  scenario.machine.video_mode = 7;
  scenario.keys = "d\r";
  Outcome outcome = RunScenario(GetParam(), scenario);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.Screen(), ScreenText(WithMainDirectoryRefused(FirstScreenWith("d")), 10, 25));
}

// The fit rule, on a screen of three rows: a text that does not fit in the rest of the row
// but is no wider than the screen starts on the next row; a wider one goes on from the
// cursor; in the pending-wrap state every text up to the width fits.
TEST(Console, PrintTextStartsANewRowOnlyForATextThatWouldFitThere) {
  struct Case {
    size_t written;  // characters written before, from the top-left corner
    size_t printed;
    std::vector<std::string> rows;
    int cursor_row, cursor_column;
  };
  const std::string x70(70, 'x'), x80(80, 'x');
  auto p = [](size_t count) { return std::string(count, 'p'); };
  for (const Case& c :
       {Case{70, 10, {x70 + p(10)}, 2, 1}, Case{70, 11, {x70, p(11)}, 2, 12},
        Case{70, 80, {x70, p(80)}, 3, 1}, Case{70, 81, {x70 + p(10), p(71)}, 2, 72},
        Case{240, 80, {x80, x80, p(80)}, 3, 80}, Case{240, 2, {x80, x80, p(2)}, 3, 3}}) {
    SCOPED_TRACE(testing::Message() << c.printed << " after " << c.written);
    sim::MachineConfig config;
    config.rows = 3;
    Outcome outcome = RunPiece(
        [&c] {
          std::string before(c.written, 'x'), text(c.printed, 'p');
          WriteText(Text{before.data(), uint16_t(before.size())});
          PrintText(Text{text.data(), uint16_t(text.size())});
          PlaceHardwareCursor();
        },
        config);
    EXPECT_EQ(outcome.Screen(), ScreenText(c.rows, c.cursor_row, c.cursor_column, 3));
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, ConsoleBothWays, testing::Values(Way::kNative, Way::kEmulated),
                         WayName);

}  // namespace
}  // namespace tovim_test
