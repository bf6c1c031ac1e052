// The configuration phase of the installation: the three package files made to name this
// installation's drive and directories.
#pragma once

#include "installer/install_paths.h"

// Writes the companion file anew with the one line HoldDir, makes MainDir the current
// directory of its drive, and rewrites line 1 of the door's configuration file and lines 12,
// 19, 29 and 45 of its settings file; each file with its screen clear and message, each call
// under its own location number. Returns once all three files are written and closed.
void EditConfigurationFiles(const InstallPaths& paths);
