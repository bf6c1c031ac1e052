// Runs a program of the host, as the tests of the command-line tools start them, and catches
// what it printed.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

extern char** environ;

namespace tovim_test {

struct Ran {
  int status = -1;  // the exit status, or 128 and the signal that ended it
  std::string out;
  std::string err;
};

// Runs `program` with `args` and waits for its end; its stdout and stderr go through files of
// `folder`. A program that cannot be started is a test failure.
inline Ran RunHostProgram(const std::string& program, const std::vector<std::string>& args,
                          const TempFolder& folder) {
  std::vector<std::string> strings = {program};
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
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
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

}  // namespace tovim_test
