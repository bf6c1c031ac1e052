// Files as text: the text line format, the one open text file and the deletion of files by a
// pattern. Every operation returns only on success and ends the run otherwise.
//
// The text line format: a carriage return ends a line, and one line feed right after it
// belongs to the line end; every other byte, a lone line feed included, is part of the line.
// Ctrl-Z, or the physical end of the file, ends the text; a last line without a line end
// counts when it holds a byte. A written line is its bytes followed by CR LF.
#pragma once

#include "installer/text.h"

// Opens an existing file for reading, read-only, and reads its first 128-byte block. Ends the
// run with error 64 for an empty path or one with a wildcard, else by the DOS-call rule (53
// for a missing file, 76 for a missing directory, 75 for a refused access).
void OpenForReading(Text path);

// Whether the text of the file open for reading has ended: no byte left, or a Ctrl-Z next.
// Consumes nothing.
bool AtEnd();

// The next line of the file open for reading, its line end consumed. Ends the run with error
// 62 when the text has ended, with 15 for a line beyond 32,750 bytes.
Text ReadLine();

// Opens a file for writing at its end, creating it empty with normal attributes when it does
// not exist. Fails as OpenForReading does, the wildcard and empty-path refusal included.
void OpenForAppend(Text path);

// Creates the file anew, empty, for writing (an existing one loses its bytes). Fails as
// OpenForAppend does.
void OpenAsNew(Text path);

// Writes the text and then CR LF to the file open for writing, each in one write. Ends the run
// with error 61 when the file takes fewer bytes (a full disk).
void WriteLine(Text text);

// Closes the open file; nothing is written.
void Close();

// Closes the open file, if any, without looking at what DOS says: the end of a run closes
// everything it can and reports nothing.
void CloseOpenFile();

// Deletes every normal file that `path` matches; its last part may hold wildcards, and a path
// ending in a colon or a backslash names every file of that directory. Ends the run when
// nothing matches (53, or 76 for a missing directory) and when a deletion is refused (75).
void DeleteFiles(Text path);

// The length of the directory part of `path`: up to and including its last colon or
// backslash, 0 when it has neither.
uint16_t DirectoryPartLength(Text path);

// The name in the directory of `path` under which the file's new content is written whole
// before it takes the file's place (tovimnew.$$$).
Text NewCopyPath(Text path);

// Puts the new copy `replacement` (written under NewCopyPath(path)) in the place of the file
// `path`, so that whichever single DOS call fails, `path` names either its whole old or its
// whole new content: the old file is renamed aside (to tovimold.$$$ in the same directory)
// first, the new copy renamed to `path` (the old file put back when that fails), and the old
// file deleted last. Ends the run by the DOS-call rule on a failure.
void ReplaceWithNewCopy(Text path, Text replacement);

// Ends the run with error 75, as a refused deletion would, when `path` names a read-only
// file; by the DOS-call rule when DOS cannot tell (53 for a missing file).
void RefuseReadOnlyFile(Text path);
