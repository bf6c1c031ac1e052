// The command interpreter: where COMSPEC says it is, the command tail it is given, and the
// call that runs one command through it and waits.
#pragma once

#include <stdint.h>

#include "installer/text.h"

// A program's command tail in the DOS form: a count byte, the characters, a carriage return
// that the count leaves out, and a zero byte after it.
struct CommandTail {
  uint8_t bytes[1 + 127 + 1 + 1];
};

// "/C ", then the command cut to its first 124 characters, counted; an empty command gives
// the count 0 and the carriage return alone.
CommandTail MakeCommandTail(Text command);

// The interpreter's path from the program's own environment: the entry whose first seven
// bytes are exactly COMSPEC and whose eighth is an equals sign, a space or its end; the byte
// after the name and then any spaces are skipped, the rest of the entry is the path (empty
// when the entry ends after the name). Ends the run with error 5 when no entry matches.
Text FindInterpreter();

// Runs `command` through the interpreter and waits for its end: the block shrunk to what the
// installer uses, the keyboard vector lent back, the cursor shown where the next character
// goes; then memory, vector and cursor taken back. Returns whatever the interpreter and its
// programs did; a refusal to load the interpreter, or a critical error noted at any time
// during the call, ends the run by the DOS-call rule once everything is back, and a block
// that cannot grow back to its start-up size ends it with error 7. Failing none of these, a
// Ctrl+Break pressed during the call (which the BIOS and DOS meet while the vector is lent,
// and the break notice on INT 1Bh turns into a break request) ends the run silently through
// CheckBreak.
void RunCommandLine(Text command);
