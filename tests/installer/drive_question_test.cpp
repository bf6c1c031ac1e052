// The drive question: the line editor's keys, the cutting of the answer and the paths made
// from it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <stdexcept>

#include "tests/support/answer_cases.h"
#include "tests/support/expected_reports.h"
#include "tests/support/scenario.h"

namespace tovim_test {
namespace {

const std::vector<std::string>& kRefusal = RefusalRows();

Outcome Answer(Way way, const std::string& keys) {
  Scenario scenario;
  scenario.keys = keys;
  return RunScenario(way, scenario);
}

const auto kBothWays = testing::Values(Way::kNative, Way::kEmulated);

class DriveAnswer : public testing::TestWithParam<std::tuple<size_t, Way>> {};

TEST_P(DriveAnswer, IsTheFirstCharacterOfTheItemWithAColon) {
  const AnswerCase& c = AnswerCases()[std::get<0>(GetParam())];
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
    EXPECT_EQ(outcome.rows[7], kMakingMain);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, DriveAnswer,
                         testing::Combine(testing::Range(size_t(0), AnswerCases().size()),
                                          kBothWays),
                         [](const testing::TestParamInfo<std::tuple<size_t, Way>>& info) {
                           return "Keys" + std::to_string(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) == Way::kNative ? "Native" : "Emulated");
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

// The codes from `first` to `last` but Enter, Backspace and Esc.
std::vector<int> CodesThatAreNotEditingKeys(int first, int last) {
  std::vector<int> codes;
  for (int code = first; code <= last; ++code)
    if (code != 0x0D && code != 0x08 && code != 0x1B) codes.push_back(code);
  return codes;
}

std::string CodeCaseName(const testing::TestParamInfo<std::tuple<int, Way>>& info) {
  return "Code" + std::to_string(std::get<0>(info.param)) +
         (std::get<1>(info.param) == Way::kNative ? "Native" : "Emulated");
}

// Each way, the codes from `first` to `last` but the editing keys.
auto CodesBothWays(int first, int last) {
  return testing::Combine(testing::ValuesIn(CodesThatAreNotEditingKeys(first, last)), kBothWays);
}

// An eighth of the codes in each instantiation, so that each eighth is a test entry of its
// own and the eighths run side by side instead of as one long entry.
INSTANTIATE_TEST_SUITE_P(Codes00, EveryCharacterCode, CodesBothWays(0x00, 0x1F), CodeCaseName);
INSTANTIATE_TEST_SUITE_P(Codes20, EveryCharacterCode, CodesBothWays(0x20, 0x3F), CodeCaseName);
INSTANTIATE_TEST_SUITE_P(Codes40, EveryCharacterCode, CodesBothWays(0x40, 0x5F), CodeCaseName);
INSTANTIATE_TEST_SUITE_P(Codes60, EveryCharacterCode, CodesBothWays(0x60, 0x7F), CodeCaseName);
INSTANTIATE_TEST_SUITE_P(Codes80, EveryCharacterCode, CodesBothWays(0x80, 0x9F), CodeCaseName);
INSTANTIATE_TEST_SUITE_P(CodesA0, EveryCharacterCode, CodesBothWays(0xA0, 0xBF), CodeCaseName);
INSTANTIATE_TEST_SUITE_P(CodesC0, EveryCharacterCode, CodesBothWays(0xC0, 0xDF), CodeCaseName);
INSTANTIATE_TEST_SUITE_P(CodesE0, EveryCharacterCode, CodesBothWays(0xE0, 0xFF), CodeCaseName);

TEST_P(LineEditorBothWays, TakesAt255BytesAndIgnoresTheRestWithoutEcho) {
  std::string typed(300, 'x');
  typed[0] = 'q';
  Outcome outcome = Answer(GetParam(), typed + "\r");
  std::vector<std::string> rows = FirstScreenWith(std::string("q") + std::string(20, 'x'));
  rows.push_back(std::string(80, 'x'));
  rows.push_back(std::string(80, 'x'));
  rows.push_back(std::string(255 - 21 - 160, 'x'));
  EXPECT_EQ(outcome.Screen(), ScreenText(WithMainDirectoryRefused(rows), 13, 25));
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
  EXPECT_EQ(outcome.Screen(), ScreenText(WithMainDirectoryRefused(FirstScreenWith("d")), 10, 25));
  EXPECT_EQ(outcome.drive_answer, "d:");
}

TEST_P(LineEditorBothWays, EscThenEnterRefuses) {
  Outcome outcome = Answer(GetParam(), "abc\\e\r");
  EXPECT_EQ(outcome.rows[7], kRefusal[0]);
}

TEST_P(LineEditorBothWays, ErasingWorksBackAcrossARowEnd) {
  Outcome outcome = Answer(GetParam(), std::string(22, 'k') + "\\b\\b\\bZ\r");
  std::vector<std::string> rows = FirstScreenWith(std::string(19, 'k') + "Z");
  EXPECT_EQ(outcome.Screen(), ScreenText(WithMainDirectoryRefused(rows), 10, 25));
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
    ASSERT_EQ(escaped.Screen(), ScreenText(WithMainDirectoryRefused(FirstScreenWith("d")), 10, 25));

    Scenario narrow;
    narrow.machine.video_mode = 1;
    narrow.keys = std::string(size_t(typed), 'b');
    for (int i = 0; i < typed && i < 255; ++i) narrow.keys += "\\b";
    narrow.keys += "\r";
    Outcome erased = RunScenario(GetParam(), narrow);
    ASSERT_EQ(erased.fault, "");
    std::vector<std::string> rows = FirstScreenOn40Columns();
    for (const std::string& line : {kPrompt, kNoAnswer1})
      for (const std::string& row : Wrapped(line, 40)) rows.push_back(row);
    rows.push_back(kNoAnswer2);
    ASSERT_EQ(erased.Screen(), ScreenText(rows, 15, 1));
  }
}

// Key presses of the notation, then `extra`, then those of `after`: for keys the notation has
// no name for.
std::vector<sim::KeyPress> Presses(const std::string& before, const sim::KeyPress& extra,
                                   const std::string& after) {
  std::vector<sim::KeyPress> keys, tail;
  std::string error;
  if (!sim::ParseKeys(before, &keys, &error) || !sim::ParseKeys(after, &tail, &error))
    throw std::invalid_argument(error);
  keys.push_back(extra);
  keys.insert(keys.end(), tail.begin(), tail.end());
  return keys;
}

Outcome AnswerWith(Way way, const std::vector<sim::KeyPress>& keys) {
  Scenario scenario;
  scenario.prepare = [keys](sim::Machine& machine) { machine.Type(keys); };
  return RunScenario(way, scenario);
}

// The keys of the enhanced keyboard's separate cursor block deliver E0h as their character
// code with their scan code: grey Left erases like Backspace, any other grey key adds the
// byte 0.
TEST_P(LineEditorBothWays, GreyKeysWithE0hCountAsKeysWithoutCharacterCode) {
  struct Case {
    const char* name;
    std::vector<sim::KeyPress> keys;
    std::string typed;  // what stands after the prompt
    std::string drive_answer;
  };
  const sim::KeyPress grey_left{0x4B, 0x4BE0, 0};
  const sim::KeyPress grey_home{0x47, 0x47E0, 0};
  for (const Case& c : {Case{"grey Left", Presses("ab", grey_left, "C\r"), "aC", "a:"},
                        Case{"grey Home", Presses("", grey_home, "C\r"), std::string("\0C", 2),
                             std::string("\0:", 2)}}) {
    SCOPED_TRACE(c.name);
    Outcome outcome = AnswerWith(GetParam(), c.keys);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.rows[6], FirstScreenWith(c.typed).back());
    EXPECT_EQ(outcome.drive_answer, c.drive_answer);
  }
}

// The installer's break is Ctrl+Break with neither Shift nor Alt: the lock keys' bits of the
// shift flags do not count, so with NumLock, CapsLock or ScrollLock on it still ends the run.
// With Shift or Alt held as well it goes on to the BIOS, which leaves an empty key word that
// the line editor takes as a key without a character code.
TEST_P(LineEditorBothWays, CtrlBreakCountsWhateverTheLockKeys) {
  constexpr uint8_t kScrollLock = 0x10, kNumLock = 0x20, kCapsLock = 0x40;
  struct Case {
    uint8_t shift_flags;
    bool ends_the_run;
  };
  for (const Case& c : {Case{sim::kCtrl | kScrollLock, true}, Case{sim::kCtrl | kNumLock, true},
                        Case{sim::kCtrl | kCapsLock, true},
                        Case{sim::kCtrl | kScrollLock | kNumLock | kCapsLock, true},
                        Case{sim::kCtrl | sim::kLeftShift | kNumLock, false},
                        Case{sim::kCtrl | sim::kAlt | kCapsLock, false}}) {
    SCOPED_TRACE(testing::Message() << "shift flags " << std::hex << int(c.shift_flags));
    Outcome outcome =
        AnswerWith(GetParam(), Presses("ab", sim::KeyPress{0x46, 0x0000, c.shift_flags}, "cd\r"));
    EXPECT_EQ(outcome.fault, "");
    if (c.ends_the_run) {
      EXPECT_EQ(outcome.Screen(), ScreenText(FirstScreenWith("ab"), 7, 62));
      EXPECT_EQ(outcome.drive_answer, "");
    } else {
      EXPECT_EQ(outcome.rows[6], FirstScreenWith(std::string("ab\0cd", 5)).back());
      EXPECT_EQ(outcome.drive_answer, "a:");
    }
  }
}

// On a screen of two rows the typed text scrolls the prompt away: once it has been erased
// back to the top-left corner, the bytes that scrolled off are still held, but Backspace and
// Esc find nothing left to erase there and keep them.
TEST_P(LineEditorBothWays, ErasingStopsAtTheTopLeftCorner) {
  Scenario scenario;
  scenario.machine.rows = 2;
  scenario.keys = std::string(21, 'a') + std::string(80, 'b') + "c";
  for (int i = 0; i < 82; ++i) scenario.keys += "\\b";
  scenario.keys += "\\e\r";
  Outcome outcome = RunScenario(GetParam(), scenario);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.Screen(),
            ScreenText({"", ExpectedReport(kPathNotFoundNumber, kAtMakeMainDir)}, 2, 25, 2));
  EXPECT_EQ(outcome.drive_answer, "a:");
}

INSTANTIATE_TEST_SUITE_P(BothWays, DrivePaths, kBothWays, WayName);
INSTANTIATE_TEST_SUITE_P(BothWays, LineEditorBothWays, kBothWays, WayName);

}  // namespace
}  // namespace tovim_test
