// The error stop's report, and the DOS-call rule that turns what DOS says into its numbers:
// the extended code on DOS 3.0 and later, the call's own code before, and a critical error
// over both.
#include "installer/error_stop.h"

#include <gtest/gtest.h>

#include "fsprep/current_directory.h"
#include "installer/run_end.h"
#include "installer/text.h"
#include "tests/support/expected_reports.h"
#include "tests/support/scenario.h"

namespace tovim_test {
namespace {

// The first screen, then the report of a failure of the current-directory request: the empty
// row after the introduction, then the report on the row below.
std::string ReportAfterFirstScreen(const std::string& report) {
  std::vector<std::string> rows = FirstScreenWith("");
  rows.pop_back();
  rows.push_back("");
  rows.push_back(report);
  return ScreenText(rows, 8, int(report.size()) + 1);
}

struct DosCase {
  uint8_t dos_major;
  sim::DosFault::Kind kind;
  uint8_t code;
  int Number() const {
    return kind == sim::DosFault::kDosError ? ExpectedNumberForDosError(code, dos_major)
                                            : ExpectedNumberForCriticalError(code);
  }
};

class DosCallRule : public testing::TestWithParam<std::tuple<DosCase, Way>> {};

std::string CaseName(const testing::TestParamInfo<std::tuple<DosCase, Way>>& info) {
  const DosCase& c = std::get<0>(info.param);
  return std::string(c.kind == sim::DosFault::kDosError ? "Code" : "Critical") +
         std::to_string(c.code) + "OnDos" + std::to_string(c.dos_major) +
         (std::get<1>(info.param) == Way::kNative ? "Native" : "Emulated");
}

TEST_P(DosCallRule, GivesTheNumberOfTheTables) {
  const DosCase& c = std::get<0>(GetParam());
  Scenario scenario;
  scenario.machine.dos_major = c.dos_major;
  scenario.faults = {sim::DosFault{c.kind, c.code, 0x47}};
  Outcome outcome = RunScenario(std::get<1>(GetParam()), scenario);
  EXPECT_EQ(outcome.fault, "");
  std::string report = ExpectedReport(c.Number(), kAtCurrentDirectory);
  EXPECT_EQ(outcome.Screen(), ReportAfterFirstScreen(report));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
  bool asked_extended = false;
  for (const sim::DosCallRecord& call : outcome.dos_calls) asked_extended |= call.function == 0x59;
  EXPECT_EQ(asked_extended, c.dos_major >= 3 && c.kind == sim::DosFault::kDosError);
  if (c.kind == sim::DosFault::kCriticalError) {
    // The handler's answer shows in the call itself: told to ignore the error, DOS carries the
    // call out and reports success; Retry or Fail would have it report failure.
    const sim::DosCallRecord* directory_call = nullptr;
    for (const sim::DosCallRecord& call : outcome.dos_calls)
      if (call.function == 0x47) directory_call = &call;
    ASSERT_NE(directory_call, nullptr);
    EXPECT_TRUE(directory_call->returned);
    EXPECT_FALSE(directory_call->out.carry());
  }
}

const auto kBothWays = testing::Values(Way::kNative, Way::kEmulated);
constexpr auto kDos = sim::DosFault::kDosError;
constexpr auto kCritical = sim::DosFault::kCriticalError;

// `kind` with each code from `first` to `last` on a DOS of `dos_major`.
std::vector<DosCase> EveryCode(uint8_t dos_major, sim::DosFault::Kind kind, uint8_t first,
                               uint8_t last) {
  std::vector<DosCase> cases;
  for (int code = first; code <= last; ++code) cases.push_back({dos_major, kind, uint8_t(code)});
  return cases;
}

// Every extended code of the table and a few past it, on DOS 5.0; the first DOS to give
// extended codes, and a code far past the table.
INSTANTIATE_TEST_SUITE_P(ExtendedCodes, DosCallRule,
                         testing::Combine(testing::ValuesIn(EveryCode(5, kDos, 0, 36)), kBothWays),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(ExtendedCodesAtTheEdges, DosCallRule,
                         testing::Combine(testing::Values(DosCase{3, kDos, 2}, DosCase{3, kDos, 33},
                                                          DosCase{3, kDos, 34},
                                                          DosCase{6, kDos, 83}),
                                          kBothWays),
                         CaseName);

// Before DOS 3.0 the call's own code: the table up to 18, and 70 from 19 on.
INSTANTIATE_TEST_SUITE_P(Dos2Codes, DosCallRule,
                         testing::Combine(testing::ValuesIn(EveryCode(2, kDos, 0, 22)), kBothWays),
                         CaseName);

// Every critical-error code, whichever DOS: the handler notes it and tells DOS to ignore it,
// so the call reports success and the noted code decides.
INSTANTIATE_TEST_SUITE_P(CriticalCodes, DosCallRule,
                         testing::Combine(testing::ValuesIn(EveryCode(5, kCritical, 0, 15)),
                                          kBothWays),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(CriticalCodesOnEarlierDos, DosCallRule,
                         testing::Combine(testing::Values(DosCase{3, kCritical, 2},
                                                          DosCase{2, kCritical, 2}),
                                          kBothWays),
                         CaseName);

TEST(ErrorStop, LocationZeroEndsTheReportAfterTheNumber) {
  Outcome outcome = RunPiece([] { ErrorStop(241, 0); });
  EXPECT_EQ(outcome.Screen(),
            ScreenText({"", ExpectedReport(241, 0)}, 2, int(ExpectedReport(241, 0).size()) + 1));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
}

TEST(ErrorStop, NumberTextHasASignPositionAndNoLeadingZeros) {
  struct Case {
    int32_t value;
    const char* text;
  };
  for (Case c : {Case{0, " 0"}, Case{7, " 7"}, Case{808, " 808"}, Case{-5, "-5"},
                 Case{2147483647, " 2147483647"}, Case{-2147483647 - 1, "-2147483648"}}) {
    char out[12];
    uint8_t length = NumberText(c.value, out);
    EXPECT_EQ(std::string(out, length), c.text);
  }
}

// The DOS-call rule clears the critical-error record before the call: a code left over from
// an earlier, unchecked call does not make a call that succeeded fail.
TEST(DosCallRule, ClearsTheRecordBeforeTheCall) {
  Outcome outcome = RunPiece([] {
    CriticalErrorRecord = 2;
    CurrentDirectory();
    ErrorStop(1, 0);
  });
  EXPECT_EQ(outcome.rows[1], ExpectedReport(1, 0));
}

}  // namespace
}  // namespace tovim_test
