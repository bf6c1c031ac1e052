// The configuration edits over a drive D whose main directory holds the package's three files,
// and the rewrite that never loses a file whichever of its DOS calls fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/configuration_edits.h"
#include "config/line_table.h"
#include "installer/console.h"
#include "installer/drive_question.h"
#include "installer/error_stop.h"
#include "installer/run_end.h"
#include "installer/text.h"
#include "platform/platform.h"
#include "sim/dos/dos.h"
#include "tests/support/expected_reports.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_folder.h"

namespace tovim_test {
namespace {

// Drive D over a fresh host folder with the directory tovim, removed at the end of the test.
class Package {
 public:
  Package() { root_.MakeFolder("tovim"); }

  void Put(const std::string& name, const std::string& bytes) const {
    root_.WriteText("tovim/" + name, bytes);
  }
  std::string Get(const std::string& name) const { return root_.ReadText("tovim/" + name); }
  std::vector<std::string> Names() const { return root_.Names("tovim"); }
  sim::MachineConfig Machine() const {
    sim::MachineConfig config;
    config.drives[3].host_folder = root_.path();
    return config;
  }

 private:
  TempFolder root_;
};

// Numbered lines "old N" with CR LF.
std::string Lines(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += "old " + std::to_string(i) + "\r\n";
  return bytes;
}

// What the settings file of `count` lines becomes for the answer d.
std::string EditedSettings(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    std::string line = "old " + std::to_string(i);
    if (i == 12 || i == 29) line = "d:";
    if (i == 19) line = "d:\\tovim";
    if (i == 45) line = "d:\\tovim\\temp";
    bytes += line + "\r\n";
  }
  return bytes;
}

// Runs the edits for the answer d and ends the run.
Outcome EditFor(const Scenario& scenario) {
  return RunPiece(
      [] {
        static InstallPaths paths;
        paths = BuildInstallPaths(Literal("d:"));
        EditConfigurationFiles(paths);
        EndRun();
      },
      scenario);
}

Outcome EditFor(const sim::MachineConfig& config) {
  Scenario scenario;
  scenario.machine = config;
  return EditFor(scenario);
}

// The row of the error stop's report, or "" when there is none.
std::string Report(const Outcome& outcome) {
  for (const std::string& row : outcome.rows)
    if (row.rfind(kErrorWord, 0) == 0) return row;
  return "";
}

TEST(ConfigurationEdits, RewriteTheThreeFilesForTheAnswerInLowerCase) {
  for (int settings_lines : {0, 11, 44, 45, 60}) {
    SCOPED_TRACE(settings_lines);
    Package package;
    package.Put("QUORVEL.CNF", "anything\r\nat all");
    package.Put("TOVIMBRA.CNF", "C:\\OLD\nsecond\n");
    package.Put("TOVIMBRA.CFG", Lines(settings_lines));
    Outcome outcome = EditFor(package.Machine());
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.Screen(), ScreenText({kModifyingSettings}, 2, 1));
    EXPECT_EQ(package.Get("QUORVEL.CNF"), "d:\\tovim\\hold\r\n");
    EXPECT_EQ(package.Get("TOVIMBRA.CNF"), "d:\\tovim\r\n");
    EXPECT_EQ(package.Get("TOVIMBRA.CFG"), EditedSettings(settings_lines));
    EXPECT_EQ(package.Names(),
              (std::vector<std::string>{"QUORVEL.CNF", "TOVIMBRA.CFG", "TOVIMBRA.CNF"}));
  }
}

TEST(ConfigurationEdits, EachMissingFileStopsWith53AtItsOwnCall) {
  struct Case {
    const char* missing;
    std::string report;
  };
  for (Case c : {Case{"QUORVEL.CNF", ExpectedReport(kFileNotFoundNumber, kAtCompanionCheck)},
                 Case{"TOVIMBRA.CNF", ExpectedReport(kFileNotFoundNumber, kAtRewriteConfiguration)},
                 Case{"TOVIMBRA.CFG", ExpectedReport(kFileNotFoundNumber, kAtRewriteSettings)}}) {
    Package package;
    for (const char* name : {"QUORVEL.CNF", "TOVIMBRA.CNF", "TOVIMBRA.CFG"})
      if (std::string(name) != c.missing) package.Put(name, "x\r\n");
    Outcome outcome = EditFor(package.Machine());
    EXPECT_EQ(Report(outcome), c.report) << c.missing;
  }
}

