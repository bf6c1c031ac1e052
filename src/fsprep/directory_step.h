// The directory step of the installation: the directory tree on the chosen drive.
#pragma once

#include "installer/install_paths.h"

// The main directory, the five work directories and the hold directory, with their progress
// messages, each call under its own location number.
void MakeInstallDirectories(const InstallPaths& paths);
