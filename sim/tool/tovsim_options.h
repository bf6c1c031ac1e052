// The command line of tovsim, the runner of DOS programs in the simulated PC: what it says,
// checked against the host's folders and turned into the set-up of one run.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "sim/pc/cpu.h"
#include "sim/pc/keys.h"
#include "sim/system/machine.h"

namespace tovsim {

// The runaway limit when --max-instructions does not give one.
constexpr uint64_t kDefaultMaxInstructions = 50'000'000;

// The longest command tail DOS keeps in the program segment prefix, its leading space included.
constexpr size_t kMaxCommandTail = 126;

// The key words the BIOS keyboard buffer holds: 16 places, one always left free so that a full
// buffer differs from an empty one.
constexpr size_t kTypeAheadCapacity = 15;

// The most rows the model's screen can have: a page of 80 columns must fit in the 32 KiB of
// video memory, whichever mode the program switches to.
constexpr unsigned kMaxRows = 204;

// Everything one run is set up with, as the command line gave it.
struct Options {
  bool help = false;           // --help: print the help text and run nothing
  sim::MachineConfig machine;  // drives, start directory, environment, DOS, memory, BREAK,
                               // program path, video mode, rows, cursor shape, type-ahead keys
  std::vector<sim::DosFault> faults;  // in the order given
  std::vector<sim::KeyPress> keys;    // every --keys, one after the other
  std::string program_file;           // the host file that holds the program
  std::string command_tail;           // as the program segment prefix holds it, "" without ARGS
  std::string trace_file;             // empty when no trace is asked for
  uint64_t max_instructions = kDefaultMaxInstructions;
  sim::CpuModel cpu = sim::CpuModel::k386;  // --cpu 8086 or 386
  bool figures = false;     // --figures: the instructions run and, on the 8086, the 8088 cycles
  bool raw_screen = false;  // --raw: the screen's bytes as they are, not as UTF-8
};

// Reads the arguments after the program name. Returns false and puts one line, without the
// program's own name, in *error when they cannot make a run.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error);

// The text that --help prints, every option with its syntax and its default.
const char* HelpText();

}  // namespace tovsim
