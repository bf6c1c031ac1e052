// The installation: one straight-line script over the steps of the installer.
#pragma once

#include "drive_question.h"
#include "text.h"

// Everything the script keeps for the whole run.
struct RunState {
  Text source_dir;
  DriveChoice drive;
};

// The state of the run under way (or of the last one, once it has ended).
const RunState& CurrentRun();

// The whole installation, from the first break check to the end of the run. Never returns.
[[noreturn]] void RunInstallation();

// The program's entry: the start-up checks, then the run. Never returns.
extern "C" [[noreturn]] void StartUp();
