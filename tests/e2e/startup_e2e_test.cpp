// Runs of the whole installation on both DOS implementations, DOSBox and DOSBox-X, from the
// answer to the door: the sample package in C:\INSTALL, our PKUNZIP.COM on the PATH, the DOS's
// own interpreter as COMSPEC. The door of the
// sample package records in DOOR.LOG how the installer left the machine while it runs: what it
// was started with, where, the screen it found, the chain of memory blocks and the INT 2Fh
// vector. RUNDUMP.COM, the
// installer's caller, records the vector before and after the run and the blocks that are left.
//
// The artefacts' paths come from the build's artefact_paths.h, those of the two DOS
// implementations from dos_implementations.cpp.

#include <ctype.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "dos_implementations.h"
#include "sample_package.h"
#include "startup/loader_layout.h"
#include "tests/support/door_log.h"
#include "tests/support/system_texts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"
#include "tools/zip_writer.h"

namespace {

using e2e::CrLfLines;
using e2e::DoorLog;
using e2e::DosImplementation;
using e2e::DosRun;
using e2e::DosRunResult;
using e2e::MemoryBlock;
using e2e::RunOn;
using e2e::SampleDoorConfigurationAfterRun;
using e2e::SampleSettingsAfterRun;
using tovim_test::TempFolder;

// The installer keeps its program segment prefix and the loader while the door runs.
constexpr uint16_t kKeptParagraphs = 0x31;
constexpr uint16_t kLoaderSegmentAfterPsp = 0x10;

#define ASSERT_RAN(run) \
  ASSERT_TRUE((run).ok) << (run).problem << "\nThe emulator printed:\n" << (run).log

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The installation as an operator starts it from C:\INSTALL, answered with `answer` and Enter.
DosRun InstallationRun(const std::string& answer) { return e2e::InstallationRun(answer + "\r"); }

// The file at `dos_path` in `files`, or "<no such file>".
std::string FileText(const std::map<std::string, std::vector<uint8_t>>& files,
                     const std::string& dos_path) {
  auto found = files.find(dos_path);
  return found == files.end() ? "<no such file>" : Text(found->second);
}

// Decodes DOOR.LOG at `dos_path` in `files`; a missing or damaged one fails the test.
testing::AssertionResult ReadDoorLog(const std::map<std::string, std::vector<uint8_t>>& files,
                                     const std::string& dos_path, DoorLog* log) {
  auto found = files.find(dos_path);
  if (found == files.end()) return testing::AssertionFailure() << "no " << dos_path;
  std::string error;
  if (!e2e::ParseDoorLog(found->second, log, &error))
    return testing::AssertionFailure() << dos_path << ": " << error;
  return testing::AssertionSuccess();
}

// The blocks of `blocks` that `owner` holds.
std::vector<MemoryBlock> BlocksOf(const std::vector<MemoryBlock>& blocks, uint16_t owner) {
  std::vector<MemoryBlock> owned;
  for (const MemoryBlock& block : blocks)
    if (block.owner == owner) owned.push_back(block);
  return owned;
}

// Passes when the installer whose program segment prefix is `psp` holds exactly two blocks of
// the chain: its own, cut down to the prefix and the loader, and right below it the
// environment DOS gave it, of the size this DOS gives.
testing::AssertionResult HoldsOnlyTheLoaderAndItsEnvironment(const DoorLog& log, uint16_t psp,
                                                             const DosImplementation& dos) {
  std::vector<MemoryBlock> owned = BlocksOf(log.blocks, psp);
  std::ostringstream shown;
  for (const MemoryBlock& block : owned)
    shown << " " << std::hex << block.segment << "h+" << block.size << "h";
  if (owned.size() != 2)
    return testing::AssertionFailure()
           << owned.size() << " blocks owned by the installer:" << shown.str();
  const MemoryBlock& environment = owned[0];
  const MemoryBlock& own = owned[1];
  if (own.segment + 1 != psp || own.size != kKeptParagraphs)
    return testing::AssertionFailure() << "the installer's own block is not 31h paragraphs "
                                          "right below its PSP:"
                                       << shown.str();
  if (environment.segment + environment.size + 1 != own.segment)
    return testing::AssertionFailure() << "the other block is not the environment right "
                                          "below the installer's own:"
                                       << shown.str();
  if (environment.size != dos.environment_paragraphs)
    return testing::AssertionFailure()
           << "the environment is not the " << std::hex << dos.environment_paragraphs
           << "h paragraphs that " << dos.name << " gives:" << shown.str();
  return testing::AssertionSuccess();
}

class WholeInstallation : public testing::TestWithParam<DosImplementation> {};

// ---- the whole run on drive C: ------------------------------------------------------------

// Answer C: the tree is made on the drive the installer was started from, and the run ends in
// the door, started in C:\TOVIM with its configuration file, while all that is left of the
// installer is its prefix, the loader and its environment, with INT 2Fh pointing at the
// loader. Once the door and the loader have ended, the vector is as it was and no block of
// the installer is left.
TEST_P(WholeInstallation, AnswerCEndsInTheDoorWithOnlyTheLoaderLeft) {
  const DosImplementation& dos = GetParam();
  DosRunResult result = RunOn(dos, InstallationRun("C"));
  ASSERT_RAN(result);
  std::vector<std::string> rows = {tovim_test::kModifyingSettings, tovim_test::kStartingDoor,
                                   "Tovimbra door started: tovimbra.cnf"};
  rows.resize(result.screen.size());
  EXPECT_EQ(result.screen, rows);
  EXPECT_EQ(result.cursor_row, 4);
  EXPECT_EQ(result.cursor_col, 1);
  EXPECT_FALSE(result.record.exec_failed) << "exec error " << result.record.exec_error;
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(int(result.record.termination_type), 0) << "0 is a normal end";

  DoorLog log;
  ASSERT_TRUE(ReadDoorLog(result.files, "TOVIM\\DOOR.LOG", &log));
  EXPECT_EQ(log.tail, " tovimbra.cnf");
  EXPECT_EQ(log.drive, 'C');
  EXPECT_EQ(log.directory, "TOVIM");
  EXPECT_EQ(e2e::ChainProblem(log), "");
  EXPECT_EQ(log.int2f_offset, 0);
  // The door found the screen as the installer left it, with the cursor at the start of the
  // row below its last message.
  std::vector<std::string> found = {tovim_test::kModifyingSettings, tovim_test::kStartingDoor};
  found.resize(log.screen_rows.size());
  EXPECT_EQ(log.screen_rows, found);
  EXPECT_EQ(log.cursor_row + 1, 3);
  EXPECT_EQ(log.cursor_column + 1, 1);
  const uint16_t installer_psp = uint16_t(log.int2f_segment - kLoaderSegmentAfterPsp);
  EXPECT_TRUE(HoldsOnlyTheLoaderAndItsEnvironment(log, installer_psp, dos));

  EXPECT_TRUE(result.record.int2f_after == result.record.int2f_before)
      << std::hex << "INT 2Fh was " << result.record.int2f_before.segment << ":"
      << result.record.int2f_before.offset << " and is " << result.record.int2f_after.segment << ":"
      << result.record.int2f_after.offset;
  EXPECT_EQ(e2e::ChainLeftProblem(result.record), "");

  EXPECT_EQ(FileText(result.files, "TOVIM\\QUORVEL.CNF"), "C:\\tovim\\hold\r\n");
  EXPECT_EQ(FileText(result.files, "TOVIM\\TOVIMBRA.CNF"), SampleDoorConfigurationAfterRun("C"));
  EXPECT_EQ(FileText(result.files, "TOVIM\\TOVIMBRA.CFG"), SampleSettingsAfterRun("C"));
  const std::string batch = FileText(result.files, "TOVIM\\TOVIMDGO.BAT");
  EXPECT_EQ(batch, tovim_test::ExpectedBatchFile("C:\\tovim"));
  EXPECT_EQ(batch.size(), 51u);
}

// ---- a door session that hooks INT 2Fh -----------------------------------------------------

// The sample package with CHAIN2F.COM as its door: a door session that leaves a program hooked
// into INT 2Fh after the loader, which counts the calls at offset 104h of its segment and
// keeps the handler it passes them on to at 106h.
std::vector<uint8_t> PackageWithAChainerAsTheDoor() {
  std::vector<e2e::ZipEntry> entries;
  for (std::string text : {"quorvel.cnf", "tovimbra.cfg", "tovimbra.cnf", "tovimdgo.bat"}) {
    e2e::ZipEntry entry;
    for (char c : text) entry.name += char(toupper(c));
    std::vector<uint8_t> bytes = tovim_test::HostFileBytes(TOVIM_PACKAGE_DIR "/" + text);
    entry.data.assign(bytes.begin(), bytes.end());
    entries.push_back(entry);
  }
  e2e::ZipEntry door;
  door.name = "TOVIMBRA.EXE";
  std::vector<uint8_t> bytes = tovim_test::HostFileBytes(CHAIN2F_COM_PATH);
  door.data.assign(bytes.begin(), bytes.end());
  entries.push_back(door);
  return e2e::ZipArchive(entries);
}

uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  return uint16_t(bytes[at] | bytes[at + 1] << 8);
}

