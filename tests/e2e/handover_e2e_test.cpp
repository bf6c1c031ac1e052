// A run of the installer's hand-over, on both DOS implementations: HANDHOST.COM, which carries the
// installer's own resident loader, runs TOVINST.COM under that loader, and the installer must hand
// the door's start to it instead of installing a loader of its own. The door's DOOR.LOG shows the
// memory and the INT 2Fh vector it found.
//
// The build passes the paths as the macros TOVINST_COM_PATH, PKUNZIP_COM_PATH,
// HANDHOST_COM_PATH and TOVIFILZ_ZIP_PATH, and those of the two DOS implementations
// (dos_implementations.cpp).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artefact_paths.h"
#include "dos_implementations.h"
#include "startup/loader_layout.h"
#include "tests/support/door_log.h"
#include "tests/support/system_texts.h"
#include "tests/support/whole_file.h"

namespace {

std::string ScreenDump(const e2e::DosRunResult& run) {
  std::string dump = "screen:\n";
  for (const std::string& row : run.screen)
    if (!row.empty()) dump += "  |" + row + "\n";
  return dump;
}

// Started from C:\INSTALL, which holds the installer and the sample package, with our
// PKUNZIP.COM on the PATH and the DOS's own interpreter as COMSPEC, answer C: the door is
// unpacked into C:\TOVIM, the directory the installer leaves current, where the interpreter
// finds it. HANDHOST.COM's loader keeps its block of 31h paragraphs while the installer and
// then the door run; while the door runs no other such block exists (a loader of the
// installer's own would be one), and INT 2Fh leads into HANDHOST's loader. The loader's
// program ends with 0, the door's line below the installer's last. Once it has ended, the
// INT 2Fh vector is as before.
class HandOver : public testing::TestWithParam<e2e::DosImplementation> {};

TEST_P(HandOver, TheDoorRunsUnderTheLoaderThatWasInMemoryBeforeTheInstaller) {
  e2e::DosRun run;
  run.program_path = HANDHOST_COM_PATH;
  run.args = "C:\\INSTALL\\TOVINST.COM";
  run.keys = "C\r";
  run.start_directory = "INSTALL";
  run.path = "C:\\TOOLS;Z:\\";
  run.files = {{"INSTALL\\TOVINST.COM", tovim_test::HostFileBytes(TOVINST_COM_PATH)},
               {"INSTALL\\TOVIFILZ.ZIP", tovim_test::HostFileBytes(TOVIFILZ_ZIP_PATH)},
               {"TOOLS\\PKUNZIP.COM", tovim_test::HostFileBytes(PKUNZIP_COM_PATH)}};
  e2e::DosRunResult result = e2e::RunOn(GetParam(), run);
  ASSERT_TRUE(result.ok) << result.problem << "\nThe emulator printed:\n" << result.log;
  EXPECT_FALSE(result.record.exec_failed);
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(int(result.record.termination_type), 0);
  // The door's line comes right below the installer's start message, where it left the cursor.
  std::vector<std::string> screen(25);
  screen[0] = tovim_test::kModifyingSettings;
  screen[1] = tovim_test::kStartingDoor;
  screen[2] = "Tovimbra door started: tovimbra.cnf";
  EXPECT_EQ(result.screen, screen) << ScreenDump(result);
  EXPECT_EQ(result.cursor_row, 4);
  EXPECT_EQ(result.cursor_col, 1);

  ASSERT_EQ(result.files.count("TOVIM\\DOOR.LOG"), 1u) << "the door did not run\n"
                                                       << ScreenDump(result);
  e2e::DoorLog log;
  std::string error;
  ASSERT_TRUE(e2e::ParseDoorLog(result.files["TOVIM\\DOOR.LOG"], &log, &error)) << error;
  EXPECT_EQ(log.tail, " tovimbra.cnf");
  EXPECT_EQ(log.drive, 'C');
  EXPECT_EQ(log.directory, "TOVIM");
  EXPECT_EQ(e2e::ChainProblem(log), "");
  std::vector<uint16_t> loader_programs;
  for (const e2e::MemoryBlock& block : log.blocks)
    if (block.owner == block.segment + 1 && block.size == LOADER_KEPT_PARAGRAPHS)
      loader_programs.push_back(block.owner);
  ASSERT_EQ(loader_programs.size(), 1u) << "one loader's block, HANDHOST's, and no other";
  EXPECT_EQ(log.int2f_offset, 0);
  EXPECT_EQ(log.int2f_segment, loader_programs[0] + LOADER_PSP_PARAGRAPHS);
  EXPECT_TRUE(result.record.int2f_after == result.record.int2f_before)
      << "the loader's vector outlived it";
  EXPECT_EQ(e2e::ChainLeftProblem(result.record), "");
}

INSTANTIATE_TEST_SUITE_P(OnEachDos, HandOver, testing::ValuesIn(e2e::DosImplementations()),
                         [](const testing::TestParamInfo<e2e::DosImplementation>& info) {
                           return info.param.name;
                         });

}  // namespace
