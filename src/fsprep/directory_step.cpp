#include "directory_step.h"

#include "files/directories.h"
#include "installer/error_stop.h"
#include "installer/locations.h"
#include "installer/print.h"

namespace {

void MakeDirectoryAt(Location location, Text path) {
  SetLocation(location);
  MakeDirectory(path);
}

}  // namespace

void MakeInstallDirectories(const InstallPaths& paths) {
  PrintMessage("Making your MAIN Tovimbra subdirectory...");
  MakeDirectoryAt(kAtMakeMainDir, paths.main_dir);
  PrintMessage("Making your TEMPORARY Tovimbra subdirectories...");
  for (uint16_t i = 0; i < 5; ++i)
    MakeDirectoryAt(Location(kAtMakeWorkDir0 + i), paths.work_dir[i]);
  PrintMessage("Making your HOLD Tovimbra subdirectory...");
  MakeDirectoryAt(kAtMakeHoldDir, paths.hold_dir);
  PrintMessage("Subdirectories are made.  Thanks.");
}