// The chainer hooked INT 2Fh after the loader, so the loader stays resident behind it with its
// 31h paragraphs, the only block of the installer's left. A second installation, of the
// sample package from D:\INSTALL onto D:, then installs a loader of its own, whose door runs
// while both loaders are in memory, and ends cleanly. MUXCALL.COM, run last, makes the
// loader's probe once: the chainer counts it, passes it on to the first loader, and that
// loader, answering no probe any more, passes it on to the vector found before the installer.
TEST_P(WholeInstallation, TheLoaderStaysBehindADoorSessionThatHookedInt2fh) {
  const DosImplementation& dos = GetParam();
  DosRun run = InstallationRun("C");
  run.files[0].bytes = PackageWithAChainerAsTheDoor();
  run.files.push_back({"MUXCALL.COM", tovim_test::HostFileBytes(MUXCALL_COM_PATH)});
  TempFolder second;
  second.Write("INSTALL/TOVINST.COM", tovim_test::HostFileBytes(TOVINST_COM_PATH));
  second.Write("INSTALL/TOVIFILZ.ZIP", tovim_test::HostFileBytes(TOVIFILZ_ZIP_PATH));
  run.mounts = {{'D', second.path()}};
  // d and Enter, typed ahead for the second installer.
  run.after = {"D:",          "cd \\INSTALL", "C:\\KEYS.COM 2064 1C0D",
               "TOVINST.COM", "C:",           "C:\\MUXCALL.COM"};
  DosRunResult result = RunOn(dos, run);
  ASSERT_RAN(result);
  EXPECT_FALSE(result.record.exec_failed) << "exec error " << result.record.exec_error;
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(int(result.record.termination_type), 3) << "3: the process stayed resident";
  EXPECT_EQ(result.record.int2f_after.offset, 0x010A) << "CHAIN2F's handler";

  std::vector<uint16_t> loaders;
  for (const MemoryBlock& block : result.record.blocks)
    if (block.owner == block.segment + 1 && block.size == LOADER_KEPT_PARAGRAPHS)
      loaders.push_back(block.owner);
  ASSERT_EQ(loaders.size(), 1u) << "the installer's loader";
  const uint16_t installer_psp = loaders[0];
  EXPECT_EQ(BlocksOf(result.record.blocks, installer_psp).size(), 1u)
      << "the loader gave its environment back";

  DoorLog second_door;
  ASSERT_TRUE(ReadDoorLog(result.drives['D'].files, "TOVIM\\DOOR.LOG", &second_door))
      << "the second installation's door did not run";
  EXPECT_EQ(e2e::ChainProblem(second_door), "");
  const uint16_t second_psp = uint16_t(second_door.int2f_segment - kLoaderSegmentAfterPsp);
  EXPECT_EQ(second_door.int2f_offset, 0);
  EXPECT_NE(second_psp, installer_psp) << "the second installer installed a loader of its own";
  // Its environment got the room the first loader's gave back, lower down.
  std::vector<MemoryBlock> second_blocks = BlocksOf(second_door.blocks, second_psp);
  ASSERT_EQ(second_blocks.size(), 2u) << "the second loader and its environment";
  EXPECT_EQ(second_blocks[1].segment + 1, second_psp);
  EXPECT_EQ(second_blocks[1].size, LOADER_KEPT_PARAGRAPHS);
  EXPECT_EQ(BlocksOf(second_door.blocks, installer_psp).size(), 1u) << "the first loader";

  auto found = result.files.find("MUXCALL.LOG");
  ASSERT_NE(found, result.files.end()) << "MUXCALL.COM did not run";
  const std::vector<uint8_t>& log = found->second;
  ASSERT_EQ(log.size(), 18u);
  EXPECT_TRUE((e2e::Vector{Word(log, 0), Word(log, 2)}) == result.record.int2f_after);
  EXPECT_EQ(Word(log, 6) - Word(log, 4), 1) << "the chainer counted the call";
  EXPECT_EQ(Word(log, 8), LOADER_SIGNATURE_1) << "no loader answered the probe";
  EXPECT_EQ(Word(log, 10), 0) << "the chainer passes calls on to the loader";
  EXPECT_EQ(Word(log, 12), installer_psp + LOADER_PSP_PARAGRAPHS);
  EXPECT_TRUE((e2e::Vector{Word(log, 14), Word(log, 16)}) == result.record.int2f_before)
      << "the loader passes them on to the vector found before the installer";
}

