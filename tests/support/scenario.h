// Runs the installer in the simulated PC and collects what a test compares: the text screen
// with its cursor, the exit code, how the process ended and whether the vector table is as the
// installer found it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/system/machine.h"
#include "tests/support/screen_text.h"

namespace tovim_test {

struct Scenario {
  std::string keys;  // in the notation of sim::ParseKeys
  sim::MachineConfig machine;
  std::vector<sim::DosFault> faults;
  // Set-up beyond the above, run once the machine exists (hooks on DOS calls and the like).
  std::function<void(sim::Machine&)> prepare;
  // Run once the program has ended, for a look at what it left in the machine.
  std::function<void(sim::Machine&)> finish;
};

struct Outcome {
  std::vector<std::string> rows;
  int cursor_row = 0;  // counted from 1
  int cursor_column = 0;
  bool cursor_visible = false;
  uint16_t cursor_shape = 0;  // the BIOS's cursor shape word (40h:60h) as the run left it
  // The attribute byte of every cell, one text of them a row.
  std::vector<std::string> attributes;
  bool key_buffer_empty = false;  // the BIOS type-ahead buffer as the run left it
  int exit_code = -1;
  int termination = -1;  // 0 normal, 1 by a break DOS detected, 2 by a critical-error abort
  bool vectors_restored = false;
  std::string fault;  // what the machine reported when the run broke down, else empty
  std::string drive_answer;
  std::string main_dir;
  std::string source_dir;
  std::vector<std::string> install_paths;
  std::vector<sim::DosCallRecord> dos_calls;
  uint64_t instructions = 0;  // run by the emulated CPU

  // Every row of the screen, then a line "cursor ROW,COL".
  std::string Screen() const;
  // Empty when every cell has `attribute`; else, for each row that has a cell without it,
  // a line naming the first such cell and the attribute it has.
  std::string CellsNotIn(uint8_t attribute) const;
};

// The two ways to run the installer: its sources compiled for Linux, or the real TOVINST.COM
// on the emulated CPU (in a child process). Both run in the same simulated PC.
enum class Way { kNative, kEmulated };
std::string WayName(const testing::TestParamInfo<Way>& info);
void PrintTo(Way way, std::ostream* out);

Outcome RunNative(const Scenario& scenario);
Outcome RunEmulated(const Scenario& scenario);
Outcome RunScenario(Way way, const Scenario& scenario);

// Runs `body` in place of the installation, on a started console with the installer's
// handlers in place, for tests of the pieces the script is made of.
Outcome RunPiece(const std::function<void()>& body, const sim::MachineConfig& config = {});
// The same with the scenario's machine, faults and set-up; its keys are typed ahead.
Outcome RunPiece(const std::function<void()>& body, const Scenario& scenario);

}  // namespace tovim_test
