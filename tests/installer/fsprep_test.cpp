// The directory step and the package extraction in whole runs: the tree made on the chosen
// drive, the command the interpreter receives, and every way they stop.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "artefact_paths.h"
#include "dos/dos_symbols.h"
#include "sim/dos/dos.h"
#include "sim/pc/bios.h"
#include "tests/support/expected_reports.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace tovim_test {
namespace {

using Bytes = std::vector<uint8_t>;

// A stand-in for the interpreter: writes its command tail to the screen (handle 1), then ends
// with exit code 42, which the installer must not read.
const Bytes kEchoTail = {0xB4, 0x40, 0xBB, 0x01, 0x00, 0x8A, 0x0E, 0x80, 0x00, 0x30, 0xED,
                         0xBA, 0x81, 0x00, 0xCD, 0x21, 0xB8, 0x2A, 0x4C, 0xCD, 0x21};

const std::vector<std::string> kTree = {"TOVIM",       "TOVIM/0TEMP", "TOVIM/1TEMP", "TOVIM/2TEMP",
                                        "TOVIM/3TEMP", "TOVIM/4TEMP", "TOVIM/HOLD"};

// Drive C: holds the package's folder C:\INSTALL (the start directory) and the interpreter
// stand-in C:\SHELL.COM; drive D: is empty.
class Installation : public testing::TestWithParam<Way> {
 protected:
  Installation() {
    package_.MakeFolder("INSTALL");
    package_.Write("SHELL.COM", kEchoTail);
    scenario_.machine.drives = {{2, sim::DriveConfig{package_.path(), "INSTALL"}},
                                {3, sim::DriveConfig{target_.path(), ""}}};
    scenario_.machine.current_drive = 2;
    scenario_.machine.environment = {"PATH=C:\\", "COMSPEC=C:\\SHELL.COM"};
  }

  Outcome Run(const std::string& keys) {
    scenario_.keys = keys;
    return RunScenario(GetParam(), scenario_);
  }

  // The rows of the first screen with the answer typed, then `after`.
  static std::vector<std::string> Rows(const std::string& typed,
                                       const std::vector<std::string>& after) {
    std::vector<std::string> rows = FirstScreenWith(typed);
    rows.insert(rows.end(), after.begin(), after.end());
    return rows;
  }

  // The rows up to the extraction's message for the answer D, then `after`.
  static std::vector<std::string> AfterTheExtraction(const std::vector<std::string>& after) {
    std::vector<std::string> rows = Rows("D", kMessagesToTheExtraction);
    rows.insert(rows.end(), after.begin(), after.end());
    return rows;
  }

  static int Calls(const Outcome& outcome, uint8_t function) {
    int count = 0;
    for (const sim::DosCallRecord& call : outcome.dos_calls) count += call.function == function;
    return count;
  }

