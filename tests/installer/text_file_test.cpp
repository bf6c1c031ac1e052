// The text line format, the whole-file rewrite and the deletion of files, over files on a
// simulated drive whose host folder the test reads directly; and the text store's table.
#include "files/text_file.h"

#include <gtest/gtest.h>

#include <string>

#include "config/line_table.h"
#include "installer/error_stop.h"
#include "installer/run_end.h"
#include "installer/text.h"
#include "tests/support/expected_reports.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_folder.h"

namespace tovim_test {
namespace {

// Drive C over `folder`.
sim::MachineConfig OnDriveC(const TempFolder& folder) {
  sim::MachineConfig config;
  config.drives[2].host_folder = folder.path();
  return config;
}

// The rule that keeps every line, counting how often it is asked.
int rule_calls;
Text KeepLine(uint16_t, Text line, const InstallPaths&) {
  ++rule_calls;
  return line;
}

// Rewrites C:\IN.TXT with KeepLine and ends the run.
Outcome RewriteKeeping(const TempFolder& folder) {
  rule_calls = 0;
  return RunPiece(
      [] {
        SetLocation(90);
        ResetLineTable();
        RewriteFile(Literal("C:\\IN.TXT"), KeepLine, InstallPaths{});
        EndRun();
      },
      OnDriveC(folder));
}

std::string Repeat(char byte, size_t count) { return std::string(count, byte); }

struct LineCase {
  const char* name;
  std::string before;
  int lines;
  std::string after;
};

TEST(TextLineFormat, RewritesEachCaseByteForByte) {
  const LineCase cases[] = {
      {"empty", "", 0, ""},
      {"ctrl_z_first",
       "\x1a"
       "A\r\n",
       0, ""},
      {"two_lines", "A\r\nB\r\n", 2, "A\r\nB\r\n"},
      {"no_final_line_end", "A\r\nB", 2, "A\r\nB\r\n"},
      {"ctrl_z_after_line_end", "A\r\n\x1a", 1, "A\r\n"},
      {"empty_second_line", "A\r\n\r\n", 2, "A\r\n\r\n"},
      {"lone_crs", "A\rB\r", 2, "A\r\nB\r\n"},
      {"cr_then_cr_lf", "A\r\r\nB\r\n", 3, "A\r\n\r\nB\r\n"},
      {"second_lf_starts_next_line", "A\r\n\nB\r\n", 2, "A\r\n\nB\r\n"},
      {"lf_only_lines", "A\nB\n", 1, "A\nB\n\r\n"},
      {"bytes_after_ctrl_z",
       "A\x1a"
       "B\r\n",
       1, "A\r\n"},
      {"spaces_tabs_nul_high_bytes", std::string(" a\t \0\xff\x80 \r\n", 10), 1,
       std::string(" a\t \0\xff\x80 \r\n", 10)},
      {"cr_at_128_lf_at_129", Repeat('x', 127) + "\r\nB\r\n", 2, Repeat('x', 127) + "\r\nB\r\n"},
      {"line_of_300", Repeat('y', 300) + "\r\n", 1, Repeat('y', 300) + "\r\n"},
      {"line_of_32750", Repeat('z', 32750), 1, Repeat('z', 32750) + "\r\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    folder.WriteText("IN.TXT", c.before);
    Outcome outcome = RewriteKeeping(folder);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(rule_calls, c.lines);
    EXPECT_EQ(folder.ReadText("IN.TXT"), c.after);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"IN.TXT"}) << "nothing else is left";
  }
}

// The counts that the run's calls of one DOS function asked for (CX), and what DOS answered
// (AX), in order.
std::vector<int> Asked(const Outcome& outcome, uint8_t function) {
  std::vector<int> counts;
  for (const sim::DosCallRecord& call : outcome.dos_calls)
    if (call.function == function) counts.push_back(call.in.cx);
  return counts;
}
std::vector<int> Answered(const Outcome& outcome, uint8_t function) {
  std::vector<int> counts;
  for (const sim::DosCallRecord& call : outcome.dos_calls)
    if (call.function == function && !call.out.carry()) counts.push_back(call.out.ax);
  return counts;
}

// A file of 300 bytes is read in blocks of 128 bytes, each asked for once its predecessor is
// used up: 128, 128, the last 44, and the read that finds nothing more.
TEST(TextFile, ReadsInBlocksOf128Bytes) {
  TempFolder folder;
  std::string bytes;
  for (int i = 0; i < 30; ++i) bytes += "line " + std::string(1, char('a' + i % 26)) + "..\r\n";
  ASSERT_EQ(bytes.size(), 300u);
  folder.WriteText("IN.TXT", bytes);
  Outcome outcome = RewriteKeeping(folder);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(Asked(outcome, 0x3F), (std::vector<int>{128, 128, 128, 128}));
  EXPECT_EQ(Answered(outcome, 0x3F), (std::vector<int>{128, 128, 44, 0}));
  EXPECT_EQ(folder.ReadText("IN.TXT"), bytes);
}

// Each line is written as its text in one write and its CR LF in another; an empty line has
// no text to write, so it is the line end alone (a write of 0 bytes would cut the file short
// on DOS).
TEST(TextFile, WritesEachLinesTextThenItsLineEndAndNothingForAnEmptyText) {
  TempFolder folder;
  folder.WriteText("IN.TXT", "A\r\n\r\nBCD\r\n");
  Outcome outcome = RewriteKeeping(folder);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(Asked(outcome, 0x40), (std::vector<int>{1, 2, 2, 3, 2}));
  EXPECT_EQ(folder.ReadText("IN.TXT"), "A\r\n\r\nBCD\r\n");
}

TEST(TextLineFormat, ALineOver32750BytesStopsWith15AndLeavesTheFile) {
  TempFolder folder;
  std::string before = Repeat('z', 32751) + "\r\n";
  folder.WriteText("IN.TXT", before);
  Outcome outcome = RewriteKeeping(folder);
  EXPECT_EQ(outcome.rows[1], ExpectedReport(kTooLongNumber, 90));
  EXPECT_EQ(folder.ReadText("IN.TXT"), before);
}

TEST(LineTable, GrowsPast200LinesWithinTheStore) {
  for (int count : {200, 201, 1000}) {
    TempFolder folder;
    std::string bytes;
    for (int i = 1; i <= count; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    folder.WriteText("IN.TXT", bytes);
    Outcome outcome = RewriteKeeping(folder);
    EXPECT_EQ(rule_calls, count);
    EXPECT_EQ(folder.ReadText("IN.TXT"), bytes) << count << " lines";
  }
}

TEST(LineTable, AFileBeyondTheStoreStopsWith14BeforeAnythingChanges) {
  TempFolder folder;
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += Repeat('q', 150) + "\r\n";
  folder.WriteText("IN.TXT", bytes);
  Outcome outcome = RewriteKeeping(folder);
  EXPECT_EQ(outcome.rows[1], ExpectedReport(kStoreFullNumber, 90));
  EXPECT_EQ(folder.ReadText("IN.TXT"), bytes);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"IN.TXT"});
}

