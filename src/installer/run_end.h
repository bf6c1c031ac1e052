// The ways a run ends on its own: a break request at a check point, and the quiet end.
#pragma once

// The break check point: when Ctrl+Break has been pressed, clears the request, throws away
// every key waiting in the keyboard buffer and ends the run through EndRun.
void CheckBreak();

// Closes what is open, gives the cursor back its start-up shape where the console's cursor
// stands, puts back the saved interrupt handlers and ends the process with exit code 0.
[[noreturn]] void EndRun();
