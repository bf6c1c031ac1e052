/*
 * Runs a function in a forked child and turns the way it ends into a result. The child sends the
 * returned text, or an exception's message, through a pipe, and its exit status tells the parent
 * which one it is reading.
 */
#include "sim/tool/isolated.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sim {

IsolatedResult RunIsolated(const std::function<std::string()>& work) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {false, "", std::string("no pipe: ") + strerror(errno)};
  // Unwritten stdio text would be copied into the child and could come out twice.
  fflush(nullptr);
  pid_t child = fork();
  if (child < 0) return {false, "", std::string("no child process: ") + strerror(errno)};
  if (child == 0) {
    close(pipe_ends[0]);
    std::string output;
    int status = 0;
    try {
      output = work();
    } catch (const std::exception& e) {
      output = e.what();
      status = 1;
    }
    // write may take only part of the text, so it goes on from where it stopped.
    for (size_t done = 0; done < output.size();) {
      ssize_t n = write(pipe_ends[1], output.data() + done, output.size() - done);
      if (n <= 0) _exit(2);
      done += size_t(n);
    }
    _exit(status);
  }
  // While the parent holds a write end, read never sees the end of the pipe.
  close(pipe_ends[1]);
  std::string output;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(pipe_ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, size_t(n));
  }
  close(pipe_ends[0]);
  int status = 0;
  // Waiting before the pipe is drained could hang, with the child blocked on a full pipe.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    return {false, "", "the emulation crashed (signal " + std::to_string(WTERMSIG(status)) + ")"};
  if (WEXITSTATUS(status) == 1) return {false, "", output};
  if (WEXITSTATUS(status) != 0) return {false, "", "the emulation could not report its result"};
  return {true, output, ""};
}

}  // namespace sim
