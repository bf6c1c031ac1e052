// Screens as the tests compare them: every row as text, trailing blanks removed, then a line
// "cursor ROW,COL" counted from 1. And the installer's first screen, as a test expects it.
#pragma once

#include <string>
#include <vector>

namespace tovim_test {

// The screen text for these rows (the rest of the screen's rows blank) and cursor.
std::string ScreenText(const std::vector<std::string>& rows, int cursor_row, int cursor_column,
                       int screen_rows = 25);

// `text` written from `first_column` (counted from 1) of a screen `columns` wide, cut into the
// rows it fills as the console goes on across row ends, each without its trailing blanks.
std::vector<std::string> Wrapped(const std::string& text, size_t columns, size_t first_column = 1);

// The rows of the first screen on 80 columns, up to and including the prompt row with
// `typed` after the prompt's closing blank.
std::vector<std::string> FirstScreenWith(const std::string& typed);

// `rows` followed by what comes after an accepted answer in the tests' default machine, whose
// drives cannot take the main directory: the directory step's first message, an empty row and
// the report of its first MakeDirectory (its last digit in column 24).
std::vector<std::string> WithMainDirectoryRefused(std::vector<std::string> rows);

// The rows of the first screen on 40 columns above the prompt, which wraps onto two rows.
std::vector<std::string> FirstScreenOn40Columns();

}  // namespace tovim_test
