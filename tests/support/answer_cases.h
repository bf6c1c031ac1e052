// The drive answers the line editor is tried with: typed keys and the drive answer they give.
// The simulated PC runs every case, natively and on the real program; DOSBox runs those whose
// keys can be typed ahead into its BIOS buffer.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

#include "tests/support/system_texts.h"

namespace tovim_test {

struct AnswerCase {
  const char* keys;          // in the notation of sim::ParseKeys, without the closing Enter
  std::string drive_answer;  // empty: refused
};

// The table, in a fixed order: a case is named by its place in it on every way of running.
inline const std::vector<AnswerCase>& AnswerCases() {
  static const std::vector<AnswerCase> cases = {
      {"", ""},
      {"   ", ""},
      {"\\t \\x0A", ""},
      {",C", ""},
      {"  ,C", ""},
      {"\"", ""},
      {"\"\"C", ""},
      {"d", "d:"},
      {"D:", "D:"},
      {"D:\\\\", "D:"},
      {"D:\\\\GAMES", "D:"},
      {"drive C", "d:"},
      {"C,D", "C:"},
      {"\" E", ":"},
      {"\"C", "C:"},
      {"x\"y", "x:"},
      {"1", "1:"},
      {"*", "*:"},
      {"  C", "C:"},
      {"\\tC", "C:"},
      {"C ", "C:"},
      {"{f1}C", std::string("\0:", 2)},
      {"{alt-x}", std::string("\0:", 2)},
  };
  return cases;
}

// The rows that follow the prompt when the answer is refused.
inline const std::vector<std::string>& RefusalRows() {
  static const std::vector<std::string> rows = {kNoAnswer1, kNoAnswer2};
  return rows;
}

}  // namespace tovim_test
