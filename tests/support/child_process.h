// Child processes with a time limit: a program of the host, as the tests and their runners
// start the command-line tools, the assembler and the emulators, and a copy of the test
// itself, as the fault sweep goes on with one fault in each copy. The one place where they
// fork, wait and, when a child hangs, kill it.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace tovim_test {

struct ChildRun {
  std::vector<std::string> args;  // the program's path first
  std::vector<std::string> env;   // the whole environment
  std::string log_path;           // takes its standard output, and its errors unless...
  std::string err_path;           // ...this names a file of their own
  int limit_seconds = 30;
};

struct ChildEnd {
  bool ended = false;   // it was started and ended within the limit
  int status = -1;      // its exit status, or 128 and the signal's number when a signal ended it
  double seconds = 0;   // how long it ran
  std::string problem;  // why it did not end, when it did not
};

// The environment of this process, entry by entry.
inline std::vector<std::string> OwnEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  return env;
}

// Runs the child with no input and waits for it, for at most the limit, killing it and
// whatever it started when that has passed.
inline ChildEnd RunChild(const ChildRun& child) {
  // Everything the child needs is built before fork, so that the child only calls exec.
  std::vector<std::string> args = child.args, env = child.env;
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  ChildEnd end;
  const int log = open(child.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = child.err_path.empty()
                      ? dup(log)
                      : open(child.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int null_in = open("/dev/null", O_RDONLY);
  if (log < 0 || err < 0 || null_in < 0) {
    end.problem = "cannot open " + child.log_path + ", " + child.err_path + " or /dev/null";
    return end;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // its own group, so that a kill reaches anything it started
    dup2(null_in, 0);
    dup2(log, 1);
    dup2(err, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(log);
  close(err);
  close(null_in);
  if (pid < 0) {
    end.problem = std::string("fork failed: ") + strerror(errno);
    return end;
  }
  setpgid(pid, pid);

  const auto since_start = [start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) {
      end.problem = std::string("waitpid failed: ") + strerror(errno);
      return end;
    }
    if (since_start() >= child.limit_seconds) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      end.seconds = since_start();
      end.problem = child.args[0] + " did not finish within " +
                    std::to_string(child.limit_seconds) +
                    " s and was killed; the program probably waited for a key it never got, or "
                    "ran away";
      return end;
    }
    struct timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  end.seconds = since_start();
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (WIFEXITED(status) && end.status == 127) {
    end.problem = "could not start " + child.args[0];
    return end;
  }
  end.ended = true;
  return end;
}

// A copy of this process made by fork, going on from where it was made. In the copy `pid` is
// 0 and `pipe` the end it answers through; in the original `pipe` is the end it reads.
struct ForkedCopy {
  pid_t pid = -1;
  int pipe = -1;
};

// Forks this process, its output flushed first so that the copy does not write it again.
// Throws when there is no pipe or no copy.
inline ForkedCopy ForkCopy() {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error(std::string("no pipe: ") + strerror(errno));
  fflush(nullptr);
  ForkedCopy copy;
  copy.pid = fork();
  if (copy.pid < 0) throw std::runtime_error(std::string("fork failed: ") + strerror(errno));
  close(ends[copy.pid == 0 ? 0 : 1]);
  copy.pipe = ends[copy.pid == 0 ? 1 : 0];
  return copy;
}

// In the copy: hands `answer` to the original and ends the copy, with exit code 0 when the
// whole answer went through.
[[noreturn]] inline void AnswerOriginal(const ForkedCopy& copy, const std::string& answer) {
  const bool whole = write(copy.pipe, answer.data(), answer.size()) == ssize_t(answer.size());
  _exit(whole ? 0 : 2);
}

// In the original: what the copy answered, then a line when it ended other than with exit
// code 0 or did not answer within `limit_seconds` (it is killed then).
inline std::string CollectCopy(const ForkedCopy& copy, int limit_seconds) {
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(copy.pid, SIGKILL);
      answer += "the child did not answer within " + std::to_string(limit_seconds) + " s\n";
      break;
    }
    struct pollfd ready = {copy.pipe, POLLIN, 0};
    const int polled = poll(&ready, 1, int(left.count()));
    if (polled <= 0) continue;  // interrupted, or the time is up
    char buffer[4096];
    const ssize_t got = read(copy.pipe, buffer, sizeof buffer);
    if (got <= 0) break;  // the copy has ended
    answer.append(buffer, size_t(got));
  }
  close(copy.pipe);
  int status = 0;
  waitpid(copy.pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    answer += "the child ended with status " + std::to_string(status) + "\n";
  return answer;
}

}  // namespace tovim_test
