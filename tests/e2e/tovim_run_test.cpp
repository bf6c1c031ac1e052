// tovim_run, behind scripts/run, run as a child process: the command lines it refuses before
// DOSBox starts, each with its message and nothing made, and one headless run on the sample
// package that ends with the door started through TOVIMDGO.BAT and its record reported.
//
// The build passes the runner's path as TOVIM_RUN_PATH.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using tovim_test::TempFolder;

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the built tovim_run with `args`, its output caught in files of `folder`.
Ran RunTovimRun(const std::vector<std::string>& args, const TempFolder& folder) {
  std::vector<std::string> strings = {TOVIM_RUN_PATH};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string out = folder / "stdout.txt", err = folder / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = 0;
  Ran ran;
  const int spawned = posix_spawn(&child, TOVIM_RUN_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << TOVIM_RUN_PATH;
    return ran;
  }
  int status = 0;
  waitpid(child, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const std::vector<uint8_t> out_bytes = TempFolder::ReadHost(out);
  const std::vector<uint8_t> err_bytes = TempFolder::ReadHost(err);
  ran.out.assign(out_bytes.begin(), out_bytes.end());
  ran.err.assign(err_bytes.begin(), err_bytes.end());
  return ran;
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
  EXPECT_NE(ran.out.find("  |Starting Tovimbra up now...\n  |Illegal command: tovimbra.exe.\n"),
            std::string::npos)
      << ran.out;
  EXPECT_NE(ran.out.find("the run called G:\\TOVIM\\TOVIMDGO.BAT, which reads:\n"
                         "  |@echo off\n  |g:\n  |cd g:\\tovim\n  |tovimbra tovimbra.cnf\n"),
            std::string::npos)
      << ran.out;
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
