// Runs work in a child process, so that a crash of the CPU emulator, which a runaway guest can
// cause, becomes a reported failure instead of the end of the caller.
#pragma once

#include <functional>
#include <string>

namespace sim {

struct IsolatedResult {
  bool ok;              // the child ran `work` to its end
  std::string output;   // what `work` returned
  std::string problem;  // why the child did not, when it did not
};

// Forks; the child runs `work` and hands its result back through a pipe.
IsolatedResult RunIsolated(const std::function<std::string()>& work);

}  // namespace sim
