// The console: text written straight into the display page as the system found it, in the
// normal attribute, with its own cursor that the hardware cursor follows only when shown.
#pragma once

#include <stdint.h>

#include "platform/platform.h"
#include "text_view.h"

// Light grey on black.
constexpr uint8_t kNormalAttribute = 0x07;

// Takes the screen size and cursor from the BIOS's video state and hides the cursor.
void StartConsole(const platform::VideoState& video);

// Blanks every cell in the normal attribute and puts the cursor at row 1, column 1.
void ClearScreen();

// Writes every byte at the cursor as the glyph the screen has for it; no control codes, no
// break check, no fit rule.
void WriteText(Text text);

// The fit rule for a text of `length` bytes about to be written: a NewLine first when it does
// not fit in the rest of the cursor's row but is no wider than the screen.
void FitOnRow(uint16_t length);

// Column 1 of the next row, scrolling on the bottom row (twice in the pending-wrap state).
void NewLine();

// Moves the cursor back one cell, across a row end when in column 1, and blanks that cell.
// Returns false, and does nothing, when the cursor stands in the top-left corner.
bool EraseBack();

// Shows the hardware cursor, in its start-up shape, where the next character will appear.
void ShowCursor();

// Hides the hardware cursor again.
void HideCursor();

// Gives the cursor back its start-up shape, made visible if it was hidden at start-up.
void RestoreStartupCursorShape();

// Moves the hardware cursor to where the next character will appear.
void PlaceHardwareCursor();
