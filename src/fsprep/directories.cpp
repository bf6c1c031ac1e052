#include "directories.h"

#include "dos_path.h"
#include "installer/console.h"
#include "installer/error_stop.h"
#include "installer/locations.h"
#include "platform/out_of_line.h"
#include "platform/platform.h"

namespace {

// Both operations start alike: the DOS form of the path, then the wildcard refusal.
TOVIM_OUT_OF_LINE const char* DirectoryPath(Text path) {
  MakeDosPath(path, dos_path);
  if (dos_path.has_wildcard) Fail(kErrPathNotFound);
  return dos_path.bytes;
}

void MakeDirectoryAt(Location location, Text path) {
  SetLocation(location);
  MakeDirectory(path);
}

}  // namespace

void MakeDirectory(Text path) {
  Checked(platform::MakeDirectory(DirectoryPath(path)));
}

void ChangeDirectory(Text path) {
  Checked(platform::SetCurrentDirectory(DirectoryPath(path)));
}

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