  TempFolder package_;
  TempFolder target_;
  Scenario scenario_;
};

TEST_P(Installation, MakesTheTreeThenRunsPkunzipThroughTheInterpreter) {
  Outcome outcome = Run("D\r");
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(target_.Tree(), kTree);
  // The stand-in unpacked nothing, so the configuration edits that follow find no companion
  // file; the report begins at the installer's own row, below what the interpreter printed.
  std::string tail = "/C " + ExpectedExtractionCommand("C:\\INSTALL", "D:\\tovim");
  std::string report = ExpectedReport(kFileNotFoundNumber, kAtCompanionCheck);
  EXPECT_EQ(outcome.Screen(), ScreenText(AfterTheExtraction({tail, report}), 14, 25));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
  EXPECT_EQ(outcome.CellsNotIn(0x07), "");
}

TEST_P(Installation, KeepsTheCaseOfTheAnswerAndHandsDosUpperCase) {
  Outcome outcome = Run("d\r");
  EXPECT_EQ(target_.Tree(), kTree);
  EXPECT_EQ(outcome.rows[12], "/C " + ExpectedExtractionCommand("C:\\INSTALL", "d:\\tovim"));
  std::vector<std::string> made;
  for (const sim::DosCallRecord& call : outcome.dos_calls)
    if (call.function == 0x39) made.push_back(call.path);
  EXPECT_EQ(made, (std::vector<std::string>{"D:\\TOVIM", "D:\\TOVIM\\0TEMP", "D:\\TOVIM\\1TEMP",
                                            "D:\\TOVIM\\2TEMP", "D:\\TOVIM\\3TEMP",
                                            "D:\\TOVIM\\4TEMP", "D:\\TOVIM\\HOLD"}));
}

TEST_P(Installation, AStartInARootDirectoryDropsItsBackslash) {
  scenario_.machine.drives[2].current_directory = "";
  Outcome outcome = Run("D\r");
  EXPECT_EQ(outcome.rows[12], "/C " + ExpectedExtractionCommand("C:", "D:\\tovim"));
}

// The failures of the directory step: the report right after the message of the failing
// directory's group, with that call's location number, and nothing made after it.
TEST_P(Installation, EachMakeDirectoryFailsWithItsOwnLocation) {
  struct Case {
    int call;  // of the seven 39h calls, from 1
    std::vector<std::string> messages;
    int location;
  };
  for (const Case& c : {Case{1, {kMakingMain}, kAtMakeMainDir},
                        Case{2, {kMakingMain, kMakingTemporary}, kAtMakeWorkDir0},
                        Case{6, {kMakingMain, kMakingTemporary}, kAtMakeWorkDir0 + 4},
                        Case{7, {kMakingMain, kMakingTemporary, kMakingHold}, kAtMakeHoldDir}}) {
    SCOPED_TRACE(c.location);
    TempFolder target;
    scenario_.machine.drives[3].host_folder = target.path();
    auto seen = std::make_shared<int>(0);
    scenario_.prepare = [seen, c](sim::Machine& machine) {
      machine.dos().OnCall([seen, c, &machine](sim::Regs& r, int call) {
        if (r.ah() == 0x39 && ++*seen == c.call)
          machine.dos().AddFault(sim::DosFault{sim::DosFault::kDosError, 5, -1, call});
      });
    };
    Outcome outcome = Run("D\r");
    std::vector<std::string> rows = Rows("D", c.messages);
    rows.push_back("");
    std::string report = ExpectedReport(kAccessDeniedNumber, c.location);
    rows.push_back(report);
    EXPECT_EQ(outcome.Screen(), ScreenText(rows, int(rows.size()), int(report.size()) + 1));
    EXPECT_EQ(target.Tree().size(), size_t(c.call - 1));
    EXPECT_EQ(Calls(outcome, 0x4B), 0);
    EXPECT_EQ(outcome.exit_code, 0);
  }
}

TEST_P(Installation, StopsAtTheMainDirectoryWhenItIsThere) {
  target_.MakeFolder("TOVIM");
  Outcome outcome = Run("D\r");
  EXPECT_EQ(
      outcome.Screen(),
      ScreenText(Rows("D", {kMakingMain, "", ExpectedReport(kAccessDeniedNumber, kAtMakeMainDir)}),
                 10, 25));
  EXPECT_EQ(target_.Tree(), (std::vector<std::string>{"TOVIM"}));
}

TEST_P(Installation, RefusesAWildcardBeforeDosIsAsked) {
  for (const char* answer : {"*", "?"}) {
    Outcome outcome = Run(std::string(answer) + "\r");
    EXPECT_EQ(outcome.rows[7], kMakingMain);
    EXPECT_EQ(outcome.rows[9], ExpectedReport(kPathNotFoundNumber, kAtMakeMainDir));
    EXPECT_EQ(Calls(outcome, 0x39), 0);
  }
}

TEST_P(Installation, DriveFaultsGiveTheirNumbersWithoutAQuestion) {
  struct Case {
    std::string name;
    std::string answer;
    std::function<void(sim::DriveConfig&)> fault;
    std::vector<std::string> reports;  // any of them
  };
  for (const Case& c : {Case{"not ready",
                             "D",
                             [](sim::DriveConfig& d) { d.not_ready = true; },
                             {ExpectedReport(kNotReadyNumber, kAtMakeMainDir)}},
                        Case{"write-protected",
                             "D",
                             [](sim::DriveConfig& d) { d.write_protected = true; },
                             {ExpectedReport(kWriteProtectedNumber, kAtMakeMainDir)}},
                        Case{"no such drive",
                             "Q",
                             [](sim::DriveConfig&) {},
                             {ExpectedReport(kPathNotFoundNumber, kAtMakeMainDir),
                              ExpectedReport(kInvalidDriveNumber, kAtMakeMainDir)}}}) {
    SCOPED_TRACE(c.name);
    sim::DriveConfig saved = scenario_.machine.drives[3];
    c.fault(scenario_.machine.drives[3]);
    Outcome outcome = Run(c.answer + "\r");
    scenario_.machine.drives[3] = saved;
    EXPECT_EQ(outcome.rows[7], kMakingMain);
    EXPECT_EQ(outcome.rows[8], "");
    EXPECT_NE(std::find(c.reports.begin(), c.reports.end(), outcome.rows[9]), c.reports.end())
        << outcome.rows[9];
    EXPECT_EQ(outcome.rows.size() > 10 ? outcome.rows[10] : "", "");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(outcome.vectors_restored);
  }
}

// A break pressed while a directory is made is acted on at the next message: the run ends
// silently, and the directories made so far stay.
TEST_P(Installation, ABreakDuringTheDirectoryStepEndsTheRunAtTheNextMessage) {
  scenario_.prepare = [](sim::Machine& machine) {
    auto seen = std::make_shared<int>(0);
    machine.dos().OnCall([seen, &machine](sim::Regs& r, int) {
      if (r.ah() == 0x39 && ++*seen == 3) machine.PressKey(sim::KeyPress{0x46, 0x0000, sim::kCtrl});
    });
  };
  Outcome outcome = Run("D\r");
  EXPECT_EQ(outcome.Screen(), ScreenText(Rows("D", {kMakingMain, kMakingTemporary}), 10, 1));
  EXPECT_EQ(target_.Tree().size(), 6u);  // all but the hold directory
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(Calls(outcome, 0x4B), 0);
}

// The interpreter call's refusals, reported from the installer's own position below the
// message, with the location of the call.
TEST_P(Installation, TheInterpreterCallFailsWithTheNumbersOfItsTable) {
  struct Case {
    std::string name;
    std::vector<std::string> environment;
    std::vector<sim::DosFault> faults;
    int number;
  };
  for (const Case& c :
       {Case{"no COMSPEC", {"PATH=C:\\"}, {}, kNoInterpreterNumber},
        Case{"no such file", {"COMSPEC=C:\\NONE.COM"}, {}, kFileNotFoundNumber},
        Case{"no such directory", {"COMSPEC=C:\\NODIR\\X.COM"}, {}, kPathNotFoundNumber},
        Case{"empty path", {"COMSPEC="}, {}, kFileNotFoundNumber},
        Case{"too little memory",
             {"COMSPEC=C:\\SHELL.COM"},
             {{sim::DosFault::kDosError, 8, 0x4B}},
             kNoMemoryNumber}}) {
    SCOPED_TRACE(c.name);
    TempFolder target;
    scenario_.machine.drives[3].host_folder = target.path();
    scenario_.machine.environment = c.environment;
    scenario_.faults = c.faults;
    Outcome outcome = Run("D\r");
    std::string report = ExpectedReport(c.number, kAtExtraction);
    EXPECT_EQ(outcome.Screen(),
              ScreenText(AfterTheExtraction({"", report}), 14, int(report.size()) + 1));
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(outcome.vectors_restored);
    if (c.number == kNoInterpreterNumber) {
      EXPECT_EQ(Calls(outcome, 0x4A), 2) << "no memory given back before the stop";
    }
  }
}

// A critical error that the interpreter's program meets reaches the installer's handler, which
// stays in place during the call; the installer reports it once it is back.
TEST_P(Installation, ACriticalErrorDuringTheCallIsReportedAfterIt) {
  scenario_.faults = {{sim::DosFault::kCriticalError, 2, 0x40}};
  Outcome outcome = Run("D\r");
  EXPECT_EQ(outcome.rows[12], "/C " + ExpectedExtractionCommand("C:\\INSTALL", "D:\\tovim"));
  EXPECT_EQ(outcome.rows[13], ExpectedReport(kNotReadyNumber, kAtExtraction));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
}

// A stand-in for the interpreter that stays resident with 100h paragraphs (31h), in the memory
// right above the installer's shrunk block.
const Bytes kStaysResident = {0xB8, 0x00, 0x31, 0xBA, 0x00, 0x01, 0xCD, 0x21};

// The installer's block is given back to what it uses while the interpreter runs, and grown
// back afterwards; a block that cannot grow back no longer holds the text store, and the run
// stops with 7 at the extraction before it uses the store again.
TEST_P(Installation, AResizeBackThatFailsStopsTheRunWith7) {
  auto resizes = std::make_shared<int>(0);
  scenario_.prepare = [resizes](sim::Machine& machine) {
    machine.dos().OnCall([resizes, &machine](sim::Regs& r, int call) {
      if (r.ah() == 0x4A && ++*resizes == 4)
        machine.dos().AddFault(sim::DosFault{sim::DosFault::kDosError, 8, -1, call});
    });
  };
  Outcome outcome = Run("D\r");
  std::vector<bool> refused;
  for (const sim::DosCallRecord& call : outcome.dos_calls)
    if (call.function == 0x4A) refused.push_back(call.out.carry());
  EXPECT_EQ(refused, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(outcome.rows[12], "/C " + ExpectedExtractionCommand("C:\\INSTALL", "D:\\tovim"));
  EXPECT_EQ(outcome.rows[13], ExpectedReport(kNoMemoryNumber, kAtExtraction));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
}

TEST_P(Installation, AnInterpreterThatStaysResidentAboveTheBlockStopsTheRunWith7) {
  package_.Write("SHELL.COM", kStaysResident);
  Outcome outcome = Run("D\r");
  EXPECT_EQ(outcome.fault, "");
  std::string report = ExpectedReport(kNoMemoryNumber, kAtExtraction);
  EXPECT_EQ(outcome.Screen(),
            ScreenText(AfterTheExtraction({"", report}), 14, int(report.size()) + 1));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
  EXPECT_EQ(Calls(outcome, 0x41), 0) << "nothing of the configuration edits";
}

// With the machine's own interpreter model and the pkunzip stand-in (the default environment:
// COMSPEC=Z:\COMMAND.COM, PATH=Z:\), the package's files land in the main directory.
TEST_P(Installation, UnpacksThePackageIntoTheMainDirectory) {
  package_.Write("INSTALL/TOVIFILZ.ZIP", HostFileBytes(TOVIFILZ_ZIP_PATH));
  scenario_.machine.environment = sim::MachineConfig{}.environment;
  Outcome outcome = Run("D\r");
  EXPECT_EQ(outcome.fault, "");
  // The companion file, which the next step writes anew, shows that the run went on with the
  // unpacked files.
  EXPECT_FALSE(target_.Read("TOVIM/TOVIMBRA.EXE").empty());
  std::string hold = "D:\\tovim\\hold\r\n";
  EXPECT_EQ(target_.Read("TOVIM/QUORVEL.CNF"), Bytes(hold.begin(), hold.end()));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
}

// A critical error that the extractor meets while it writes the package (the target drive stops
// answering) reaches the installer's handler; the installer reports it once the call is over.
TEST_P(Installation, ACriticalErrorOfTheExtractorIsReportedAfterTheCall) {
  package_.Write("INSTALL/TOVIFILZ.ZIP", HostFileBytes(TOVIFILZ_ZIP_PATH));
  scenario_.machine.environment = sim::MachineConfig{}.environment;
  scenario_.faults = {{sim::DosFault::kCriticalError, 2, 0x3C}};
  Outcome outcome = Run("D\r");
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.rows[11], kUnarchieving);
  // Written from the installer's own position, over what the extractor printed there.
  std::string report = ExpectedReport(kNotReadyNumber, kAtExtraction);
  EXPECT_EQ(outcome.rows[13].substr(0, report.size()), report);
  EXPECT_EQ(outcome.cursor_row, 14);
  EXPECT_EQ(outcome.cursor_column, int(report.size()) + 1);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
  bool struck_the_extractor = false;
  for (const sim::DosCallRecord& call : outcome.dos_calls)
    struck_the_extractor |= call.process == "PKUNZIP.EXE" && call.function == 0x3C;
  EXPECT_TRUE(struck_the_extractor);
}

// The extractor's complaint about a missing archive, and its exit code, do not stop the run.
TEST_P(Installation, GoesOnWhateverTheExtractorDid) {
  scenario_.machine.environment = sim::MachineConfig{}.environment;
  Outcome outcome = Run("D\r");
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.rows[11], kUnarchieving);
  EXPECT_NE(outcome.rows[12], "");
  EXPECT_EQ(target_.Tree(), kTree);
  EXPECT_EQ(outcome.exit_code, 0);
  bool extractor_failed = false;
  for (const sim::DosCallRecord& call : outcome.dos_calls)
    extractor_failed |= call.process == "PKUNZIP.EXE" && call.function == 0x4C && call.in.al() != 0;
  EXPECT_TRUE(extractor_failed);
}