// The configuration file's lines are given back before the settings file is read: each file
// holds a line of the longest length, which the store takes once but not twice.
TEST(ConfigurationEdits, GiveTheConfigurationLinesBackBeforeTheSettingsRewrite) {
  const std::string longest(kMaxTextLength, 'c');
  Package package;
  package.Put("QUORVEL.CNF", "x\r\n");
  package.Put("TOVIMBRA.CNF", longest + "\r\nsecond\r\n");
  package.Put("TOVIMBRA.CFG", longest + "\r\n");
  Outcome outcome = EditFor(package.Machine());
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(Report(outcome), "");
  EXPECT_EQ(package.Get("TOVIMBRA.CNF"), "d:\\tovim\r\nsecond\r\n");
  EXPECT_EQ(package.Get("TOVIMBRA.CFG"), longest + "\r\n");
}

// The package the fault sweeps start from, and the three files written through temporary
// names as they must stand after any failure: whole and old, or whole and new.
constexpr const char* kOldCompanion = "x\r\n";
constexpr const char* kNewCompanion = "d:\\tovim\\hold\r\n";
constexpr const char* kOldConfiguration = "C:\\OLD\r\nsecond\r\n";
constexpr const char* kNewConfiguration = "d:\\tovim\r\nsecond\r\n";

Package FaultSweepPackage() {
  Package package;
  package.Put("QUORVEL.CNF", kOldCompanion);
  package.Put("TOVIMBRA.CNF", kOldConfiguration);
  package.Put("TOVIMBRA.CFG", Lines(50));
  return package;
}

void ExpectWholeOldOrNew(const Package& package, const std::string& name, const std::string& before,
                         const std::string& after) {
  std::vector<std::string> names = package.Names();
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    ADD_FAILURE() << name << " is missing";
    return;
  }
  std::string now = package.Get(name);
  EXPECT_TRUE(now == before || now == after) << name << " holds " << testing::PrintToString(now);
}

TEST(SafeRewrite, AFaultAtAnyCallLeavesEachFileWholeOldOrWholeNew) {
  Outcome clean = EditFor(FaultSweepPackage().Machine());
  ASSERT_EQ(clean.fault, "");
  int calls = int(clean.dos_calls.size());
  for (int call = 1; call <= calls; ++call) {
    // The vector calls of the piece's start and end are not the edits' own, and the request
    // for the extended error of a failed call touches no disk.
    uint8_t function = clean.dos_calls[size_t(call - 1)].function;
    if (function == 0x25 || function == 0x30 || function == 0x4C || function == 0x59) continue;
    SCOPED_TRACE("drive not ready at call " + std::to_string(call) + ", function " +
                 sim::Hex(function));
    Package package = FaultSweepPackage();
    Scenario scenario;
    scenario.machine = package.Machine();
    scenario.faults = {sim::DosFault{sim::DosFault::kCriticalError, 2, -1, call}};
    Outcome outcome = EditFor(scenario);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(Report(outcome).rfind(ExpectedReportBeforeLocation(kNotReadyNumber), 0), 0u)
        << Report(outcome);
    ExpectWholeOldOrNew(package, "QUORVEL.CNF", kOldCompanion, kNewCompanion);
    ExpectWholeOldOrNew(package, "TOVIMBRA.CNF", kOldConfiguration, kNewConfiguration);
    ExpectWholeOldOrNew(package, "TOVIMBRA.CFG", Lines(50), EditedSettings(50));
  }
}

// A copy left aside by an earlier run that stopped between its renames is removed, and a
// rewrite that succeeds leaves nothing but the three files.
TEST(SafeRewrite, ACopyLeftAsideByAnEarlierRunIsRemoved) {
  Package package = FaultSweepPackage();
  package.Put("TOVIMOLD.$$$", "left\r\n");
  Outcome outcome = EditFor(package.Machine());
  EXPECT_EQ(Report(outcome), "");
  EXPECT_EQ(package.Names(),
            (std::vector<std::string>{"QUORVEL.CNF", "TOVIMBRA.CFG", "TOVIMBRA.CNF"}));
  EXPECT_EQ(package.Get("TOVIMBRA.CNF"), kNewConfiguration);
}

// A refused rename of the new content into place puts the old file back under its name.
TEST(SafeRewrite, ARefusedRenameIntoPlacePutsTheOldFileBack) {
  Package package = FaultSweepPackage();
  Scenario scenario;
  scenario.machine = package.Machine();
  auto renames = std::make_shared<int>(0);
  scenario.prepare = [renames](sim::Machine& machine) {
    machine.dos().OnCall([renames, &machine](sim::Regs& r, int call) {
      if (r.ah() == 0x56 && ++*renames == 2)
        machine.dos().AddFault(sim::DosFault{sim::DosFault::kDosError, 5, -1, call});
    });
  };
  Outcome outcome = EditFor(scenario);
  EXPECT_EQ(Report(outcome).rfind(ExpectedReportBeforeLocation(kAccessDeniedNumber), 0), 0u)
      << Report(outcome);
  EXPECT_EQ(package.Get("TOVIMBRA.CNF"), kOldConfiguration);
}

