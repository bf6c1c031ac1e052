/*
 * Builds the expected side of screen comparisons: the installer's fixed texts and error reports
 * become rows, and ScreenText joins rows and a cursor into the one string a test compares.
 */
#include "tests/support/screen_text.h"

#include "tests/support/expected_reports.h"
#include "tests/support/system_texts.h"

namespace tovim_test {

std::string ScreenText(const std::vector<std::string>& rows, int cursor_row, int cursor_column,
                       int screen_rows) {
  std::string text;
  // Rows beyond screen_rows are dropped without notice.
  for (int row = 0; row < screen_rows; ++row)
    text += (size_t(row) < rows.size() ? rows[size_t(row)] : std::string()) + "\n";
  return text + "cursor " + std::to_string(cursor_row) + "," + std::to_string(cursor_column) + "\n";
}

std::vector<std::string> Wrapped(const std::string& text, size_t columns, size_t first_column) {
  std::vector<std::string> rows;
  // Only the first row is shortened by the starting column: from column 31 of 40 it takes 10
  // characters, later rows take 40.
  size_t room = columns - (first_column - 1);
  for (size_t at = 0; at < text.size(); at += room, room = columns) {
    std::string row = text.substr(at, room);
    // For a row of blanks the search gives npos, and npos + 1 is 0, so everything is erased and an
    // empty row remains.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> FirstScreenWith(const std::string& typed) {
  return {kBanner, kCreditNotice, "", kIntroduction1, kIntroduction2, "", kPrompt + typed};
}

std::vector<std::string> WithMainDirectoryRefused(std::vector<std::string> rows) {
  rows.insert(rows.end(), {kMakingMain, "", ExpectedReport(kPathNotFoundNumber, kAtMakeMainDir)});
  return rows;
}

std::vector<std::string> FirstScreenOn40Columns() {
  // The banner ends exactly in the last column, so its line end leaves an empty row; the
  // longer lines go on from the cursor across row ends.
  std::vector<std::string> rows = {kBanner, ""};
  auto add = [&rows](const std::vector<std::string>& more) {
    rows.insert(rows.end(), more.begin(), more.end());
  };
  add(Wrapped(kCreditNotice, 40));
  rows.push_back("");
  add(Wrapped(kIntroduction1, 40));
  add({kIntroduction2, ""});
  return rows;
}

}  // namespace tovim_test
