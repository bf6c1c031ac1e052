// tovim_run, behind scripts/run, run as a child process: the command lines it refuses before
// DOSBox starts, each with its message and nothing made, and one headless run on the sample
// package that ends with the door started through TOVIMDGO.BAT and its record reported.
//
// The runner's path comes from the build's artefact_paths.h.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "tests/support/host_program.h"
#include "tests/support/system_texts.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tovim_test::Ran;
using tovim_test::RunHostProgram;
using tovim_test::TempFolder;

// Runs the built program with `args`, its output caught in files of `folder`.
Ran RunTovimRun(const std::vector<std::string>& args, const TempFolder& folder) {
  return RunHostProgram(TOVIM_RUN_PATH, args, folder);
}

// Each command line is refused with exit code 2 and a message on stderr, and the target
// folder it names (new) is not made, nor a folder already there (full) changed.
TEST(TovimRun, RefusesABadCommandLineBeforeDosboxStarts) {
  TempFolder work;
  work.Write("full/KEEP.TXT", {'k'});
  work.Write("package.zip", {'P', 'K'});
  fs::create_directories(work / "adir");
  const std::string package = work / "package.zip", fresh = work / "new";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--package", work / "none.zip", "--target", fresh}, "is not there"},
      {{"--package", work / "adir", "--target", fresh}, "is not a file"},
      {{"--package", package, "--target", work / "full"}, "is not empty; give an empty one"},
      {{"--package", package, "--target", package}, "is not a folder that can be read"},
      {{"--drive", "C", "--target", fresh}, "drive C: is taken"},
      {{"--drive", "Z", "--target", fresh}, "drive Z: is taken"},
      {{"--drive", "12", "--target", fresh}, "--drive takes one letter"},
      {{"--drive"}, "missing value: --drive"},
      {{"--colour", "--target", fresh}, "unknown option or missing value: --colour"},
  };
  for (const Case& c : cases) {
    const std::string line = testing::PrintToString(c.args);
    const Ran ran = RunTovimRun(c.args, work);
    EXPECT_EQ(ran.status, 2) << line;
    EXPECT_NE(ran.err.find("tovim_run: "), std::string::npos) << line;
    EXPECT_NE(ran.err.find(c.message), std::string::npos) << line << "\n" << ran.err;
    EXPECT_EQ(ran.out, "") << line;
    EXPECT_FALSE(fs::exists(fresh)) << line;
    EXPECT_EQ(std::distance(fs::directory_iterator(work / "full"), fs::directory_iterator()), 1)
        << line;
  }
}

// On another drive than C:, the interpreter does not find the door when the installer starts
// it; TOVIMDGO.BAT then does, and the runner reports the door's record.
TEST(TovimRun, InstallsTheSamplePackageAndStartsTheDoorWithItsBatchFile) {
  TempFolder work;
  const std::string target = work / "drive_g";
  const Ran ran = RunTovimRun({"--drive", "g", "--target", target}, work);
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(
      ran.out.find("  |" + tovim_test::kStartingDoor + "\n  |Illegal command: tovimbra.exe.\n"),
      std::string::npos)
      << ran.out;
  std::string batch = "the run called G:\\TOVIM\\TOVIMDGO.BAT, which reads:\n";
  for (const std::string& line : tovim_test::ExpectedBatchLines("g:\\tovim"))
    batch += "  |" + line + "\n";
  EXPECT_NE(ran.out.find(batch), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("The door started and recorded in G:\\TOVIM\\DOOR.LOG:\n"
                         "  current drive      G:\n"
                         "  current directory  \\TOVIM\n"
                         "  command tail       \" tovimbra.cnf\"\n"),
            std::string::npos)
      << ran.out;
  EXPECT_TRUE(fs::exists(target + "/TOVIM/DOOR.LOG"));
  EXPECT_NE(ran.out.find("    TOVIMDGO.BAT         51 bytes\n"), std::string::npos) << ran.out;
}

}  // namespace
