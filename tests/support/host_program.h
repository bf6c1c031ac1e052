// Runs a program of the host, as the tests of the command-line tools start them, and catches
// what it printed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace tovim_test {

struct Ran {
  int status = -1;  // the exit status, or 128 and the signal that ended it
  std::string out;
  std::string err;
};

// Runs `program` with `args` in this process's environment and waits for its end, for at
// most `limit_seconds`; its stdout and stderr go through files of `folder`. A program that
// cannot be started or does not end in time is a test failure.
inline Ran RunHostProgram(const std::string& program, const std::vector<std::string>& args,
                          const TempFolder& folder, int limit_seconds = 120) {
  ChildRun child;
  child.args = {program};
  child.args.insert(child.args.end(), args.begin(), args.end());
  child.env = OwnEnvironment();
  child.log_path = folder / "stdout.txt";
  child.err_path = folder / "stderr.txt";
  child.limit_seconds = limit_seconds;
  const ChildEnd end = RunChild(child);
  if (!end.ended) ADD_FAILURE() << end.problem;
  Ran ran;
  ran.status = end.status;
  ran.out = HostFileText(child.log_path);
  ran.err = HostFileText(child.err_path);
  return ran;
}

}  // namespace tovim_test
