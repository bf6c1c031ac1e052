#include "line_table.h"

#include "files/text_file.h"

// The table's entries live at the far end of the text store, its strings among the other
// texts; LineTable entry n is the store's table entry n - 1.

uint16_t LineCount() { return TextTableSize(); }

void ResetLineTable() { StartTextTable(); }

void RewriteFile(Text path, LineRule rule, const InstallPaths& paths) {
  // The old file is renamed aside, which DOS allows a read-only, hidden or system file and a
  // directory too; the file is checked first as its deletion would check it, so such an entry
  // ends the run before anything is written.
  RefuseUndeletableFile(path);
  OpenForReading(path);
  while (!AtEnd()) AppendToTextTable(rule(uint16_t(LineCount() + 1), ReadLine(), paths));
  Close();
  // The new content is written whole under a name of its own first; only then does it take
  // the old file's place.
  Text temporary = OpenNewCopy(path);
  for (uint16_t i = 0; i < LineCount(); ++i) WriteLine(TextTableEntry(i));
  Close();
  ReplaceWithNewCopy(path, temporary);
  ClearTextTable();
}
