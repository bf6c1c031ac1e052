// Code page 437, the character set of the PC's text screen, shown as UTF-8 so that a terminal
// draws every cell as the display adapter would.
#pragma once

#include <stdint.h>

#include <string>

namespace sim {

// The Unicode character that the screen draws for `code`: the pictures of 01h-1Fh and 7Fh, the
// accented letters, box drawing and symbols of 80h-FFh, and a blank for 00h, which the adapter
// shows as an empty cell.
char32_t Cp437Glyph(uint8_t code);

// One row of screen cells as a terminal should show it, in UTF-8: each byte as its glyph, with
// the blanks and 00h cells at the row's end dropped, as both look empty on the screen.
std::string Cp437RowAsUtf8(const std::string& cells);

}  // namespace sim
