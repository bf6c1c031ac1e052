#include "directories.h"

#include "dos_path.h"
#include "installer/error_stop.h"
#include "platform/out_of_line.h"
#include "platform/platform.h"

namespace {

// Both operations start alike: the DOS form of the path, then the wildcard refusal.
TOVIM_OUT_OF_LINE const char* DirectoryPath(Text path) {
  MakeDosPath(path, dos_path);
  if (dos_path.has_wildcard) Fail(kErrPathNotFound);
  return dos_path.bytes;
}

}  // namespace

void MakeDirectory(Text path) { Checked(platform::MakeDirectory(DirectoryPath(path))); }

void ChangeDirectory(Text path) { Checked(platform::SetCurrentDirectory(DirectoryPath(path))); }
