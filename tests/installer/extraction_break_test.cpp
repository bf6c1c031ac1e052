// A Ctrl+Break pressed while the package is unpacked: before each DOS call of the extraction
// in turn (the installer's own around the exec, the interpreter's and the extractor's), with
// BREAK ON and OFF, on DOS 2.11, 3.3 and 5.0. While the interpreter runs the keyboard vector
// is lent back, so the break reaches the BIOS and DOS; the installer must still end silently
// once the call is over, with nothing rewritten and no door started, unless DOS ended the
// installer itself first.
#include <gtest/gtest.h>

#include <map>

#include "artefact_paths.h"
#include "sim/dos/dos.h"
#include "tests/support/expected_reports.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace tovim_test {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string kInstaller = "TOVINST.COM";
const std::vector<std::string> kDirectories = {"0TEMP", "1TEMP", "2TEMP", "3TEMP", "4TEMP", "HOLD"};

// One way of running the installer on one DOS.
struct BreakCase {
  Way way;
  uint8_t dos_major, dos_minor;
};

void PrintTo(const BreakCase& param, std::ostream* out) {
  PrintTo(param.way, out);
  *out << " on DOS " << int(param.dos_major) << "." << int(param.dos_minor);
}

// The package's files as the archive holds them, by their names in it.
std::map<std::string, Bytes> PackageFiles() {
  std::map<std::string, Bytes> files;
  for (const char* name : {"quorvel.cnf", "tovimbra.cfg", "tovimbra.cnf", "tovimdgo.bat"})
    files[sim::UpperCase(name)] = HostFileBytes(std::string(TOVIM_PACKAGE_DIR) + "/" + name);
  files["TOVIMBRA.EXE"] = HostFileBytes(DOOR_COM_PATH);
  return files;
}

// One DOS call of the extraction in a run without a break.
struct ExtractionCall {
  int number;  // counted from 1 over the whole run, as a fault names it
  std::string process;
  uint8_t function;
  bool keyboard_lent;  // made while the installer's keyboard handler is out of the table
};

// The calls of the extraction: the installer's shrink of its block and its vector exchanges,
// its exec of the interpreter, every call of the interpreter and its programs, the installer's
// regrowth and its exchanges back; its next call belongs to the configuration edits.
std::vector<ExtractionCall> ExtractionCalls(const std::vector<sim::DosCallRecord>& trace) {
  size_t first = 0;
  for (size_t i = 0; i < trace.size(); ++i)
    if (trace[i].function == 0x39) first = i + 1;
  std::vector<ExtractionCall> calls;
  bool exec_made = false;
  bool lent = false;
  for (size_t i = first; i < trace.size(); ++i) {
    const sim::DosCallRecord& call = trace[i];
    bool installer = call.process == kInstaller;
    if (installer && exec_made && call.function != 0x25 && call.function != 0x4A) break;
    exec_made |= installer && call.function == 0x4B;
    calls.push_back({int(i + 1), call.process, call.function, lent});
    if (installer && call.function == 0x25 && call.in.al() == 0x09) lent = !lent;
  }
  return calls;
}

class BreakDuringExtraction : public testing::TestWithParam<BreakCase> {
 protected:
  BreakDuringExtraction() {
    package_.Write("INSTALL/TOVIFILZ.ZIP", HostFileBytes(TOVIFILZ_ZIP_PATH));
    scenario_.keys = "D\r";
    scenario_.machine.program_path = "C:\\INSTALL\\TOVINST.COM";
    scenario_.machine.dos_major = GetParam().dos_major;
    scenario_.machine.dos_minor = GetParam().dos_minor;
  }

  // A run onto an empty drive D: of its own, with the sample package in C:\INSTALL and the
  // machine's own interpreter and extractor.
  Outcome Run(const TempFolder& target) {
    scenario_.machine.drives = {{2, sim::DriveConfig{package_.path(), "INSTALL"}},
                                {3, sim::DriveConfig{target.path(), ""}}};
    return RunScenario(GetParam().way, scenario_);
  }

  // D:\TOVIM holds the directories the directory step made and, of the package, only files
  // as the extractor wrote them, each whole or cut short: nothing rewritten, no copy left.
  static void ExpectPartlyUnpacked(const TempFolder& target) {
    EXPECT_EQ(target.Names(), std::vector<std::string>{"TOVIM"});
    std::map<std::string, Bytes> package = PackageFiles();
    for (const std::string& name : target.Names("TOVIM")) {
      if (std::find(kDirectories.begin(), kDirectories.end(), name) != kDirectories.end()) continue;
      auto unpacked = package.find(name);
      if (unpacked == package.end()) {
        ADD_FAILURE() << "D:\\TOVIM\\" << name << " is no file of the package";
        continue;
      }
      Bytes content = target.Read("TOVIM/" + name);
      EXPECT_TRUE(content.size() <= unpacked->second.size() &&
                  std::equal(content.begin(), content.end(), unpacked->second.begin()))
          << name << " is not what the extractor wrote of it";
    }
    for (const std::string& directory : kDirectories) EXPECT_TRUE(target.Has("TOVIM/" + directory));
  }

  TempFolder package_;
  Scenario scenario_;
};

