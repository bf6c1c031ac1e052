// The table of lines and the whole-file rewrite.
#pragma once

#include <stdint.h>

#include "installer/install_paths.h"
#include "installer/text.h"

// Given a line's number (from 1) and the line as read, the line to keep in its place.
using LineRule = Text (*)(uint16_t number, Text line, const InstallPaths& paths);

// The number of lines the table holds: it grows while a file is read and is 0 again once the
// file has been written back.
uint16_t LineCount();

// Gives back the previous table with all its strings, and every text made since it was made,
// and makes a fresh, empty one. LineCount is not touched.
void ResetLineTable();

// Rewrites the file at `path` line by line through `rule`, in the text line format. The lines
// are read into the table, written completely under a temporary name in the same directory,
// and only then does that file take the old one's place: a failure at any single call leaves
// the old file whole, or, past the deletion of the old one, the new content whole under the
// temporary name. Call it with LineCount 0 after a ResetLineTable. The table grows as far as
// the text store allows (error 14 when it is full), so a file's size bounds it, not its lines.
void RewriteFile(Text path, LineRule rule, const InstallPaths& paths);
