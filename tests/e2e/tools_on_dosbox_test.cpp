// Our DOS tools on DOSBox 0.74 and in the simulated PC, compared (tool_comparison.cpp).
#include <gtest/gtest.h>

#include "tool_comparison.h"

namespace {

using e2e::ToolRun;

class ToolOnBoth : public testing::TestWithParam<ToolRun> {};

TEST_P(ToolOnBoth, LeavesTheSameOnDosboxAsInTheSimulatedPc) {
  e2e::CompareOn(e2e::Dosbox(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolOnBoth, testing::ValuesIn(e2e::ToolRuns()), e2e::ToolRunName);

}  // namespace