// A disk that fills at any write: the run stops with 61, every file is whole, old or new, and
// the new copy that could not be written whole is gone.
TEST(SafeRewrite, AFullDiskAtAnyWriteStopsWith61AndLosesNoFile) {
  int stops = 0;
  for (int free_bytes = 0; free_bytes <= 1200; free_bytes += 9) {
    SCOPED_TRACE("free bytes " + std::to_string(free_bytes));
    Package package = FaultSweepPackage();
    sim::MachineConfig config = package.Machine();
    config.drives[3].free_bytes = free_bytes;
    Outcome outcome = EditFor(config);
    EXPECT_EQ(outcome.fault, "");
    std::string report = Report(outcome);
    if (!report.empty()) {
      ++stops;
      EXPECT_EQ(report.rfind(ExpectedReportBeforeLocation(kDiskFullNumber), 0), 0u) << report;
    }
    std::vector<std::string> names = package.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "TOVIMNEW.$$$"), 0)
        << "the stopped run deletes its new copy";
    ExpectWholeOldOrNew(package, "QUORVEL.CNF", kOldCompanion, kNewCompanion);
    ExpectWholeOldOrNew(package, "TOVIMBRA.CNF", kOldConfiguration, kNewConfiguration);
    ExpectWholeOldOrNew(package, "TOVIMBRA.CFG", Lines(50), EditedSettings(50));
  }
  EXPECT_GT(stops, 0) << "no free-space figure was small enough to strike a write";
}

// Another program holding the settings file with deny-all refuses the rewrite's open with a
// sharing violation, which the DOS-call rule reports as 70.
TEST(SafeRewrite, ASettingsFileHeldWithDenyAllStopsWith70AndKeepsItsContent) {
  Package package = FaultSweepPackage();
  sim::MachineConfig config = package.Machine();
  config.held_files = {sim::HeldFile{"D:\\TOVIM\\TOVIMBRA.CFG", 0x12}};
  Outcome outcome = EditFor(config);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(Report(outcome), ExpectedReport(kWriteProtectedNumber, kAtRewriteSettings));
  EXPECT_EQ(package.Get("TOVIMBRA.CFG"), Lines(50));
  EXPECT_EQ(package.Names(),
            (std::vector<std::string>{"QUORVEL.CNF", "TOVIMBRA.CFG", "TOVIMBRA.CNF"}));
}

// Makes the file at the DOS path `path` read-only, through DOS as a program would.
void MakeReadOnly(sim::Machine& machine, const std::string& path) {
  uint16_t segment = machine.dos().CurrentPsp();
  machine.memory().WriteBytes(sim::Memory::Linear(segment, 0x200), path.c_str(), path.size() + 1);
  sim::Regs r;
  r.ax = 0x4301;  // set the attributes: read-only
  r.cx = 0x01;
  r.ds = segment;
  r.dx = 0x200;
  machine.Interrupt(0x21, r);
  ASSERT_FALSE(r.carry());
}

// A read-only settings file is refused with 75, as its deletion would be, before anything is
// written: DOS would let the rename that puts it aside through.
TEST(SafeRewrite, AReadOnlySettingsFileStopsWith75AndStaysAsItWas) {
  Package package = FaultSweepPackage();
  Scenario scenario;
  scenario.machine = package.Machine();
  scenario.prepare = [](sim::Machine& machine) {
    MakeReadOnly(machine, "D:\\TOVIM\\TOVIMBRA.CFG");
  };
  Outcome outcome = EditFor(scenario);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(Report(outcome), ExpectedReport(kAccessDeniedNumber, kAtRewriteSettings));
  EXPECT_EQ(package.Get("TOVIMBRA.CFG"), Lines(50));
  EXPECT_EQ(package.Names(),
            (std::vector<std::string>{"QUORVEL.CNF", "TOVIMBRA.CFG", "TOVIMBRA.CNF"}));
}

