// The runs of our DOS tools that the end-to-end tests make on a DOS and in the simulated PC,
// and their comparison (tool_comparison.cpp tells what is compared and what is left out).
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dos_implementations.h"
#include "dosbox_runner.h"

namespace e2e {

struct ToolRun {
  const char* name;
  DosRun run;
  // The run goes through the installer's own resident loader (HANDHOST.COM links it in), which
  // is the installer's code rather than a tool's.
  bool runs_the_installers_loader = false;
};

inline void PrintTo(const ToolRun& tool, std::ostream* out) { *out << tool.name; }

// Each tool on its main path, and on its refusals.
std::vector<ToolRun> ToolRuns();

// The runs that go through the installer's resident loader, or those that do not.
std::vector<ToolRun> ToolRunsThrough(bool the_installers_loader);

// Runs the tool on `dos` and in the simulated PC and compares what each left.
void CompareOn(const DosImplementation& dos, const ToolRun& tool);

}  // namespace e2e
