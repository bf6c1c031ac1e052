// The one question the installer asks, and the installation paths that follow from its answer.
#pragma once

#include "text.h"

// The eight paths, in the order they are made: the drive prefix followed by a fixed tail.
struct InstallPaths {
  Text main_dir;
  Text temp_dir;
  Text work_dir[5];
  Text hold_dir;
};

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
