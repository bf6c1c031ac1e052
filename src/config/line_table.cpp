#include "line_table.h"

#include "text_file.h"

// The table's entries live at the far end of the text store, its strings among the other
// texts; LineTable entry n is the store's table entry n - 1.

uint16_t LineCount() { return TextTableSize(); }

void ResetLineTable() { StartTextTable(); }

namespace {

// The name the new content is written under: the directory part of `path` and a name the
// package does not use.
Text TemporaryPath(Text path) {
  return Concat(Left(path, DirectoryPartLength(path)), Literal("tovimnew.$$$"));
}

}  // namespace

void RewriteFile(Text path, LineRule rule) {
  OpenForReading(path);
  while (!AtEnd()) AppendToTextTable(rule(uint16_t(LineCount() + 1), ReadLine()));
  Close();
  Text temporary = TemporaryPath(path);
  OpenAsNew(temporary);
  for (uint16_t i = 0; i < LineCount(); ++i) WriteLine(TextTableEntry(i));
  Close();
  DeleteFiles(path);
  RenameFile(temporary, path);
  ClearTextTable();
}
