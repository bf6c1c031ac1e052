// Our DOS tools on DOSBox-X and in the simulated PC, compared (tool_comparison.cpp).
#include <gtest/gtest.h>

#include "tool_comparison.h"

namespace {

using e2e::ToolRun;

class ToolOnBoth : public testing::TestWithParam<ToolRun> {};

TEST_P(ToolOnBoth, LeavesTheSameOnDosboxXAsInTheSimulatedPc) {
  e2e::CompareOn(e2e::DosboxX(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolOnBoth, testing::ValuesIn(e2e::ToolRuns()), e2e::ToolRunName);

// The same runs on DOSBox-X's 8086, where a tool that needs a later processor goes wrong.
class ToolOnDosboxX8086 : public testing::TestWithParam<ToolRun> {};

TEST_P(ToolOnDosboxX8086, LeavesTheSameAsInTheSimulatedPc) {
  e2e::CompareOn(e2e::DosboxX8086(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolOnDosboxX8086, testing::ValuesIn(e2e::ToolRunsThrough(false)),
                         e2e::ToolRunName);
// HANDHOST.COM links in the installer's resident loader.
INSTANTIATE_TEST_SUITE_P(ThroughTheInstallersLoader, ToolOnDosboxX8086,
                         testing::ValuesIn(e2e::ToolRunsThrough(true)), e2e::ToolRunName);

}  // namespace
