// End-to-end runs of the real TOVINST.COM in DOSBox, and of the two DOS helpers that make
// such runs possible. Each case types its keys ahead, lets the program run to its end and
// compares the whole text screen it left, and the cursor, with the one expected.
//
// The build passes DOSBox's path as the macro TOVIM_E2E_DOSBOX; those of TOVINST.COM, the DOS
// helpers, the door, the sample package and its sources come from its artefact_paths.h.

#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "artefact_paths.h"
#include "dosbox_runner.h"
#include "sim/pc/keys.h"
#include "tests/support/answer_cases.h"
#include "tests/support/expected_reports.h"
#include "tests/support/screen_text.h"
#include "tests/support/whole_file.h"
#include "tools/zip_writer.h"

namespace {

using e2e::DosRun;
using e2e::DosRunResult;
using tovim_test::HostFileBytes;
using tovim_test::HostFileText;
using tovim_test::kBanner;
using tovim_test::kCreditNotice;
using tovim_test::kIntroduction1;
using tovim_test::kIntroduction2;
using tovim_test::kMakingMain;
using tovim_test::kPrompt;

const e2e::HostPaths kHost = {TOVIM_E2E_DOSBOX, KEYS_COM_PATH, RUNDUMP_COM_PATH};

constexpr int kColumns = 80;
constexpr int kRows = 25;

DosRunResult RunCase(const DosRun& run) {
  DosRunResult result = e2e::RunInDosbox(kHost, run);
  printf("[   info   ] DOSBox ran for %.2f s\n", result.seconds);
  testing::Test::RecordProperty("dosbox_seconds", std::to_string(result.seconds));
  return result;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The screen as it was, one numbered row a line, for failure messages.
std::string ScreenDump(const DosRunResult& run) {
  std::ostringstream out;
  out << "screen (" << int(run.record.columns) << "x" << int(run.record.rows) << ", mode "
      << int(run.record.video_mode) << ", cursor row " << run.cursor_row << " col "
      << run.cursor_col << "):\n";
  for (size_t row = 0; row < run.screen.size(); ++row) {
    char number[24];
    snprintf(number, sizeof number, "%3zu |", row + 1);
    out << number << run.screen[row] << "\n";
  }
  return out.str();
}

// Passes when the run left an 80x25 text screen whose rows are `rows` (row number from 1 to
// text; every row not named is empty) with the cursor at row and column counted from 1.
// A failure lists each row that differs and then the whole screen.
testing::AssertionResult ShowsScreen(const DosRunResult& run,
                                     const std::map<int, std::string>& rows, int cursor_row,
                                     int cursor_col) {
  if (run.record.columns != kColumns || run.record.rows != kRows)
    return testing::AssertionFailure() << "expected an 80x25 text screen\n" << ScreenDump(run);
  std::ostringstream diff;
  for (int row = 1; row <= kRows; ++row) {
    auto named = rows.find(row);
    const std::string expected = named == rows.end() ? "" : named->second;
    const std::string& actual = run.screen[row - 1];
    if (actual != expected) {
      const std::string label = "  row " + std::to_string(row) + ": ";
      diff << label << "expected " << Quoted(expected) << "\n"
           << std::string(label.size(), ' ') << "  actual " << Quoted(actual) << "\n";
    }
  }
  if (run.cursor_row != cursor_row || run.cursor_col != cursor_col)
    diff << "  cursor: expected row " << cursor_row << " col " << cursor_col << ", actual row "
         << run.cursor_row << " col " << run.cursor_col << "\n";
  if (diff.str().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the screen differs:\n" << diff.str() << ScreenDump(run);
}

#define ASSERT_RAN(run) ASSERT_TRUE((run).ok) << (run).problem << "\nDOSBox printed:\n" << (run).log

// ---- the installation assistant ----------------------------------------------------------

// The first screen, down to the row above the prompt.
std::map<int, std::string> FirstScreen() {
  return {{1, kBanner}, {2, kCreditNotice}, {4, kIntroduction1}, {5, kIntroduction2}};
}

struct InstallerCase {
  const char* name;
  const char* keys;
  std::vector<std::string> before;  // autoexec commands before the run
  const char* dos_version;          // a text that VER must show, or null
  std::map<int, std::string> rows;  // the rows past the first screen
  int cursor_row;
  int cursor_col;
};

// Names the case in test output, in place of a dump of its bytes.
void PrintTo(const InstallerCase& c, std::ostream* out) { *out << c.name; }

class InstallerInDosbox : public testing::TestWithParam<InstallerCase> {};

TEST_P(InstallerInDosbox, LeavesTheExpectedScreenAndEndsNormally) {
  const InstallerCase& c = GetParam();
  DosRun run;
  run.program_path = TOVINST_COM_PATH;
  run.keys = c.keys;
  run.before = c.before;
  DosRunResult result = RunCase(run);
  ASSERT_RAN(result);
  if (c.dos_version) {
    ASSERT_NE(result.dos_version.find(c.dos_version), std::string::npos)
        << "DOS did not report the version the case needs; VER said: " << result.dos_version;
  }

  std::map<int, std::string> rows = FirstScreen();
  rows.insert(c.rows.begin(), c.rows.end());
  EXPECT_TRUE(ShowsScreen(result, rows, c.cursor_row, c.cursor_col));
  EXPECT_FALSE(result.record.exec_failed) << "exec error " << result.record.exec_error;
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(int(result.record.termination_type), 0) << "0 is a normal end";
}

const std::map<int, std::string> kRefusal = {
    // The trailing blank of the prompt is not part of the row's text.
    {7, tovim_test::Wrapped(kPrompt, 80).front()},
    {8, tovim_test::kNoAnswer1},
    {9, tovim_test::kNoAnswer2},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerInDosbox,
    testing::Values(
        // The answer is echoed in column 60, right after the prompt. DOSBox has no drive D:
        // here, so making the main directory, the first thing done with the answer, fails
        // and the report ends the run.
        InstallerCase{"AnswerDWithNoDriveD",
                      "d\r",
                      {},
                      nullptr,
                      {{7, std::string(kPrompt) + "d"},
                       {8, kMakingMain},
                       {10, tovim_test::ExpectedReport(tovim_test::kPathNotFoundNumber,
                                                       tovim_test::kAtMakeMainDir)}},
                      10,
                      25},
        InstallerCase{"EnterAloneIsRefused", "\r", {}, nullptr, kRefusal, 10, 1},
        InstallerCase{
            "EnterAloneIsRefusedOnDos2", "\r", {"ver set 2 11"}, "2.11", kRefusal, 10, 1}),
    [](const testing::TestParamInfo<InstallerCase>& info) { return info.param.name; });

// The simulated PC's drive-answer table, for the cases that KEYS.COM can type ahead: no
// Ctrl+Break, and no more keys, the closing Enter with them, than the BIOS buffer holds.
constexpr size_t kBiosBufferKeys = 15;

std::vector<size_t> AnswerCasesKeysComCanType() {
  std::vector<size_t> typable;
  for (size_t i = 0; i < tovim_test::AnswerCases().size(); ++i) {
    std::vector<sim::KeyPress> keys;
    std::string error;
    if (!sim::ParseKeys(std::string(tovim_test::AnswerCases()[i].keys) + "\r", &keys, &error))
      continue;
    bool has_break = false;
    for (const sim::KeyPress& key : keys) has_break |= key.is_break();
    if (!has_break && keys.size() <= kBiosBufferKeys) typable.push_back(i);
  }
  return typable;
}

class DriveAnswerInDosbox : public testing::TestWithParam<size_t> {};

// DOSBox shows no run state, so the screen tells: a refused answer prints the two refusal
// lines below the prompt, an accepted one starts the directory step on the row below it.
// What follows that depends on the drives this DOSBox has, which is not the question's
// business, and is left to the installation cases below.
TEST_P(DriveAnswerInDosbox, IsRefusedOrTakenAsInTheSimulatedPc) {
  const tovim_test::AnswerCase& c = tovim_test::AnswerCases()[GetParam()];
  SCOPED_TRACE(std::string("typed: ") + c.keys);
  DosRun run;
  run.program_path = TOVINST_COM_PATH;
  run.keys = std::string(c.keys) + "\r";
  DosRunResult result = RunCase(run);
  ASSERT_RAN(result);
  ASSERT_EQ(result.screen.size(), size_t(kRows)) << ScreenDump(result);
  const std::vector<std::string>& refusal = tovim_test::RefusalRows();
  if (c.drive_answer.empty()) {
    EXPECT_EQ(result.screen[7], refusal[0]) << ScreenDump(result);
    EXPECT_EQ(result.screen[8], refusal[1]) << ScreenDump(result);
    EXPECT_EQ(result.cursor_row, 10);
  } else {
    EXPECT_EQ(result.screen[7], kMakingMain) << ScreenDump(result);
  }
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(int(result.record.termination_type), 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, DriveAnswerInDosbox,
                         testing::ValuesIn(AnswerCasesKeysComCanType()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return "Keys" + std::to_string(info.param);
                         });

// ---- the installation on drive D: -------------------------------------------------------

// The installer as a system operator starts it: from C:\INSTALL, which holds it and the
// sample package, with our PKUNZIP.COM in C:\TOOLS on the PATH, DOSBox's own interpreter as
// COMSPEC, and drive D: an empty folder. The keys are the answer and its Enter.
DosRun InstallationRun(const std::string& keys) {
  DosRun run;
  run.program_path = TOVINST_COM_PATH;
  run.keys = keys;
  run.start_directory = "INSTALL";
  run.path = "C:\\TOOLS;Z:\\";
  run.files = {{"INSTALL\\TOVIFILZ.ZIP", HostFileBytes(TOVIFILZ_ZIP_PATH)},
               {"TOOLS\\PKUNZIP.COM", HostFileBytes(PKUNZIP_COM_PATH)}};
  run.mounts = {{'D', ""}};
  return run;
}

// The rows the directory step writes when every directory is made, from row 8.
std::map<int, std::string> DirectoryStepRows() {
  std::map<int, std::string> rows;
  int row = 8;
  for (const std::string& message : tovim_test::kMessagesToTheExtraction) rows[row++] = message;
  return rows;
}

const std::set<std::string> kInstallTree = {"TOVIM",        "TOVIM\\0TEMP", "TOVIM\\1TEMP",
                                            "TOVIM\\2TEMP", "TOVIM\\3TEMP", "TOVIM\\4TEMP",
                                            "TOVIM\\HOLD"};

// The package's files, in the order of the archive, with the bytes each must have once
// unpacked: the text files as package/ holds them, and the door.
std::vector<std::pair<std::string, std::string>> PackageFiles() {
  const std::string package = TOVIM_PACKAGE_DIR;
  return {{"QUORVEL.CNF", HostFileText(package + "/quorvel.cnf")},
          {"TOVIMBRA.CFG", HostFileText(package + "/tovimbra.cfg")},
          {"TOVIMBRA.CNF", HostFileText(package + "/tovimbra.cnf")},
          {"TOVIMDGO.BAT", HostFileText(package + "/tovimdgo.bat")},
          {"TOVIMBRA.EXE", HostFileText(DOOR_COM_PATH)}};
}

#define EXPECT_ENDED_NORMALLY(run)                                                      \
  do {                                                                                  \
    EXPECT_FALSE((run).record.exec_failed) << "exec error " << (run).record.exec_error; \
    EXPECT_EQ(int((run).record.exit_code), 0);                                          \
    EXPECT_EQ(int((run).record.termination_type), 0) << "0 is a normal end";            \
  } while (0)

struct AnswerOnD {
  const char* name;
  const char* answer;  // as typed, and as the screen and the command line show the drive
};

void PrintTo(const AnswerOnD& c, std::ostream* out) { *out << c.name; }

class InstallationOnD : public testing::TestWithParam<AnswerOnD> {};

// The whole tree is made on D:, the package lands in its main directory, and the run goes on
// through the configuration edits (whose bytes tests/e2e/config_e2e_test.cpp checks) to the
// door's start: the door is as packed, the companion file names the hold directory and the
// batch file the main directory, each in the case the drive letter was typed. Started from C:,
// the interpreter looks for the door on C: and along PATH, not in the main directory, and says
// so in its own words.
TEST_P(InstallationOnD, MakesTheTreeUnpacksThePackageAndGoesOnIntoTheEdits) {
  const AnswerOnD& c = GetParam();
  DosRunResult result = RunCase(InstallationRun(std::string(c.answer) + "\r"));
  ASSERT_RAN(result);
  EXPECT_TRUE(ShowsScreen(result,
                          {{1, tovim_test::kModifyingSettings},
                           {2, tovim_test::kStartingDoor},
                           {3, "Illegal command: tovimbra.exe."}},
                          4, 1));
  EXPECT_ENDED_NORMALLY(result);

  const e2e::DosTree& d = result.drives['D'];
  EXPECT_EQ(d.directories, kInstallTree);
  std::set<std::string> names, expected_names;
  for (const auto& file : d.files) names.insert(file.first);
  for (const auto& file : PackageFiles()) expected_names.insert("TOVIM\\" + file.first);
  EXPECT_EQ(names, expected_names);
  auto Unpacked = [&d](const std::string& name) {
    auto found = d.files.find("TOVIM\\" + name);
    return found == d.files.end() ? std::string("(missing)")
                                  : std::string(found->second.begin(), found->second.end());
  };
  EXPECT_TRUE(Unpacked("TOVIMBRA.EXE") == HostFileText(DOOR_COM_PATH))
      << "the door is not its source byte for byte";
  EXPECT_EQ(Unpacked("QUORVEL.CNF"), std::string(c.answer) + ":\\tovim\\hold\r\n");
  EXPECT_EQ(Unpacked("TOVIMDGO.BAT"),
            tovim_test::ExpectedBatchFile(std::string(c.answer) + ":\\tovim"));
}

// A package without the companion file: the edits stop at once with 53, so the screen still
// shows what PKUNZIP.COM printed, each file named by the target it was given, the drive letter
// as typed.
TEST_P(InstallationOnD, HandsPkunzipTheMainDirectoryAsTyped) {
  const AnswerOnD& c = GetParam();
  DosRun run = InstallationRun(std::string(c.answer) + "\r");
  std::vector<e2e::ZipEntry> entries;
  for (const auto& file : PackageFiles()) {
    if (file.first == "QUORVEL.CNF") continue;
    e2e::ZipEntry entry;
    entry.name = file.first;
    entry.data = file.second;
    entries.push_back(entry);
  }
  run.files[0].bytes = e2e::ZipArchive(entries);
  DosRunResult result = RunCase(run);
  ASSERT_RAN(result);
  std::map<int, std::string> rows = FirstScreen();
  rows[7] = std::string(kPrompt) + c.answer;
  for (const auto& row : DirectoryStepRows()) rows.insert(row);
  int row = 13;
  for (const auto& entry : entries)
    rows[row++] = "PKUNZIP: unpacked " + std::string(c.answer) + ":\\tovim\\" + entry.name;
  // Back from the interpreter, the installer writes from its own position, row 13, over what
  // the programs it ran printed there.
  const std::string report =
      tovim_test::ExpectedReport(tovim_test::kFileNotFoundNumber, tovim_test::kAtCompanionCheck);
  rows[14] = report + rows[14].substr(report.size());
  EXPECT_TRUE(ShowsScreen(result, rows, 14, int(report.size()) + 1));
  EXPECT_ENDED_NORMALLY(result);
}

INSTANTIATE_TEST_SUITE_P(Answers, InstallationOnD,
                         testing::Values(AnswerOnD{"CapitalD", "D"}, AnswerOnD{"LowerCaseD", "d"}),
                         [](const testing::TestParamInfo<AnswerOnD>& info) {
                           return info.param.name;
                         });

// A main directory that is already there stops the run at once: the report follows the
// first message and nothing else is made.
TEST(InstallationOnDInDosbox, StopsWhenTheMainDirectoryIsThere) {
  DosRun run = InstallationRun("D\r");
  run.before = {"mkdir D:\\TOVIM"};
  DosRunResult result = RunCase(run);
  ASSERT_RAN(result);
  std::map<int, std::string> rows = FirstScreen();
  rows[7] = std::string(kPrompt) + "D";
  rows[8] = kMakingMain;
  rows[10] =
      tovim_test::ExpectedReport(tovim_test::kAccessDeniedNumber, tovim_test::kAtMakeMainDir);
  EXPECT_TRUE(ShowsScreen(result, rows, 10, 25));
  EXPECT_ENDED_NORMALLY(result);
  EXPECT_EQ(result.drives['D'].directories, std::set<std::string>{"TOVIM"});
  EXPECT_TRUE(result.drives['D'].files.empty());
}

// With no COMSPEC in the environment there is no interpreter to run pkunzip: the directories
// are all made, and the report follows the message about the extraction. RUNDUMP.COM starts
// the installer itself, so the interpreter that runs the batch file does not need COMSPEC.
TEST(InstallationOnDInDosbox, StopsAtTheExtractionWithoutComspec) {
  DosRun run = InstallationRun("D\r");
  run.before = {"set COMSPEC="};
  DosRunResult result = RunCase(run);
  ASSERT_RAN(result);
  std::map<int, std::string> rows = FirstScreen();
  rows[7] = std::string(kPrompt) + "D";
  for (const auto& row : DirectoryStepRows()) rows.insert(row);
  rows[14] =
      tovim_test::ExpectedReport(tovim_test::kNoInterpreterNumber, tovim_test::kAtExtraction);
  EXPECT_TRUE(ShowsScreen(result, rows, 14, 24));
  EXPECT_ENDED_NORMALLY(result);
  EXPECT_EQ(result.drives['D'].directories, kInstallTree);
  EXPECT_TRUE(result.drives['D'].files.empty());
}

// ---- the helpers --------------------------------------------------------------------------

// Runs KEYS.COM itself under RUNDUMP.COM, with the words as its command tail.
DosRunResult RunKeys(const std::string& words) {
  DosRun run;
  run.program_path = KEYS_COM_PATH;
  run.program = "KEYS.COM";
  run.args = words;
  return RunCase(run);
}

// The screen rows that start with `prefix`.
std::vector<std::string> RowsStartingWith(const DosRunResult& run, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& row : run.screen)
    if (row.compare(0, prefix.size(), prefix) == 0) found.push_back(row);
  return found;
}

// The BIOS buffer holds 15 keys: the 15th still fits, the 16th is reported by name with exit
// code 1. The words are all different, so the message shows which one failed.
TEST(KeysCom, FillsTheBiosBufferAndReportsTheFirstKeyThatDoesNotFit) {
  // Lower-case hex digits are taken as well.
  const std::string fifteen =
      "1E61 3062 2E63 2064 1265 2166 2267 2368 1769 246a 256b 266c "
      "326D 316E 186F";
  DosRunResult fits = RunKeys(fifteen);
  ASSERT_RAN(fits);
  EXPECT_EQ(int(fits.record.exit_code), 0);
  EXPECT_EQ(RowsStartingWith(fits, "KEYS:"), std::vector<std::string>{}) << ScreenDump(fits);

  DosRunResult overflows = RunKeys(fifteen + " 1970");
  ASSERT_RAN(overflows);
  EXPECT_EQ(int(overflows.record.exit_code), 1);
  EXPECT_EQ(RowsStartingWith(overflows, "KEYS:"),
            std::vector<std::string>{
                "KEYS: the keyboard buffer is full; key 1970 and those after it were not stored"})
      << ScreenDump(overflows);
}

class KeysComBadWord : public testing::TestWithParam<const char*> {};

TEST_P(KeysComBadWord, IsRefusedWithExitCode2) {
  DosRunResult result = RunKeys(GetParam());
  ASSERT_RAN(result);
  EXPECT_EQ(int(result.record.exit_code), 2);
  EXPECT_EQ(RowsStartingWith(result, "KEYS:"),
            std::vector<std::string>{
                "KEYS: each key must be four hex digits, scan code then character code"})
      << ScreenDump(result);
}

INSTANTIATE_TEST_SUITE_P(Words, KeysComBadWord,
                         testing::Values("1C0",          // too short
                                         "1C0D2",        // too long
                                         "2064,1C0D",    // not blank-separated
                                         "2064 1C0D x",  // a bad word after good ones
                                         // the characters on either side of each digit range
                                         "1C0/", "1C0:", "1C0@", "1C0G", "1C0`", "1C0g"));

TEST(RundumpCom, RecordsAFailedExecAndTheScreenAsItWas) {
  DosRun run;
  run.program = "NOSUCH.COM";
  DosRunResult result = RunCase(run);
  ASSERT_RAN(result);
  EXPECT_TRUE(result.record.exec_failed);
  EXPECT_EQ(result.record.exec_error, 2) << "2 is file not found";
  EXPECT_EQ(result.record.video_mode, 3);
  EXPECT_EQ(result.record.video_segment, 0xB800);
  // Nothing ran, so the screen still shows the DOSBox shell starting the batch file, on a
  // row of its own: a screen copy read from the wrong place or with the wrong row length
  // would not.
  EXPECT_EQ(RowsStartingWith(result, "C:\\>RUN"), std::vector<std::string>{"C:\\>RUN.BAT"})
      << ScreenDump(result);
}

}  // namespace
