// The differential table of cases.cpp, compiled natively into this test, and as CASES.COM (the
// same source through the 8086 build) in the simulated PC on its 8086, in DOSBox, in DOSBox-X
// and in DOSBox-X on its 8086. The native run is the reference: every DOS run must write its
// bytes exactly.
//
// The build passes CASES_COM_PATH; the other paths come from artefact_paths.h.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <sstream>
#include <string>

#include "artefact_paths.h"
#include "dos_implementations.h"
#include "host_files.h"
#include "tests/differential/cases.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace {

std::string native_table;

void Collect(const char* bytes, uint16_t count) { native_table.append(bytes, count); }

const std::string& NativeTable() {
  if (native_table.empty()) WriteCases(Collect);
  return native_table;
}

// Where two tables part: the first line that differs, with its number, or "" when they agree.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream want(expected), got(actual);
  std::string want_line, got_line;
  for (int number = 1;; ++number) {
    bool more_wanted = bool(std::getline(want, want_line));
    bool more_got = bool(std::getline(got, got_line));
    if (!more_wanted && !more_got) return expected == actual ? "" : "the same lines, other bytes";
    if (!more_wanted || !more_got || want_line != got_line)
      return "line " + std::to_string(number) +
             ":\n  native: " + (more_wanted ? want_line : "(none)") +
             "\n  DOS:    " + (more_got ? got_line : "(none)");
  }
}

TEST(DifferentialTable, TheNativeTableRunsToItsEnd) {
  const std::string& table = NativeTable();
  ASSERT_GE(table.size(), 7u);
  EXPECT_EQ(table.substr(table.size() - 7), "\r\nend\r\n");
  EXPECT_NE(table.find("NumberText 6[ 65535]\r\n"), std::string::npos);
}

TEST(DifferentialTable, TheSimulatedPcWritesTheNativeBytes) {
  tovim_test::TempFolder drive;
  ASSERT_TRUE(e2e::CopyFile(CASES_COM_PATH, drive / "CASES.COM"));
  // The program's folder is drive C: and its current directory.
  std::string command = std::string(TOVSIM_PATH) + " --cpu " + tovim_test::kEmulatedCpuOption +
                        " " + (drive / "CASES.COM");
  FILE* run = popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string printed;
  for (int c; (c = fgetc(run)) != EOF;) printed.push_back(char(c));
  int status = pclose(run);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
  ASSERT_TRUE(drive.Has("OUT.TXT")) << printed;
  EXPECT_EQ(FirstDifference(NativeTable(), tovim_test::HostFileText(drive / "OUT.TXT")), "");
}

class DifferentialTableOn : public testing::TestWithParam<e2e::DosImplementation> {};

TEST_P(DifferentialTableOn, WritesTheNativeBytes) {
  e2e::DosRun run;
  run.program_path = CASES_COM_PATH;
  e2e::DosRunResult result = e2e::RunOn(GetParam(), run);
  ASSERT_TRUE(result.ok) << result.problem << "\n" << result.log;
  auto out = result.files.find("OUT.TXT");
  ASSERT_NE(out, result.files.end());
  EXPECT_EQ(FirstDifference(NativeTable(), std::string(out->second.begin(), out->second.end())),
            "");
}

// This program's DOS, and that DOS on its 8086 where it has one.
std::vector<e2e::DosImplementation> EveryDos() {
  std::vector<e2e::DosImplementation> all = e2e::DosImplementations();
  for (const e2e::DosImplementation& dos : e2e::DosImplementationsOn8086()) all.push_back(dos);
  return all;
}

std::string DosName(const testing::TestParamInfo<e2e::DosImplementation>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryDos, DifferentialTableOn, testing::ValuesIn(EveryDos()), DosName);

}  // namespace