// Whatever the interpreter's programs print or scroll, the installer's next text begins at its
// own position from before the call.
TEST_P(Installation, TakesItsOwnCursorPositionBackAfterTheCall) {
  Bytes scroller = {0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9, 0x1E, 0x00, 0xBA, 0x12,
                    0x01, 0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21};  // 30 line feeds to handle 1
  scroller.resize(scroller.size() + 30, 0x0A);
  package_.Write("SHELL.COM", scroller);
  Outcome outcome = Run("D\r");
  EXPECT_EQ(outcome.fault, "");
  // Nothing was unpacked, so the next step stops with 53: its report begins one row below the
  // installer's own position, row 13, not below the interpreter's cursor on the bottom row.
  EXPECT_EQ(outcome.rows[13], ExpectedReport(kFileNotFoundNumber, kAtCompanionCheck));
  EXPECT_EQ(outcome.cursor_row, 14);
  EXPECT_EQ(outcome.cursor_column, 25);
  EXPECT_EQ(outcome.exit_code, 0);
}

// What the installer hands DOS to start the interpreter, and the cursor as it leaves it once
// the interpreter is back: seen at the exec and at the next step's first DOS call, the search
// for the companion file, which fails here (the stand-in unpacks nothing). The stand-in leaves
// the cursor shown at the end of the row it printed; the installer's cursor is hidden again
// and back at the start of that row. Written into a host file, since the emulated way runs the
// machine in a child process.
TEST_P(Installation, StartsTheInterpreterWithoutControlBlocksAndHidesItsCursorAgainAfterIt) {
  TempFolder seen;
  const std::string file = seen / "seen.txt";
  scenario_.prepare = [file](sim::Machine& machine) {
    const uint16_t installer = machine.dos().CurrentPsp();
    machine.dos().OnCall([file, installer, &machine](sim::Regs& r, int) {
      if (machine.dos().CurrentPsp() != installer) return;
      std::ofstream out(file, std::ios::app);
      char line[80];
      if (r.ah() == 0x4B) {
        // The exec parameter block: the far addresses of the two control blocks at 06h, 0Ah.
        uint32_t block = sim::Memory::Linear(r.es, r.bx);
        sim::FarPtr first = machine.memory().ReadFar(block + 0x06);
        sim::FarPtr second = machine.memory().ReadFar(block + 0x0A);
        snprintf(line, sizeof line, "exec: %04X:%04X %04X:%04X\n", first.segment, first.offset,
                 second.segment, second.offset);
        out << line;
      }
      if (r.ah() == 0x4E) {
        snprintf(line, sizeof line, "next step: cursor %d,%d %s\n", machine.CursorRow(),
                 machine.CursorColumn(), machine.CursorVisible() ? "shown" : "hidden");
        out << line;
      }
    });
  };
  Outcome outcome = Run("D\r");
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.rows[13], ExpectedReport(kFileNotFoundNumber, kAtCompanionCheck));
  const std::vector<uint8_t> bytes = HostFileBytes(file);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "exec: FFFF:FFFF FFFF:FFFF\n"
            "next step: cursor 13,1 hidden\n");
}