// A read-only file or a directory that the package brought under the name of the new copy or
// of the old one put aside is neither replaced nor deleted: the companion file's rewrite, the
// first to use the names, stops with 75 when it creates the new copy (720) or clears the way
// for the old one (750), the companion file keeps its old content and the entry stays.
TEST(SafeRewrite, AReadOnlyFileOrADirectoryNamedLikeACopyStopsWith75) {
  struct Case {
    const char* name;
    bool directory;
    std::string report;
  };
  for (Case c :
       {Case{"TOVIMNEW.$$$", false, ExpectedReport(kAccessDeniedNumber, kAtCompanionNewCopy)},
        Case{"TOVIMNEW.$$$", true, ExpectedReport(kAccessDeniedNumber, kAtCompanionNewCopy)},
        Case{"TOVIMOLD.$$$", false, ExpectedReport(kAccessDeniedNumber, kAtCompanionReplace)},
        Case{"TOVIMOLD.$$$", true, ExpectedReport(kAccessDeniedNumber, kAtCompanionReplace)}}) {
    SCOPED_TRACE(std::string(c.name) + (c.directory ? " as a directory" : " read-only"));
    Package package = FaultSweepPackage();
    const std::string entry = package.Machine().drives[3].host_folder + "/tovim/" + c.name;
    Scenario scenario;
    scenario.machine = package.Machine();
    if (c.directory) {
      std::filesystem::create_directory(entry);
    } else {
      package.Put(c.name, "came with the package\r\n");
      scenario.prepare = [&c](sim::Machine& machine) {
        MakeReadOnly(machine, std::string("D:\\TOVIM\\") + c.name);
      };
    }
    Outcome outcome = EditFor(scenario);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(Report(outcome), c.report);
    EXPECT_EQ(package.Get("QUORVEL.CNF"), kOldCompanion);
    if (c.directory)
      EXPECT_TRUE(std::filesystem::is_directory(entry));
    else
      EXPECT_EQ(package.Get(c.name), "came with the package\r\n");
    EXPECT_EQ(package.Names(),
              (std::vector<std::string>{"QUORVEL.CNF", "TOVIMBRA.CFG", "TOVIMBRA.CNF", c.name}));
  }
}

// A directory where the settings file should be: no file to delete, so 53, as the deletion of
// the settings file would give, and the directory and the other files stay.
TEST(SafeRewrite, ADirectoryWhereTheSettingsFileShouldBeStopsWith53) {
  Package package;
  package.Put("QUORVEL.CNF", "x\r\n");
  package.Put("TOVIMBRA.CNF", kOldConfiguration);
  std::filesystem::create_directory(package.Machine().drives[3].host_folder +
                                    "/tovim/TOVIMBRA.CFG");
  Outcome outcome = EditFor(package.Machine());
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(Report(outcome), ExpectedReport(kFileNotFoundNumber, kAtRewriteSettings));
  EXPECT_EQ(package.Names(),
            (std::vector<std::string>{"QUORVEL.CNF", "TOVIMBRA.CFG", "TOVIMBRA.CNF"}));
  EXPECT_TRUE(std::filesystem::is_directory(package.Machine().drives[3].host_folder +
                                            "/tovim/TOVIMBRA.CFG"));
}

TEST(ConfigurationEdits, ABreakPendingAtEachMessageEndsTheRunThere) {
  struct Case {
    int message;  // 1 to 3, the message at whose print the break is acted on
    const char* companion;
    const char* configuration;
  };
  for (Case c : {Case{1, "x\r\n", "C:\\OLD\r\n"}, Case{2, "d:\\tovim\\hold\r\n", "C:\\OLD\r\n"},
                 Case{3, "d:\\tovim\\hold\r\n", "d:\\tovim\r\n"}}) {
    SCOPED_TRACE(c.message);
    Package package;
    package.Put("QUORVEL.CNF", "x\r\n");
    package.Put("TOVIMBRA.CNF", "C:\\OLD\r\n");
    package.Put("TOVIMBRA.CFG", Lines(3));
    Scenario scenario;
    scenario.machine = package.Machine();
    // The break is pressed during the DOS call just before the message's check point: the
    // search that checks the companion file (which stays as it was), the change of directory,
    // the first rewrite's first rename (after the companion file's two).
    int wanted = c.message == 1 ? 0x4E : c.message == 2 ? 0x3B : 0x56;
    int nth = c.message == 3 ? 3 : 1;
    scenario.prepare = [wanted, nth](sim::Machine& machine) {
      auto seen = std::make_shared<int>(0);
      machine.dos().OnCall([wanted, nth, seen](sim::Regs& r, int) {
        if (r.ah() == wanted && ++*seen == nth) BreakRequest = 1;
      });
    };
    Outcome outcome = EditFor(scenario);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(Report(outcome), "");
    std::vector<std::string> names = package.Names();
    bool has_companion = std::find(names.begin(), names.end(), "QUORVEL.CNF") != names.end();
    EXPECT_EQ(has_companion, c.companion != nullptr);
    if (c.companion) {
      EXPECT_EQ(package.Get("QUORVEL.CNF"), c.companion);
    }
    EXPECT_EQ(package.Get("TOVIMBRA.CNF"), c.configuration);
    EXPECT_EQ(package.Get("TOVIMBRA.CFG"), Lines(3)) << "the settings file is never reached";
  }
}

}  // namespace
}  // namespace tovim_test
