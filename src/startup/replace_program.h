// The installer's end when the installation has worked: the command interpreter runs a
// command in its place, started by the resident loader.
#pragma once

#include "installer/text.h"

// Ends the installer and has the interpreter named by COMSPEC run `command` (cut to its first
// 124 characters) in its place. With a resident loader of the same kind in memory, the command
// is handed over to it and runs when that loader gets control back; otherwise a new loader is
// put into the installer's program segment prefix and runs it at once. Either way the machine
// is put back first: handlers, open file, cursor. Ends the run with error 5, before anything
// changes, when COMSPEC is missing or longer than the loader's path field takes.
[[noreturn]] void ReplaceProgram(Text command);
