// The script's print: every message the steps show goes through it, so each one is a break
// check point.
#pragma once

#include "text_view.h"

// The break check, the fit rule, then WriteText.
void PrintText(Text text);

// Printing a message: PrintText, then NewLine.
void PrintLine(Text text);

// Prints one of the installer's own messages, a zero-ended string, the same way.
void PrintMessage(const char* message);