// ---- started from another drive ------------------------------------------------------------

// Answer D from C:\INSTALL: the DOS's interpreter does not find the door from there, but the
// batch file the installer wrote starts it in D:\TOVIM when the operator runs it afterwards,
// in the same session, with nothing of the installer left in memory.
TEST_P(WholeInstallation, TheBatchFileStartsTheDoorInItsOwnPlaceLater) {
  const DosImplementation& dos = GetParam();
  TempFolder drive;
  DosRun run = InstallationRun("D");
  run.mounts = {{'D', drive.path()}};
  run.after = {"call D:\\TOVIM\\TOVIMDGO.BAT"};
  DosRunResult result = RunOn(dos, run);
  ASSERT_RAN(result);
  EXPECT_EQ(result.screen[2], dos.door_not_found);
  EXPECT_EQ(FileText(result.files, "INSTALL\\DOOR.LOG"), "<no such file>");

  DoorLog log;
  ASSERT_TRUE(ReadDoorLog(result.drives['D'].files, "TOVIM\\DOOR.LOG", &log));
  EXPECT_EQ(log.tail, " tovimbra.cnf");
  EXPECT_EQ(log.drive, 'D');
  EXPECT_EQ(log.directory, "TOVIM");
  EXPECT_EQ(e2e::ChainProblem(log), "");
  EXPECT_TRUE((e2e::Vector{log.int2f_offset, log.int2f_segment}) == result.record.int2f_before)
      << "the loader's vector outlived it";
}

std::string DosName(const testing::TestParamInfo<DosImplementation>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(OnEachDos, WholeInstallation, testing::ValuesIn(e2e::DosImplementations()),
                         DosName);
// The whole installation on DOSBox-X's 8086.
INSTANTIATE_TEST_SUITE_P(On8086, WholeInstallation,
                         testing::ValuesIn(e2e::DosImplementationsOn8086()), DosName);

}  // namespace
