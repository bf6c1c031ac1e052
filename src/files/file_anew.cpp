#include "file_anew.h"

#include "installer/console.h"
#include "installer/error_stop.h"
#include "installer/locations.h"
#include "installer/print.h"
#include "text_file.h"

namespace {

Text ClearOldFile(const FileAnew& file) {
  SetLocation(uint16_t(file.location + kOldFile));
  Text path = Concat(file.directory, file.name);
  if (file.old_file == OldFile::kDeletedFirst)
    DeleteFiles(path);
  else
    RefuseUndeletableFile(path);
  return path;
}

}  // namespace

void WriteFileAnew(const FileAnew& file) {
  Text path = ClearOldFile(file);
  if (file.announcement != nullptr) {
    ClearScreen();
    PrintMessage(file.announcement);
  }
  bool by_copy = file.old_file == OldFile::kReplacedByCopy;
  SetLocation(uint16_t(file.location + kOpening));
  Text copy = path;
  if (by_copy)
    copy = OpenNewCopy(path);
  else
    OpenForAppend(path);
  for (uint16_t number = 1; number <= file.line_count; ++number) {
    SetLocation(uint16_t(file.location + kWriting + number - 1));
    WriteLine(file.line(number, file.context));
  }
  SetLocation(uint16_t(file.location + kClosing));
  Close();
  if (by_copy) {
    SetLocation(uint16_t(file.location + kReplacing));
    ReplaceWithNewCopy(path, copy);
  }
}
