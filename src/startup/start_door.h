// The last steps of the installation: the start-up batch file, then the door in the
// installer's place.
#pragma once

#include "installer/text.h"

// Writes `main_dir`\tovimdgo.bat: the four lines that start the door later from any drive and
// directory. The package must have brought one (it is deleted first, so a missing one stops
// the run with 53 before anything is written).
void WriteStartupBatch(Text main_dir);

// Announces the start, writes the start-up batch file and replaces the installer by the door;
// does not return.
[[noreturn]] void StartDoor(Text main_dir);
