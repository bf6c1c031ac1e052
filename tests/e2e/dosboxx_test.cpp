// What only DOSBox-X of the two DOS implementations shows: Ctrl+Break typed while the
// installer runs, through the keyboard's interrupt to its own handler; a read-only drive; DOS
// versions 2.11 and 1.25 as the DOS itself reports them.
//
// The artefacts' paths come from the build's artefact_paths.h, those of DOSBox-X from
// dos_implementations.cpp.

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "dos_implementations.h"
#include "tests/support/expected_reports.h"
#include "tests/support/screen_text.h"
#include "tests/support/whole_file.h"

namespace {

using e2e::DosRun;
using e2e::DosRunResult;

#define ASSERT_RAN(run) \
  ASSERT_TRUE((run).ok) << (run).problem << "\nDOSBox-X printed:\n" << (run).log

// The prompt's row before a key is typed, without its closing blank.
const std::string kPromptRow = tovim_test::Wrapped(tovim_test::kPrompt, 80).front();

// The whole screen, its 25 rows as text: the first screen answered D, then `below` from the row
// under the prompt on, the rest blank.
std::vector<std::string> AnsweredDThen(const std::vector<std::string>& below) {
  std::vector<std::string> rows = tovim_test::FirstScreenWith("D");
  rows.insert(rows.end(), below.begin(), below.end());
  rows.resize(25);
  return rows;
}

// The installation as an operator starts it from C:\INSTALL, with drive D: an empty folder.
DosRun InstallationRun(const std::string& keys) {
  DosRun run = e2e::InstallationRun(keys);
  run.mounts = {{'D', ""}};
  return run;
}

DosRunResult RunOnDosboxX(const DosRun& run) { return e2e::RunOn(e2e::DosboxX(), run); }

// ---- Ctrl+Break ------------------------------------------------------------------------------

// Ctrl+Break while the drive question waits: the run ends at once, the prompt and the typed
// character stay, nothing more is written and no directory is made.
TEST(BreakInDosboxX, AtTheDriveQuestionEndsTheRunWithThePromptLeft) {
  DosRun run = InstallationRun("");
  run.keys_when_shown = {{kPromptRow, "D{ctrl-break}"}};
  DosRunResult result = RunOnDosboxX(run);
  ASSERT_RAN(result);
  EXPECT_EQ(result.typed, std::vector<std::string>{kPromptRow});
  EXPECT_EQ(result.screen, AnsweredDThen({}));
  EXPECT_EQ(result.cursor_row, 7);
  EXPECT_EQ(result.cursor_col, 61);
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(int(result.record.termination_type), 0) << "0 is a normal end";
  EXPECT_TRUE(result.drives['D'].directories.empty());
  EXPECT_TRUE(result.drives['D'].files.empty());
}

// The directory step's messages in order, each with the directories made once it has been
// shown and before the next one is.
struct DirectoryStepPoint {
  std::string message;
  std::set<std::string> made;
};

const std::vector<DirectoryStepPoint>& DirectoryStep() {
  static const std::set<std::string> kMain = {"TOVIM"};
  static const std::set<std::string> kTemporary = {"TOVIM",        "TOVIM\\0TEMP", "TOVIM\\1TEMP",
                                                   "TOVIM\\2TEMP", "TOVIM\\3TEMP", "TOVIM\\4TEMP"};
  static std::set<std::string> all = [] {
    std::set<std::string> tree = kTemporary;
    tree.insert("TOVIM\\HOLD");
    return tree;
  }();
  static const std::vector<DirectoryStepPoint> kPoints = {
      {tovim_test::kMakingMain, kMain},
      {tovim_test::kMakingTemporary, kTemporary},
      {tovim_test::kMakingHold, all},
      {tovim_test::kDirectoriesMade, all},
  };
  return kPoints;
}

// Ctrl+Break typed once the directory step has begun, on a CPU slowed down so that the key
// lands while that step works: the run ends silently before the next message, with the
// directories made until then, and no file of the package unpacked.
TEST(BreakInDosboxX, DuringTheDirectoryStepEndsBeforeTheNextMessage) {
  DosRun run = InstallationRun("D\r");
  run.cycles = 100;
  run.keys_when_shown = {{DirectoryStep()[0].message, "{ctrl-break}"}};
  DosRunResult result = RunOnDosboxX(run);
  ASSERT_RAN(result);
  EXPECT_EQ(result.typed, std::vector<std::string>{DirectoryStep()[0].message});
  // Where the break took effect depends on the emulator's timing: the rows below the prompt
  // that hold anything tell how many messages were shown, and the screen must then be exactly
  // the first screen and those messages.
  ASSERT_EQ(result.screen.size(), 25u);
  size_t shown = 0;
  while (7 + shown < result.screen.size() && !result.screen[7 + shown].empty()) ++shown;
  ASSERT_GT(shown, 0u) << "the directory step did not begin";
  ASSERT_LE(shown, DirectoryStep().size()) << "the break came too late";
  printf("[   info   ] the break ended the run after \"%s\"\n",
         DirectoryStep()[shown - 1].message.c_str());
  std::vector<std::string> messages;
  for (size_t i = 0; i < shown; ++i) messages.push_back(DirectoryStep()[i].message);
  EXPECT_EQ(result.screen, AnsweredDThen(messages));
  EXPECT_EQ(result.cursor_row, int(8 + shown));
  EXPECT_EQ(result.cursor_col, 1);
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(int(result.record.termination_type), 0) << "0 is a normal end";
  EXPECT_EQ(result.drives['D'].directories, DirectoryStep()[shown - 1].made);
  EXPECT_TRUE(result.drives['D'].files.empty());
}

// The package's files as the archive holds them, by their DOS paths on the target drive.
std::map<std::string, std::vector<uint8_t>> PackageFiles() {
  std::map<std::string, std::vector<uint8_t>> files;
  for (std::string name : {"quorvel.cnf", "tovimbra.cfg", "tovimbra.cnf", "tovimdgo.bat"}) {
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    files["TOVIM\\" + upper] =
        tovim_test::HostFileBytes(std::string(TOVIM_PACKAGE_DIR) + "/" + name);
  }
  files["TOVIM\\TOVIMBRA.EXE"] = tovim_test::HostFileBytes(DOOR_COM_PATH);
  return files;
}

// Ctrl+Break typed once pkunzip has unpacked its first file, on a slowed CPU so that the key
// lands while pkunzip runs, with BREAK OFF: the installer ends silently once the interpreter
// has returned, before it changes any file and without starting the door, and leaves the
// directories and what pkunzip had unpacked, each file whole or cut short. BREAK ON is left
// to the simulated PC: there DOS ends pkunzip at the break, and when the break lands between
// two of pkunzip's files, this DOSBox-X hangs when the batch file goes on after the installer
// has ended, its record of the run written and as it should be.
TEST(BreakInDosboxX, DuringTheExtractionEndsSilentlyAfterTheInterpreterCall) {
  const std::string kFirstUnpacked = "PKUNZIP: unpacked D:\\tovim\\QUORVEL.CNF";
  const char* setting = "break off";
  SCOPED_TRACE(setting);
  DosRun run = InstallationRun("D\r");
  run.before = {setting};
  run.cycles = 100;
  run.keys_when_shown = {{kFirstUnpacked, "{ctrl-break}"}};
  DosRunResult result = RunOnDosboxX(run);
  ASSERT_RAN(result);
  EXPECT_EQ(result.typed, std::vector<std::string>{kFirstUnpacked});
  ASSERT_EQ(result.screen.size(), 25u);
  for (size_t shown = 0; shown < DirectoryStep().size(); ++shown)
    EXPECT_EQ(result.screen[7 + shown], DirectoryStep()[shown].message);
  EXPECT_EQ(result.screen[11], tovim_test::kUnarchieving);
  EXPECT_EQ(result.screen[12], kFirstUnpacked);
  for (const std::string& row : result.screen) {
    EXPECT_NE(row.rfind(tovim_test::kErrorWord, 0), 0u) << row;
    EXPECT_NE(row.rfind(tovim_test::kModifyingWord, 0), 0u) << row;
    EXPECT_NE(row.rfind(tovim_test::kStartingDoor, 0), 0u) << row;
  }
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(int(result.record.termination_type), 0) << "0 is a normal end";
  EXPECT_EQ(result.drives['D'].directories, DirectoryStep().back().made);
  const std::map<std::string, std::vector<uint8_t>> package = PackageFiles();
  int whole = 0;
  for (const auto& [path, content] : result.drives['D'].files) {
    auto unpacked = package.find(path);
    ASSERT_NE(unpacked, package.end()) << path << " is no file of the package";
    EXPECT_TRUE(content.size() <= unpacked->second.size() &&
                std::equal(content.begin(), content.end(), unpacked->second.begin()))
        << path << " is not what pkunzip wrote of it";
    whole += content == unpacked->second;
  }
  printf("[   info   ] %s: %d of the package's %zu files unpacked whole\n", setting, whole,
         package.size());
}

// ---- a read-only drive -------------------------------------------------------------------

// DOSBox-X refuses to make a directory on a drive mounted read-only as a path that is not
// there (code 3): the run stops at the main directory with 76.
TEST(ReadOnlyTargetInDosboxX, StopsAtTheMainDirectory) {
  DosRun run = InstallationRun("D\r");
  run.mounts[0].read_only = true;
  DosRunResult result = RunOnDosboxX(run);
  ASSERT_RAN(result);
  EXPECT_EQ(result.screen,
            AnsweredDThen({tovim_test::kMakingMain, "",
                           tovim_test::ExpectedReport(tovim_test::kPathNotFoundNumber,
                                                      tovim_test::kAtMakeMainDir)}));
  EXPECT_EQ(result.cursor_row, 10);
  EXPECT_EQ(result.cursor_col, 25);
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_TRUE(result.drives['D'].directories.empty());
}

// ---- DOS versions -----------------------------------------------------------------------

// DOS 2.11 runs the whole installation into the door; DOS 1.25 gets the one-line refusal,
// with no line end, and nothing else.
TEST(DosVersionsInDosboxX, Dos211InstallsAndStartsTheDoor) {
  DosRun run = InstallationRun("C\r");
  run.mounts.clear();
  run.before = {"ver set 2 11"};
  DosRunResult result = RunOnDosboxX(run);
  ASSERT_RAN(result);
  ASSERT_NE(result.dos_version.find("2.11"), std::string::npos) << result.dos_version;
  std::vector<std::string> rows = {tovim_test::kModifyingSettings, tovim_test::kStartingDoor,
                                   "Tovimbra door started: tovimbra.cnf"};
  rows.resize(25);
  EXPECT_EQ(result.screen, rows);
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(result.files.count("TOVIM\\DOOR.LOG"), 1u) << "the door did not run";
}

TEST(DosVersionsInDosboxX, Dos125IsRefused) {
  DosRun run = InstallationRun("");
  run.before = {"ver set 1 25"};
  DosRunResult result = RunOnDosboxX(run);
  ASSERT_RAN(result);
  ASSERT_NE(result.dos_version.find("1.25"), std::string::npos) << result.dos_version;
  const auto shown = std::find_if(result.screen.rbegin(), result.screen.rend(),
                                  [](const std::string& row) { return !row.empty(); });
  ASSERT_NE(shown, result.screen.rend());
  EXPECT_EQ(*shown, tovim_test::kNoDos2Message);
  EXPECT_EQ(result.cursor_col, int(tovim_test::kNoDos2Message.size()) + 1)
      << "no line end after the refusal";
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_TRUE(result.drives['D'].directories.empty());
}

}  // namespace
