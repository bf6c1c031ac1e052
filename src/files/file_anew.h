// A file written anew at a location L: the old file makes way, the new lines are written and
// the file is closed, each call under its own number counted from L (FileStep).
#pragma once

#include <stdint.h>

#include "installer/text.h"

// How the old file makes way: deleted before the new one is created, or, for a file that must
// stay whole, old or new, replaced by a new copy written beside it (ReplaceWithNewCopy).
enum class OldFile : uint8_t { kDeletedFirst, kReplacedByCopy };

// The new file's line `number` (from 1), made from the file's context just before it is
// written, so that a failure while it is made stops the run at that line's number.
using NewFileLine = Text (*)(uint16_t number, Text context);

struct FileAnew {
  uint16_t location;
  Text directory;  // the file's directory, without a closing backslash
  Text name;       // a backslash and the file's name
  OldFile old_file;
  // Shown on a screen of its own once the old file has made way or is known to be
  // replaceable; none when null.
  const char* announcement;
  NewFileLine line;
  uint16_t line_count;
  Text context;
};

// The old file's step, at L + kOldFile: the path made and, as `old_file` says, the file
// deleted (DeleteFiles) or checked to be there and replaceable as its deletion would require
// (RefuseUndeletableFile). Then the announcement, the open (L + kOpening: OpenForAppend, or
// OpenNewCopy), each line (L + kWriting for the first, one more for each further), the close
// (L + kClosing) and, for a new copy, its taking the file's place (L + kReplacing).
void WriteFileAnew(const FileAnew& file);
