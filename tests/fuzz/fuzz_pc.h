// What the fuzz targets share: a piece of the system run natively in a fresh simulated PC, the
// error report read back from its screen, and the check that stops a target on a broken property.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/system/machine.h"

namespace tovim_fuzz {

// How a piece ended: by ending its process (the error stop and the quiet end both do), by
// returning, or by a fault the simulated PC reported.
struct PieceEnd {
  bool process_ended = false;
  int exit_code = -1;
  std::string fault;              // empty unless the machine broke down
  std::vector<std::string> rows;  // the text screen as the piece left it
};

// Runs `body` in a new simulated PC made from `config`, on a started console with the
// installer's handlers in place and an empty text store, as the script's pieces run in it.
// `prepare`, when given, gets the machine first (to type keys, say).
PieceEnd RunPiece(const std::function<void()>& body, const sim::MachineConfig& config = {},
                  const std::function<void(sim::Machine&)>& prepare = nullptr);

// The error report on the screen: its number N and location L, from the first row that reads
// as a report
// (L is 0 for a report without a location). False when no row is a report.
bool ReportedError(const PieceEnd& end, int* number, int* location);

// Stops the fuzzer with `what` when `holds` is false: a broken property is a crash to libFuzzer,
// which keeps the input that caused it.
void Require(bool holds, const char* what);

}  // namespace tovim_fuzz
