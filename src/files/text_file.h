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

// Creates the new copy of the file `path` (tovimnew.$$$ in its directory), empty, and opens
// it for writing; returns the copy's path. Fails as OpenForAppend does. Until
// ReplaceWithNewCopy puts it in the file's place, the copy is the run's: a run that ends
// before deletes it.
Text OpenNewCopy(Text path);

// Writes the text and then CR LF to the file open for writing, each in one write. Ends the run
// with error 61 when the file takes fewer bytes (a full disk).
void WriteLine(Text text);

// Closes the open file; nothing is written.
void Close();

// Deletes every normal file that `path` matches; its last part may hold wildcards, and a path
// ending in a colon or a backslash names every file of that directory. Ends the run when
// nothing matches (53, or 76 for a missing directory) and when a deletion is refused (75).
void DeleteFiles(Text path);

// The length of the directory part of `path`: up to and including its last colon or
// backslash, 0 when it has neither.
uint16_t DirectoryPartLength(Text path);

// Puts the new copy `replacement` (made by OpenNewCopy(path)) in the place of the file
// `path`, so that whichever single DOS call fails, `path` names either its whole old or its
// whole new content: the old file is renamed aside (to tovimold.$$$ in the same directory)
// first, the new copy renamed to `path` (the old file put back when that fails), and the old
// file deleted last. Ends the run by the DOS-call rule on a failure.
void ReplaceWithNewCopy(Text path, Text replacement);

// Ends the run exactly as DeleteFiles of `path` would, and deletes nothing: 53 (76 for a
// missing directory) when no normal file matches it (a hidden or system file and a directory
// count as none), 75 when the file is read-only. A file written anew through a new copy is
// checked so before anything is changed.
void RefuseUndeletableFile(Text path);
