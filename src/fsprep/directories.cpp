#include "directories.h"

#include "dos_path.h"
#include "installer/console.h"
#include "installer/error_stop.h"
#include "installer/locations.h"
#include "platform/platform.h"

namespace {

// Both operations: the DOS form of the path, the wildcard refusal, then the DOS call, which
// reads the path from dos_path.
void DirectoryCall(Text path, platform::DosResult (*call)()) {
  MakeDosPath(path, dos_path);
  if (dos_path.has_wildcard) Fail(kErrPathNotFound);
  CheckedDosCall(call);
}

void MakeDirectoryAt(Location location, Text path) {
  SetLocation(location);
  MakeDirectory(path);
}

}  // namespace

void MakeDirectory(Text path) {
  DirectoryCall(path, [] { return platform::MakeDirectory(dos_path.bytes); });
}

void ChangeDirectory(Text path) {
  DirectoryCall(path, [] { return platform::SetCurrentDirectory(dos_path.bytes); });
}

void MakeInstallDirectories(const InstallPaths& paths) {
  PrintLine(Literal("Making your MAIN Tovimbra subdirectory..."));
  MakeDirectoryAt(kAtMakeMainDir, paths.main_dir);
  PrintLine(Literal("Making your TEMPORARY Tovimbra subdirectories..."));
  for (uint16_t i = 0; i < 5; ++i)
    MakeDirectoryAt(Location(kAtMakeWorkDir0 + i), paths.work_dir[i]);
  PrintLine(Literal("Making your HOLD Tovimbra subdirectory..."));
  MakeDirectoryAt(kAtMakeHoldDir, paths.hold_dir);
  PrintLine(Literal("Subdirectories are made.  Thanks."));
}
