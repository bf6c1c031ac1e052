// The drive question: the line editor's keys, the cutting of the answer and the paths made
// from it.
#include <stdio.h>

#include <gtest/gtest.h>

#include "scenario.h"

namespace tovim_test {
namespace {

const std::vector<std::string> kRefusal = {
    "You must specify your DRIVE where I am to make the TOVIM", "subdirectories.  Thanks!"};

Outcome Answer(Way way, const std::string& keys) {
  Scenario scenario;
  scenario.keys = keys;
  return RunScenario(way, scenario);
}

const auto kBothWays = testing::Values(Way::kNative, Way::kEmulated);

struct AnswerCase {
  const char* keys;
  std::string drive_answer;  // empty: refused
};

class DriveAnswer : public testing::TestWithParam<std::tuple<AnswerCase, Way>> {};

TEST_P(DriveAnswer, IsTheFirstCharacterOfTheItemWithAColon) {
  const AnswerCase& c = std::get<0>(GetParam());
  SCOPED_TRACE(std::string("typed: ") + c.keys);
  Outcome outcome = Answer(std::get<1>(GetParam()), std::string(c.keys) + "\r");
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
  if (c.drive_answer.empty()) {
    EXPECT_EQ(outcome.rows[7], kRefusal[0]);
    EXPECT_EQ(outcome.rows[8], kRefusal[1]);
    EXPECT_EQ(outcome.cursor_row, 10);
  } else {
    EXPECT_EQ(outcome.drive_answer, c.drive_answer);
    EXPECT_EQ(outcome.main_dir, c.drive_answer + "\\tovim");
    EXPECT_EQ(outcome.rows[7], "");
    EXPECT_EQ(outcome.cursor_row, 8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DriveAnswer,
    testing::Combine(testing::Values(AnswerCase{"", ""}, AnswerCase{"   ", ""}, AnswerCase{"\\t \\x0A", ""},
                    AnswerCase{",C", ""}, AnswerCase{"  ,C", ""}, AnswerCase{"\"", ""},
                    AnswerCase{"\"\"C", ""}, AnswerCase{"d", "d:"}, AnswerCase{"D:", "D:"},
                    AnswerCase{"D:\\\\", "D:"}, AnswerCase{"D:\\\\GAMES", "D:"},
                    AnswerCase{"drive C", "d:"}, AnswerCase{"C,D", "C:"},
                    AnswerCase{"\" E", ":"}, AnswerCase{"\"C", "C:"}, AnswerCase{"x\"y", "x:"},
                    AnswerCase{"1", "1:"}, AnswerCase{"*", "*:"}, AnswerCase{"  C", "C:"},
                    AnswerCase{"\\tC", "C:"}, AnswerCase{"C ", "C:"},
                    AnswerCase{"{f1}C", std::string("\0:", 2)},
                    AnswerCase{"{alt-x}", std::string("\0:", 2)}),
                     kBothWays),
    [](const testing::TestParamInfo<std::tuple<AnswerCase, Way>>& info) {
      return "Keys" + std::to_string(info.index);
    });

class DrivePaths : public testing::TestWithParam<Way> {};
class LineEditorBothWays : public testing::TestWithParam<Way> {};

TEST_P(DrivePaths, MakesTheEightPathsInLowerCaseTails) {
  Outcome outcome = Answer(GetParam(), "C\r");
  EXPECT_EQ(outcome.install_paths,
            (std::vector<std::string>{"C:\\tovim", "C:\\tovim\\temp", "C:\\tovim\\0temp",
                                      "C:\\tovim\\1temp", "C:\\tovim\\2temp", "C:\\tovim\\3temp",
                                      "C:\\tovim\\4temp", "C:\\tovim\\hold"}));
}

TEST_P(DrivePaths, TheQuotedSpaceLeavesTheColonAlone) {
  Outcome outcome = Answer(GetParam(), "\" E\r");
  EXPECT_EQ(outcome.install_paths.front(), ":\\tovim");
  EXPECT_EQ(outcome.install_paths.back(), ":\\tovim\\hold");
}

// Every character code as the whole answer: the echo shows the code's glyph in the first
// typing column, and the answer is that code with a colon, unless the code is a blank, a
// comma or a double quote, which leave the answer empty. Enter, Backspace and Esc act instead.
class EveryCharacterCode : public testing::TestWithParam<std::tuple<int, Way>> {};

TEST_P(EveryCharacterCode, IsEchoedAndTakenAsTheAnswer) {
  int code = std::get<0>(GetParam());
  char keys[8];
  snprintf(keys, sizeof keys, "\\x%02X\\r", code);
  Outcome outcome = Answer(std::get<1>(GetParam()), keys);
  ASSERT_EQ(outcome.fault, "");
  const std::string& prompt_row = outcome.rows[6];
  EXPECT_EQ(prompt_row.size() > 59 ? uint8_t(prompt_row[59]) : ' ', code);
  bool empty = code == ' ' || code == '\t' || code == '\n' || code == ',' || code == '"';
  if (empty)
    EXPECT_EQ(outcome.rows[7], kRefusal[0]);
  else
    EXPECT_EQ(outcome.drive_answer, std::string(1, char(code)) + ":");
}

std::vector<int> CodesThatAreNotEditingKeys() {
  std::vector<int> codes;
  for (int code = 0; code < 256; ++code)
    if (code != 0x0D && code != 0x08 && code != 0x1B) codes.push_back(code);
  return codes;
}

INSTANTIATE_TEST_SUITE_P(Codes, EveryCharacterCode,
                         testing::Combine(testing::ValuesIn(CodesThatAreNotEditingKeys()),
                                          kBothWays),
                         [](const testing::TestParamInfo<std::tuple<int, Way>>& info) {
                           return "Code" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) == Way::kNative ? "Native" : "Emulated");
                         });

TEST_P(LineEditorBothWays, TakesAt255BytesAndIgnoresTheRestWithoutEcho) {
  std::string typed(300, 'x');
  typed[0] = 'q';
  Outcome outcome = Answer(GetParam(), typed + "\r");
  std::vector<std::string> rows = FirstScreenWith(std::string("q") + std::string(20, 'x'));
  rows.push_back(std::string(80, 'x'));
  rows.push_back(std::string(80, 'x'));
  rows.push_back(std::string(255 - 21 - 160, 'x'));
  EXPECT_EQ(outcome.Screen(), ScreenText(rows, 11, 1));
  EXPECT_EQ(outcome.drive_answer, "q:");
}

TEST_P(LineEditorBothWays, BackspaceAndLeftOnAnEmptyLineDoNothing) {
  Outcome outcome = Answer(GetParam(), "\\b{left}\\b\r");
  EXPECT_EQ(outcome.rows[6], FirstScreenWith("").back().substr(0, 58));
  EXPECT_EQ(outcome.rows[7], kRefusal[0]);
}

TEST_P(LineEditorBothWays, BackspaceAndLeftEraseTheLastByte) {
  Outcome outcome = Answer(GetParam(), "ab\\bc{left}{left}D\r");
  EXPECT_EQ(outcome.rows[6], FirstScreenWith("D").back());
  EXPECT_EQ(outcome.drive_answer, "D:");
}

TEST_P(LineEditorBothWays, EscErasesEverythingTypedAndEditingGoesOn) {
  Outcome outcome = Answer(GetParam(), "abc\\ed\r");
  EXPECT_EQ(outcome.Screen(), ScreenText(FirstScreenWith("d"), 8, 1));
  EXPECT_EQ(outcome.drive_answer, "d:");
}

TEST_P(LineEditorBothWays, EscThenEnterRefuses) {
  Outcome outcome = Answer(GetParam(), "abc\\e\r");
  EXPECT_EQ(outcome.rows[7], kRefusal[0]);
}

TEST_P(LineEditorBothWays, ErasingWorksBackAcrossARowEnd) {
  Outcome outcome = Answer(GetParam(), std::string(22, 'k') + "\\b\\b\\bZ\r");
  std::vector<std::string> rows = FirstScreenWith(std::string(19, 'k') + "Z");
  EXPECT_EQ(outcome.Screen(), ScreenText(rows, 8, 1));
}

TEST_P(LineEditorBothWays, EscErasesAWrappedLine) {
  Outcome outcome = Answer(GetParam(), std::string(100, 'w') + "\\e" + "\r");
  std::vector<std::string> rows = FirstScreenWith("");
  rows.back().pop_back();
  rows.insert(rows.end(), kRefusal.begin(), kRefusal.end());
  EXPECT_EQ(outcome.Screen(), ScreenText(rows, 10, 1));
}

TEST_P(LineEditorBothWays, CtrlBreakWhileWaitingEndsTheRunLeavingWhatWasTyped) {
  Outcome outcome = Answer(GetParam(), "ab{ctrl-break}cd\r");
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.termination, 0);
  EXPECT_EQ(outcome.Screen(), ScreenText(FirstScreenWith("ab"), 7, 62));
  EXPECT_TRUE(outcome.cursor_visible);
  EXPECT_TRUE(outcome.vectors_restored);
}

TEST_P(LineEditorBothWays, CtrlBreakWithAltHeldIsAKeyWithoutCharacterCode) {
  Outcome outcome = Answer(GetParam(), "{alt-ctrl-break}\r");
  EXPECT_EQ(outcome.drive_answer, std::string("\0:", 2));
}


// The lengths after which Esc and Backspace are tried: every one natively; on the real program,
// which takes longer to run, those at the row ends of both screen widths and at the limit.
std::vector<int> LengthsToTry(Way way) {
  std::vector<int> lengths;
  for (int typed = 0; typed <= 256; ++typed) lengths.push_back(typed);
  if (way == Way::kEmulated) lengths = {0, 1, 20, 21, 22, 60, 61, 101, 254, 255, 256};
  return lengths;
}

// Esc after any number of typed bytes, up to past the limit, leaves the prompt alone; and
// Backspace as often as bytes were typed, on 40 columns where the echo wraps twice as often.
TEST_P(LineEditorBothWays, EscAndBackspaceAfterEveryLength) {
  for (int typed : LengthsToTry(GetParam())) {
    SCOPED_TRACE(typed);
    Outcome escaped = Answer(GetParam(), std::string(size_t(typed), 'e') + "\\ed\r");
    ASSERT_EQ(escaped.Screen(), ScreenText(FirstScreenWith("d"), 8, 1));

    Scenario narrow;
    narrow.machine.video_mode = 1;
    narrow.keys = std::string(size_t(typed), 'b');
    for (int i = 0; i < typed && i < 255; ++i) narrow.keys += "\\b";
    narrow.keys += "\r";
    Outcome erased = RunScenario(GetParam(), narrow);
    ASSERT_EQ(erased.fault, "");
    std::vector<std::string> rows = FirstScreenOn40Columns();
    rows.insert(rows.end(), {"Which DRIVE to use for your Tovimbra CDR", "om Door, e.g., C ?",
                             "You must specify your DRIVE where I am t", "o make the TOVIM",
                             "subdirectories.  Thanks!"});
    ASSERT_EQ(erased.Screen(), ScreenText(rows, 15, 1));
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, DrivePaths, kBothWays, WayName);
INSTANTIATE_TEST_SUITE_P(BothWays, LineEditorBothWays, kBothWays, WayName);

}  // namespace
}  // namespace tovim_test
