/*
 * Prints through the console; a pending break ends the run before any of the text appears.
 */
#include "print.h"

#include "console.h"
#include "run_end.h"

void PrintText(Text text) {
  CheckBreak();
  FitOnRow(text.length);
  WriteText(text);
}

void PrintLine(Text text) {
  PrintText(text);
  NewLine();
}

void PrintMessage(const char* message) {
  uint16_t length = 0;
  while (message[length] != 0) ++length;
  PrintLine(Text{message, length});
}
