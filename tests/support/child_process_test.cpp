// The tests' child processes: a host program, what it printed and its exit status, one that
// cannot be started and one that outlives its time limit; and a copy of the test itself, its
// answer, an end other than with exit code 0, and a copy that does not answer in time.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>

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
  const ChildEnd ended =
      RunChild(Shell("(sleep 2; echo late >" + late + ") & sleep 30", folder, 1));
  EXPECT_FALSE(ended.ended);
  EXPECT_NE(ended.problem.find("did not finish within 1 s and was killed"), std::string::npos)
      << ended.problem;
  EXPECT_GE(ended.seconds, 1.0);
  EXPECT_LT(ended.seconds, 10.0);
  sleep(2);
  EXPECT_FALSE(folder.Has("late.txt"));
}

// Each copy goes on from the fork, answers or not, and ends; what the original collects.
TEST(ForkedCopy, TheOriginalCollectsWhatTheCopyAnsweredAndHowItEnded) {
  // The status in the line is the wait status, which holds an exit code in its second byte
  // and the number of the signal that ended the process in its first.
  struct Case {
    const char* name;
    int exit_code;  // the copy's, when it does not answer
    std::string expected;
  };
  for (const Case& c :
       {Case{"answers", -1, "went on"},
        Case{"ends with 3", 3, "the child ended with status " + std::to_string(3 << 8) + "\n"}}) {
    SCOPED_TRACE(c.name);
    const ForkedCopy copy = ForkCopy();
    if (copy.pid == 0) {
      if (c.exit_code >= 0) _exit(c.exit_code);
      AnswerOriginal(copy, "went on");
    }
    EXPECT_EQ(CollectCopy(copy, 10), c.expected);
  }
}

TEST(ForkedCopy, ACopyThatDoesNotAnswerInTimeIsKilled) {
  const auto start = std::chrono::steady_clock::now();
  const ForkedCopy copy = ForkCopy();
  if (copy.pid == 0) {
    sleep(5);
    AnswerOriginal(copy, "too late");
  }
  EXPECT_EQ(CollectCopy(copy, 1),
            "the child did not answer within 1 s\nthe child ended with status " +
                std::to_string(SIGKILL) + "\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

}  // namespace
}  // namespace tovim_test