// Every call of the extraction, BREAK ON and OFF. A break while the installer's
// keyboard handler is in the table reaches that handler; one while it is lent reaches the
// BIOS and, through INT 1Bh, DOS. With BREAK ON DOS acts on it at the call itself: a program
// of the interpreter's is ended and the installer goes on, but a call of the installer's (the
// exec, the regrowth, the keyboard vector taken back) has DOS end the installer, which then
// leaves no handler behind.
TEST_P(BreakDuringExtraction, EndsTheRunSilentlyAfterTheCallOrAsDosEndsIt) {
  for (bool break_on : {false, true}) {
    scenario_.machine.break_on = break_on;
    scenario_.faults = {};
    TempFolder unbroken;
    std::vector<ExtractionCall> calls = ExtractionCalls(Run(unbroken).dos_calls);
    ASSERT_GT(calls.size(), 10u) << "the interpreter and the extractor ran";
    for (const ExtractionCall& call : calls) {
      SCOPED_TRACE(std::string(break_on ? "BREAK ON" : "BREAK OFF") + ", a break before call " +
                   std::to_string(call.number) + " (" + call.process + " " +
                   sim::Hex(call.function) + ")");
      bool dos_ends_installer = break_on && call.process == kInstaller && call.keyboard_lent;
      scenario_.faults = {{sim::DosFault::kBreak, 0, -1, call.number}};
      TempFolder target;
      Outcome outcome = Run(target);
      ASSERT_EQ(outcome.fault, "");
      EXPECT_EQ(outcome.exit_code, 0);
      EXPECT_TRUE(outcome.vectors_restored);
      std::vector<std::string> shown(outcome.rows.begin(), outcome.rows.begin() + 12);
      std::vector<std::string> before_the_call = FirstScreenWith("D");
      before_the_call.insert(before_the_call.end(), kMessagesToTheExtraction.begin(),
                             kMessagesToTheExtraction.end());
      EXPECT_EQ(shown, before_the_call);
      for (const std::string& row : outcome.rows) {
        EXPECT_EQ(row.rfind(kErrorWord, 0), std::string::npos) << row;
        EXPECT_EQ(row.rfind(kModifyingWord, 0), std::string::npos) << row;
      }
      if (dos_ends_installer) {
        EXPECT_EQ(outcome.termination, 1);
        EXPECT_NE(std::find(outcome.rows.begin(), outcome.rows.end(), "^C"), outcome.rows.end());
      } else {
        // Silent: the cursor where the installer's next character was to go, visible, and
        // the BIOS's empty key word for the break taken out of the buffer.
        EXPECT_EQ(outcome.termination, 0);
        EXPECT_EQ(outcome.cursor_row, 13);
        EXPECT_EQ(outcome.cursor_column, 1);
        EXPECT_TRUE(outcome.cursor_visible);
        EXPECT_TRUE(outcome.key_buffer_empty);
      }
      for (const sim::DosCallRecord& made : outcome.dos_calls)
        EXPECT_NE(made.process, "TOVIMBRA.EXE") << "the door started";
      ExpectPartlyUnpacked(target);
    }
  }
}

// A critical error while the extractor creates its first file, then a Ctrl+Break before its
// next call, with BREAK ON: the call's own failure (drive not ready, 71) is reported at the
// interpreter call's location, 600, from the row below the extraction message.
TEST_P(BreakDuringExtraction, AFailureOfTheCallItselfIsReportedBeforeTheBreak) {
  scenario_.machine.break_on = true;
  TempFolder unbroken;
  std::vector<ExtractionCall> calls = ExtractionCalls(Run(unbroken).dos_calls);
  auto create = std::find_if(calls.begin(), calls.end(), [](const ExtractionCall& call) {
    return call.process == "PKUNZIP.EXE" && call.function == 0x3C;
  });
  ASSERT_NE(create, calls.end());
  constexpr uint8_t kDriveNotReady = 2;
  scenario_.faults = {{sim::DosFault::kCriticalError, kDriveNotReady, -1, create->number},
                      {sim::DosFault::kBreak, 0, -1, create->number + 1}};
  TempFolder target;
  Outcome outcome = Run(target);
  ASSERT_EQ(outcome.fault, "");
  // The installer's cursor stood at the start of row 13, over the extractor's first line.
  EXPECT_EQ(outcome.rows[13], ExpectedReport(kNotReadyNumber, kAtExtraction));
  EXPECT_EQ(outcome.cursor_row, 14);
  EXPECT_EQ(outcome.cursor_column, 25);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.termination, 0);
  EXPECT_TRUE(outcome.vectors_restored);
  ExpectPartlyUnpacked(target);
}

// Each way on each DOS an instantiation of its own, so a test entry of its own.
INSTANTIATE_TEST_SUITE_P(NativeDos211, BreakDuringExtraction,
                         testing::Values(BreakCase{Way::kNative, 2, 11}));
INSTANTIATE_TEST_SUITE_P(NativeDos330, BreakDuringExtraction,
                         testing::Values(BreakCase{Way::kNative, 3, 30}));
INSTANTIATE_TEST_SUITE_P(NativeDos500, BreakDuringExtraction,
                         testing::Values(BreakCase{Way::kNative, 5, 0}));
INSTANTIATE_TEST_SUITE_P(EmulatedDos211, BreakDuringExtraction,
                         testing::Values(BreakCase{Way::kEmulated, 2, 11}));
INSTANTIATE_TEST_SUITE_P(EmulatedDos330, BreakDuringExtraction,
                         testing::Values(BreakCase{Way::kEmulated, 3, 30}));
INSTANTIATE_TEST_SUITE_P(EmulatedDos500, BreakDuringExtraction,
                         testing::Values(BreakCase{Way::kEmulated, 5, 0}));

}  // namespace
}  // namespace tovim_test
