// What only DOSBox-X of the two DOS implementations shows: Ctrl+Break typed while the
// installer runs, through the keyboard's interrupt to its own handler; a read-only drive; DOS
// versions 2.11 and 1.25 as the DOS itself reports them.
//
// The build passes the paths as the macros TOVIM_E2E_TOVINST_COM, TOVIM_E2E_PKUNZIP_COM and
// TOVIM_E2E_PACKAGE_ZIP, and those of DOSBox-X (dos_implementations.cpp).

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../temp_folder.h"
#include "dos_implementations.h"

namespace {

using e2e::DosRun;
using e2e::DosRunResult;
using tovim_test::TempFolder;

#define ASSERT_RAN(run) \
  ASSERT_TRUE((run).ok) << (run).problem << "\nDOSBox-X printed:\n" << (run).log

const char kPrompt[] = "Which DRIVE to use for your Tovimbra CDRom Door, e.g., C ?";

// The installation as an operator starts it from C:\INSTALL, with drive D: an empty folder.
DosRun InstallationRun() {
  DosRun run;
  run.program_path = TOVIM_E2E_TOVINST_COM;
  run.start_directory = "INSTALL";
  run.path = "C:\\TOOLS;Z:\\";
  run.files = {{"INSTALL\\TOVIFILZ.ZIP", TempFolder::ReadHost(TOVIM_E2E_PACKAGE_ZIP)},
               {"TOOLS\\PKUNZIP.COM", TempFolder::ReadHost(TOVIM_E2E_PKUNZIP_COM)}};
  run.mounts = {{'D', ""}};
  run.time_limit_seconds = 60;
  return run;
}

DosRunResult RunOnDosboxX(const DosRun& run) { return e2e::RunOn(e2e::DosboxX(), run); }

// ---- Ctrl+Break ------------------------------------------------------------------------------

// Ctrl+Break while the drive question waits: the run ends at once, the prompt and the typed
// character stay, nothing more is written and no directory is made.
TEST(BreakInDosboxX, AtTheDriveQuestionEndsTheRunWithThePromptLeft) {
  DosRun run = InstallationRun();
  run.keys_when_shown = {{kPrompt, "D{ctrl-break}"}};
  DosRunResult result = RunOnDosboxX(run);
  ASSERT_RAN(result);
  EXPECT_EQ(result.typed, std::vector<std::string>{kPrompt});
  ASSERT_EQ(result.screen.size(), 25u);
  EXPECT_EQ(result.screen[6], std::string(kPrompt) + " D");
  for (size_t row = 7; row < result.screen.size(); ++row)
    EXPECT_EQ(result.screen[row], "") << "row " << row + 1;
  EXPECT_EQ(result.cursor_row, 7);
  EXPECT_EQ(result.cursor_col, 61);
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(int(result.record.termination_type), 0) << "0 is a normal end";
  EXPECT_TRUE(result.drives['D'].directories.empty());
  EXPECT_TRUE(result.drives['D'].files.empty());
}

}  // namespace
