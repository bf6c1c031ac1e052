// Runs one DOS program inside DOSBox-X, the WebAssembly build of the npm package `emulators`
// under node, headless, with the same run and result as the DOSBox runner (dosbox_runner.h).
//
// The emulator's disk lives in its own memory: each drive's files are copied in before the
// run (an empty directory holds a placeholder file that STAGE.COM deletes before anything
// else runs) and every drive is copied out after it; a host folder the caller names for a
// drive is left holding what the drive held. The run ends when RUN.BAT's last line has
// written its marker file, since an `exit` does not end this emulator.
//
// This build sometimes traps inside its own shell's commands (its start-up screen clear, MD,
// CLS): the runner's batch file uses none of them but the start-up's and the CLS a run may ask
// for before the program starts, each attempt runs in a node process of its own, and an
// attempt lost before the program under test started is started again, at most three times,
// each one named in the result's `restarts`. So is one lost in DOS's console write after a
// typed Ctrl+Break, at most six times: the build traps when its host time slice ends while
// DOS's break test runs INT 23h (dosboxx_runner.cpp). Any other loss after the program
// started is a failed run.
#pragma once

#include <string>

#include "dosbox_runner.h"

namespace e2e {

struct DosboxXPaths {
  std::string node;
  std::string script;  // run_dosboxx.js
  std::string dist;    // the package's dist/ folder, as `npm ci` installed it
  std::string keys_com;
  std::string rundump_com;
  std::string stage_com;
};

// Runs it; `run.before` commands run in DOSBox-X's autoexec (such as "ver set 2 11"), the
// mounts may be read-only, and `keys_when_shown` are typed as the screen shows their text.
DosRunResult RunInDosboxX(const DosboxXPaths& host, const DosRun& run);

}  // namespace e2e
