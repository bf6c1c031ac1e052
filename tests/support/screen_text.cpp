#include "tests/support/screen_text.h"

namespace tovim_test {

std::string ScreenText(const std::vector<std::string>& rows, int cursor_row, int cursor_column,
                       int screen_rows) {
  std::string text;
  for (int row = 0; row < screen_rows; ++row)
    text += (size_t(row) < rows.size() ? rows[size_t(row)] : std::string()) + "\n";
  return text + "cursor " + std::to_string(cursor_row) + "," + std::to_string(cursor_column) + "\n";
}

std::vector<std::string> FirstScreenWith(const std::string& typed) {
  return {
      "Tovimbra STANDARD Installation Assistant",
      "Copyright (C) 2026 The Tovimbra Team.  Free to copy with the door.",
      "",
      "To install Tovimbra in a standard setup, I need only one (1) piece of",
      "information from you:",
      "",
      "Which DRIVE to use for your Tovimbra CDRom Door, e.g., C ? " + typed,
  };
}

std::vector<std::string> WithMainDirectoryRefused(std::vector<std::string> rows) {
  rows.insert(rows.end(),
              {"Making your MAIN Tovimbra subdirectory...", "", "Error 76 at pgm-ctr: 510"});
  return rows;
}

std::vector<std::string> FirstScreenOn40Columns() {
  // The banner ends exactly in the last column, so its line end leaves an empty row; the
  // longer lines go on from the cursor across row ends.
  return {"Tovimbra STANDARD Installation Assistant",
          "",
          "Copyright (C) 2026 The Tovimbra Team.  F",
          "ree to copy with the door.",
          "",
          "To install Tovimbra in a standard setup,",
          " I need only one (1) piece of",
          "information from you:",
          ""};
}

}  // namespace tovim_test
