// Our DOS tools on this program's DOS and in the simulated PC, compared (tool_comparison.cpp),
// and the same on that DOS's 8086 where it has one, where a tool that needs a later processor
// goes wrong.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "dos_implementations.h"
#include "tool_comparison.h"

namespace {

using e2e::DosImplementation;
using e2e::ToolRun;
using ToolOnDos = std::tuple<DosImplementation, ToolRun>;

std::string ToolOnDosName(const testing::TestParamInfo<ToolOnDos>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class ToolOnEachDos : public testing::TestWithParam<ToolOnDos> {};

TEST_P(ToolOnEachDos, LeavesTheSameAsInTheSimulatedPc) {
  e2e::CompareOn(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolOnEachDos,
                         testing::Combine(testing::ValuesIn(e2e::DosImplementations()),
                                          testing::ValuesIn(e2e::ToolRuns())),
                         ToolOnDosName);
INSTANTIATE_TEST_SUITE_P(ToolsOn8086, ToolOnEachDos,
                         testing::Combine(testing::ValuesIn(e2e::DosImplementationsOn8086()),
                                          testing::ValuesIn(e2e::ToolRunsThrough(false))),
                         ToolOnDosName);
// HANDHOST.COM links in the installer's resident loader.
INSTANTIATE_TEST_SUITE_P(ThroughTheInstallersLoaderOn8086, ToolOnEachDos,
                         testing::Combine(testing::ValuesIn(e2e::DosImplementationsOn8086()),
                                          testing::ValuesIn(e2e::ToolRunsThrough(true))),
                         ToolOnDosName);

}  // namespace
