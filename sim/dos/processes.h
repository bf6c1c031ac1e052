// What DOS keeps of its processes: the current one (its PSP), the name the trace gives each,
// the exit status of the last one that ended as 4Dh gives it, and the children that exec
// loaded without running, until each ends. Making a process, placing its program and ending
// it touch memory and vectors and stay with DOS (dos_process.cpp, dos_exec.cpp).
#pragma once

#include <stdint.h>

#include <map>
#include <optional>
#include <string>

#include "sim/pc/pc.h"

namespace sim {

// A child loaded by exec AL=1: where its parent's code goes on when it ends.
struct LoadedChild {
  FarPtr parent_stack;
  uint16_t parent_flags;
};

class Processes {
 public:
  // The PSP of the process whose calls DOS answers.
  uint16_t Current() const { return current_psp_; }
  // Makes the process at `psp` the current one, as a new process or 50h does.
  void SwitchTo(uint16_t psp) { current_psp_ = psp; }

  // Gives the process at `psp` its program's file name.
  void Name(uint16_t psp, const std::string& file_name) { names_[psp] = file_name; }
  // The name the trace gives a process: its program's file name, or "PSP xxxx" without one.
  std::string NameOf(uint16_t psp) const;

  // The current process has ended with `exit_code` and `termination` (0 normal, 1 by a break,
  // 2 by a critical-error abort, 3 resident); its parent at `parent` becomes current.
  void Ended(uint16_t parent, uint8_t exit_code, uint8_t termination);
  // The exit code and termination of the last process that ended.
  uint8_t LastExitCode() const { return uint8_t(exit_status_); }
  uint8_t LastTermination() const { return uint8_t(exit_status_ >> 8); }
  // 4Dh: the termination type high and exit code low of the last child, once; 0 after.
  uint16_t TakeExitStatus();

  // Keeps where the parent of `child`, loaded without running, goes on when it ends.
  void KeepLoaded(uint16_t child, const LoadedChild& loaded) { loaded_children_[child] = loaded; }
  // What was kept for the loaded child at `psp`, then forgotten; nothing for a child that ran.
  std::optional<LoadedChild> TakeLoaded(uint16_t psp);

 private:
  uint16_t current_psp_ = 0;
  std::map<uint16_t, std::string> names_;
  uint16_t exit_status_ = 0;                         // termination type high, exit code low
  std::map<uint16_t, LoadedChild> loaded_children_;  // by PSP
};

}  // namespace sim
