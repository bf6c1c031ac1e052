// The ways a run ends on its own: a break request at a check point, and the quiet end.
#pragma once

#include <stdint.h>

// What the run holds open on the disk, which every end of the run lets go of without
// reporting anything: the one open file, and a file that is being written under a temporary
// name and has not yet taken its place.
struct RunFiles {
  // 0 when no file is open: DOS never gives a file the standard input's handle.
  uint16_t open_handle;
  // The copy's DOS path, zero-ended; null when there is none.
  const char* unplaced_copy;
};
extern RunFiles run_files;

// Closes the open file, if any, and deletes the copy not yet in place, if any.
void LetGoOfFiles();

// The break check point: when Ctrl+Break has been pressed, clears the request, throws away
// every key waiting in the keyboard buffer and ends the run through EndRun.
void CheckBreak();

// Lets go of the run's files, gives the cursor back its start-up shape where the console's
// cursor stands, puts back the saved interrupt handlers and ends the process with exit code 0.
[[noreturn]] void EndRun();
