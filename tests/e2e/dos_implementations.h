// The two DOS implementations that the end-to-end runs use, DOSBox 0.74 and DOSBox-X, and in
// this one place what differs between them where the installer's behaviour is the same: the
// shell's words and the memory figures. Each has a test program of its own, whose label says
// which DOS its tests run on: tovim_e2e_tests (e2e) runs DOSBox, tovim_e2e_x_tests (e2e-x)
// DOSBox-X. A scenario that both can show is built into both and runs on each through
// DosImplementations(); one that only DOSBox-X can show (a key typed while the program runs, a
// read-only drive) is built into its program alone.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "dosbox_runner.h"

namespace e2e {

struct DosImplementation {
  const char* name;  // as test names show it
  DosRunResult (*run)(const DosRun& run);
  // What the shell prints for a command it finds neither in the current directory nor along
  // PATH: the door, when the installer was started on another drive than the answer.
  const char* door_not_found;
  // Paragraphs of the environment DOS gives a program started by the runners' batch file
  // (with their PATH): the block that stays beside the installer's loader while the door runs.
  uint16_t environment_paragraphs;
  // The files the runner itself leaves on drive C: beside RESULT.BIN, KEYS.COM and
  // RUNDUMP.COM, which every run has: its batch file, what VER printed, and for DOSBox-X the
  // staging program, the font it wrote and the end mark.
  std::vector<std::string> runner_files;
};

const DosImplementation& Dosbox();
const DosImplementation& DosboxX();
// The DOS of this test program: DOSBox 0.74 in the one, DOSBox-X in the other
// (dosbox_program.cpp, dosboxx_program.cpp).
const std::vector<DosImplementation>& DosImplementations();
// This program's DOS on an 8086: DOSBox-X's, or none for DOSBox, which has no 8086.
const std::vector<DosImplementation>& DosImplementationsOn8086();
// DOSBox-X on an 8086 (its cputype=8086), where a program that needs a later processor
// goes wrong.
const DosImplementation& DosboxX8086();

// Runs it and tells the time taken, and every attempt started again, in the test's output.
DosRunResult RunOn(const DosImplementation& dos, const DosRun& run);

// The installation as an operator starts it: TOVINST.COM in C:\INSTALL beside the sample
// package, our PKUNZIP.COM in C:\TOOLS on the PATH, the DOS's own interpreter as COMSPEC, and
// `keys` typed ahead.
DosRun InstallationRun(const std::string& keys);

inline void PrintTo(const DosImplementation& dos, std::ostream* out) { *out << dos.name; }

}  // namespace e2e
