// The tests' one way of running a host program: what it printed and its exit status, a
// program that cannot be started, and one that outlives its time limit.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace tovim_test {
namespace {

ChildRun Shell(const std::string& script, const TempFolder& folder, int limit_seconds = 30) {
  ChildRun child;
  child.args = {"/bin/sh", "-c", script};
  child.env = OwnEnvironment();
  child.log_path = folder / "out.txt";
  child.limit_seconds = limit_seconds;
  return child;
}

TEST(RunChild, CatchesOutputAndErrorsApartOrTogetherAndTheExitStatus) {
  TempFolder folder;
  ChildRun apart = Shell("echo out; echo err >&2; exit 3", folder);
  apart.err_path = folder / "err.txt";
  const ChildEnd ended = RunChild(apart);
  EXPECT_TRUE(ended.ended) << ended.problem;
  EXPECT_EQ(ended.status, 3);
  EXPECT_EQ(HostFileText(folder / "out.txt"), "out\n");
  EXPECT_EQ(HostFileText(folder / "err.txt"), "err\n");

  EXPECT_EQ(RunChild(Shell("echo out; echo err >&2", folder)).status, 0);
  EXPECT_EQ(HostFileText(folder / "out.txt"), "out\nerr\n");
}

TEST(RunChild, ASignalGives128AndItsNumber) {
  TempFolder folder;
  const ChildEnd ended = RunChild(Shell("kill -9 $$", folder));
  EXPECT_TRUE(ended.ended) << ended.problem;
  EXPECT_EQ(ended.status, 128 + 9);
}

TEST(RunChild, AProgramThatIsNotThereIsNotStarted) {
  TempFolder folder;
  ChildRun child = Shell("", folder);
  child.args = {folder / "none"};
  const ChildEnd ended = RunChild(child);
  EXPECT_FALSE(ended.ended);
  EXPECT_EQ(ended.problem, "could not start " + folder / "none");
}

// The program and what it started are killed at the limit: a program it left running in the
// background does not write its file a second later.
TEST(RunChild, KillsAProgramAndWhatItStartedAtTheLimit) {
  TempFolder folder;
  const std::string late = folder / "late.txt";
  const ChildEnd ended = RunChild(Shell("(sleep 2; echo late >" + late + ") & sleep 30", folder, 1));
  EXPECT_FALSE(ended.ended);
  EXPECT_NE(ended.problem.find("did not finish within 1 s and was killed"), std::string::npos)
      << ended.problem;
  EXPECT_GE(ended.seconds, 1.0);
  EXPECT_LT(ended.seconds, 10.0);
  sleep(2);
  EXPECT_FALSE(folder.Has("late.txt"));
}

}  // namespace
}  // namespace tovim_test