// Whatever byte the answer begins with, the run ends as the steps say and makes no directory
// anywhere but in \tovim of the drive the answer names.
TEST_P(Installation, EveryFirstByteMakesNothingOutsideTheChosenDrivesTree) {
  for (int code = 0; code < 256; ++code) {
    if (code == '\r' || code == '\b' || code == 0x1B || code == ' ' || code == '\t' ||
        code == '\n' || code == ',' || code == '"')
      continue;  // editing keys and what the question refuses
    if (GetParam() == Way::kEmulated && code % 16 != 3 && !isalpha(code)) continue;
    SCOPED_TRACE(code);
    TempFolder package, target;
    package.MakeFolder("INSTALL");
    package.Write("SHELL.COM", kEchoTail);
    scenario_.machine.drives = {{2, sim::DriveConfig{package.path(), "INSTALL"}},
                                {3, sim::DriveConfig{target.path(), ""}}};
    char key[8];
    snprintf(key, sizeof key, "\\x%02X\r", code);
    Outcome outcome = Run(key);
    ASSERT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(outcome.vectors_restored);
    char drive = char(toupper(code));
    std::vector<std::string> package_tree = {"INSTALL", "SHELL.COM"};
    if (drive == 'C')
      package_tree = {"INSTALL",     "SHELL.COM",   "TOVIM",       "TOVIM/0TEMP", "TOVIM/1TEMP",
                      "TOVIM/2TEMP", "TOVIM/3TEMP", "TOVIM/4TEMP", "TOVIM/HOLD"};
    EXPECT_EQ(package.Tree(), package_tree);
    EXPECT_EQ(target.Tree(), drive == 'D' ? kTree : std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, Installation, testing::Values(Way::kNative, Way::kEmulated),
                         WayName);

// What the machine looks like while the interpreter runs, seen from its first DOS call: the
// installer's block shrunk to what it uses, the keyboard vector the BIOS's again, the
// critical-error vector still the installer's, the cursor shown in its start-up shape where the
// next character goes; and everything taken back afterwards.
TEST(InstallationNative, LendsMemoryAndTheKeyboardToTheInterpreterAndTakesThemBack) {
  TempFolder package, target;
  package.MakeFolder("INSTALL");
  package.Write("SHELL.COM", kEchoTail);
  Scenario scenario;
  scenario.machine.drives = {{2, sim::DriveConfig{package.path(), "INSTALL"}},
                             {3, sim::DriveConfig{target.path(), ""}}};
  scenario.machine.environment = {"COMSPEC=C:\\SHELL.COM"};
  scenario.machine.cursor_shape = 0x0B0C;
  scenario.keys = "D\r";
  uint16_t installer = 0, block = 0, shape = 0;
  sim::FarPtr keyboard{}, critical{}, keyboard_at_start{}, critical_of_installer{};
  int row = 0, column = 0;
  scenario.prepare = [&](sim::Machine& machine) {
    keyboard_at_start = machine.Vector(0x09);
    installer = machine.dos().CurrentPsp();
    machine.dos().OnCall([&](sim::Regs& r, int) {
      if (r.ah() == 0x39) critical_of_installer = machine.Vector(0x24);
      if (r.ah() != 0x40) return;
      block = machine.dos().BlockParagraphs(installer);
      keyboard = machine.Vector(0x09);
      critical = machine.Vector(0x24);
      shape = machine.bios().Read16(sim::bda::kCursorShape);
      row = machine.CursorRow();
      column = machine.CursorColumn();
    });
  };
  Outcome outcome = RunNative(scenario);
  EXPECT_EQ(outcome.fault, "");
  // The block ends in the text store, at the top of the program's memory: past the texts the
  // run has made (the 40-byte command among them), a few hundred bytes in, not at its end.
  EXPECT_GE(block * 16u, kDosTextStoreOffset + 40);
  EXPECT_LT(block * 16u, kDosTextStoreOffset + 512);
  EXPECT_LT(kDosTextStoreOffset + 512, kDosMemoryEndBytes);
  EXPECT_TRUE(keyboard == keyboard_at_start);
  EXPECT_TRUE(critical == critical_of_installer);
  EXPECT_FALSE(critical == sim::FarPtr{});
  EXPECT_EQ(shape, 0x0B0C);
  EXPECT_EQ(row, 13);
  EXPECT_EQ(column, 1);
  EXPECT_TRUE(outcome.vectors_restored);
}

}  // namespace
}  // namespace tovim_test