TEST(LineTable, ResetGivesBackTheLastTableAndItsStrings) {
  static char block[20000];
  Outcome outcome = RunPiece([] {
    SetLocation(91);
    Text kept = CopyText("kept", 4);
    ResetLineTable();
    AppendToTextTable(CopyText(block, sizeof block));
    // Without the give-back the second block would not fit in the store.
    ResetLineTable();
    AppendToTextTable(CopyText(block, sizeof block));
    if (LineCount() == 1 && std::string(kept.bytes, kept.length) == "kept") ErrorStop(1, 0);
  });
  EXPECT_EQ(outcome.rows[1], ExpectedReport(1, 0));
}

TEST(LineTable, TableEntriesShareTheStoreWithTheTexts) {
  Outcome outcome = RunPiece([] {
    SetLocation(92);
    ResetLineTable();
    for (;;) AppendToTextTable(Literal(""));
  });
  EXPECT_EQ(outcome.rows[1], ExpectedReport(kStoreFullNumber, 92));
}

TEST(DeleteFiles, NoMatchStopsWith53AndDeletesNothing) {
  TempFolder folder;
  folder.WriteText("KEEP.TXT", "k");
  Outcome outcome = RunPiece(
      [] {
        SetLocation(93);
        DeleteFiles(Literal("C:\\GONE.TXT"));
      },
      OnDriveC(folder));
  EXPECT_EQ(outcome.rows[1], ExpectedReport(kFileNotFoundNumber, 93));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"KEEP.TXT"});
}

TEST(DeleteFiles, ABackslashAtTheEndDeletesEveryFileOfTheDirectory) {
  TempFolder folder;
  for (const char* name : {"A.TXT", "B.CFG", "C"}) folder.WriteText(name, "x");
  Outcome outcome = RunPiece(
      [] {
        DeleteFiles(Literal("c:\\"));
        EndRun();
      },
      OnDriveC(folder));
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{});
}

TEST(TextFile, EveryOpenFileIsClosedWhenTheRunStops) {
  TempFolder folder;
  folder.WriteText("IN.TXT", "A\r\n");
  Outcome outcome = RunPiece(
      [] {
        OpenForReading(Literal("C:\\IN.TXT"));
        ErrorStop(5, 0);
      },
      OnDriveC(folder));
  int opens = 0, closes = 0;
  uint16_t opened = 0, closed = 0xFFFF;
  for (const sim::DosCallRecord& call : outcome.dos_calls) {
    if (call.function == 0x3D) {
      ++opens;
      opened = call.out.ax;
    }
    if (call.function == 0x3E) {
      ++closes;
      closed = call.in.bx;
    }
  }
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(closed, opened) << "the handle the open gave is the one closed";
}

// OpenForAppend writes after what a file holds, and makes the file when there is none.
TEST(TextFile, OpenForAppendWritesAtTheEndOfAFileThatIsThere) {
  struct Case {
    const char* name;
    bool exists;
    std::string before;
    std::string after;
  };
  for (const Case& c : {Case{"none", false, "", "new\r\n"}, Case{"empty", true, "", "new\r\n"},
                        Case{"one_line", true, "old\r\n", "old\r\nnew\r\n"},
                        Case{"no_line_end", true, "old 1\r\nold 2", "old 1\r\nold 2new\r\n"}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.exists) folder.WriteText("OUT.TXT", c.before);
    Outcome outcome = RunPiece(
        [] {
          OpenForAppend(Literal("C:\\OUT.TXT"));
          WriteLine(Literal("new"));
          Close();
          EndRun();
        },
        OnDriveC(folder));
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.rows[1], "");
    EXPECT_EQ(folder.ReadText("OUT.TXT"), c.after);
  }
}

TEST(TextFile, OpensRefuseAnEmptyPathOrAWildcardWith64) {
  for (Text path : {Literal(""), Literal("C:\\*.TXT"), Literal("C:\\A?.TXT")}) {
    static Text given;
    given = path;
    Outcome outcome = RunPiece([] {
      SetLocation(94);
      OpenForAppend(given);
    });
    EXPECT_EQ(outcome.rows[1], ExpectedReport(kBadFileNameNumber, 94));
    for (const sim::DosCallRecord& call : outcome.dos_calls) EXPECT_NE(call.function, 0x3D);
  }
}

}  // namespace
}  // namespace tovim_test
