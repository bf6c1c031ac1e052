// The one question the installer asks, and the installation paths that follow from its answer.
#pragma once

#include "install_paths.h"
#include "text.h"

struct DriveChoice {
  Text drive_answer;
  InstallPaths paths;
};

// Shows the prompt, reads the answer with EditLine and returns the drive prefix with its
// paths. An empty answer prints the two refusal lines and ends the run through EndRun.
DriveChoice AskDrive();

// The answer item of a typed line: after leading blanks, a quoted text or the text up to the
// first comma. Never fails.
Text TakeItem(Text line);

// The paths of InstallPaths for a drive prefix, by plain concatenation.
InstallPaths BuildInstallPaths(Text prefix);
