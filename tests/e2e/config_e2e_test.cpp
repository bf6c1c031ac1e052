// DOSBox runs of a whole installation up to the configuration edits: TOVINST.COM in
// C:\INSTALL beside a package archive, our PKUNZIP.COM on the PATH, and an empty host folder
// as the drive to install on. After the run the test reads the three rewritten files from that
// folder and compares them byte for byte with the bytes the text line format gives, written
// out here by hand, and checks that the rewrite left no file of its own behind.
//
// The build passes the paths as the macros TOVIM_E2E_DOSBOX, KEYS_COM_PATH,
// RUNDUMP_COM_PATH, TOVINST_COM_PATH, PKUNZIP_COM_PATH, DOOR_COM_PATH,
// TOVIFILZ_ZIP_PATH and TOVIM_PACKAGE_DIR.

#include <ctype.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "dosbox_runner.h"
#include "sample_package.h"
#include "sim/dos/drive.h"
#include "tests/support/expected_reports.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"
#include "tools/zip_writer.h"

namespace {

using e2e::CrLfLines;
using e2e::DosRun;
using e2e::DosRunResult;
using e2e::SampleDoorConfigurationAfterRun;
using e2e::SampleSettingsAfterRun;
using e2e::ZipEntry;
using tovim_test::TempFolder;

const e2e::HostPaths kHost = {TOVIM_E2E_DOSBOX, KEYS_COM_PATH, RUNDUMP_COM_PATH};

#define ASSERT_RAN(run) ASSERT_TRUE((run).ok) << (run).problem << "\nDOSBox printed:\n" << (run).log

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// One line of a fixture file: its bytes as the package ships them, line end included, and
// the bytes the rewrite must give for it. A line that the rewrite drops (after a Ctrl-Z)
// has empty `written` bytes.
struct FixtureLine {
  std::string shipped;
  std::string written;
};

// A line that ends in CR LF and is not replaced: written back as it was.
FixtureLine Kept(const std::string& line) { return {line + "\r\n", line + "\r\n"}; }

std::string Shipped(const std::vector<FixtureLine>& lines) {
  std::string bytes;
  for (const FixtureLine& line : lines) bytes += line.shipped;
  return bytes;
}

std::string Written(const std::vector<FixtureLine>& lines) {
  std::string bytes;
  for (const FixtureLine& line : lines) bytes += line.written;
  return bytes;
}

// `length` bytes of the digits 0 to 9 over and over, so that a lost or repeated piece of a
// long line shows.
std::string DigitRun(size_t length) {
  std::string run;
  for (size_t i = 0; i < length; ++i) run += char('0' + i % 10);
  return run;
}

// `text` made `length` bytes long with dots.
std::string Padded(const std::string& text, size_t length) {
  return text + std::string(length - text.size(), '.');
}

// Passes when the bytes are equal; otherwise names the first offset that differs and shows
// the bytes around it on both sides.
testing::AssertionResult SameBytes(const std::string& name, const std::string& expected,
                                   const std::string& actual) {
  if (expected == actual) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  auto around = [at](const std::string& bytes) {
    std::string shown;
    size_t from = at < 16 ? 0 : at - 16;
    for (size_t i = from; i < bytes.size() && i < at + 16; ++i) {
      char hex[4];
      snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[i]));
      shown += std::string(i == at ? "[" : " ") + hex + (i == at ? "]" : "");
    }
    return shown;
  };
  return testing::AssertionFailure()
         << name << ": " << actual.size() << " bytes where " << expected.size()
         << " were expected; first difference at offset " << at
         << "\n  expected:" << around(expected) << "\n  actual:  " << around(actual);
}

// An archive entry of `data` stored as it is.
ZipEntry Stored(const std::string& name, const std::string& data) {
  ZipEntry entry;
  entry.name = name;
  entry.data = data;
  return entry;
}

// The drive to install on, as DOSBox left it: every entry below the folder, in capitals.
std::vector<std::string> DriveTree(const TempFolder& drive) {
  std::vector<std::string> entries;
  for (const std::string& entry : drive.Tree()) entries.push_back(sim::UpperCase(entry));
  return entries;
}

// The host file below the drive folder whose path in capitals is `dos_path` ("TOVIM/A.CNF"),
// whatever case DOSBox gave its name on the host.
std::string DriveFile(const TempFolder& drive, const std::string& dos_path) {
  for (const std::string& entry : drive.Tree())
    if (sim::UpperCase(entry) == dos_path) return Text(drive.Read(entry));
  return "<no such file>";
}

// An installation of `package` into the empty folder `drive`, mounted as D:, answered with
// `answer` and Enter.
DosRunResult Install(const std::vector<uint8_t>& package, const TempFolder& drive,
                     const std::string& answer) {
  DosRun run;
  run.program_path = TOVINST_COM_PATH;
  run.start_directory = "INSTALL";
  run.path = "C:\\TOOLS;Z:\\";
  run.files = {{"INSTALL\\TOVIFILZ.ZIP", package},
               {"TOOLS\\PKUNZIP.COM", tovim_test::HostFileBytes(PKUNZIP_COM_PATH)}};
  run.mounts = {{'D', drive.path()}};
  run.keys = answer + "\r";
  run.time_limit_seconds = 60;
  DosRunResult result = e2e::RunInDosbox(kHost, run);
  printf("[   info   ] DOSBox ran for %.2f s\n", result.seconds);
  return result;
}

// The run went through all three edits and on to the door's start, and ended normally: the
// last edit's message and the start message on the screen, then `later` (what the door's start
// left on the rows below), the cursor where the last of them leaves it, exit code 0.
void ExpectEndedAfterTheEdits(const DosRunResult& result, const std::vector<std::string>& later,
                              int cursor_row, int cursor_col) {
  std::vector<std::string> rows = {tovim_test::kModifyingSettings, tovim_test::kStartingDoor};
  rows.insert(rows.end(), later.begin(), later.end());
  rows.resize(result.screen.size());
  EXPECT_EQ(result.screen, rows);
  EXPECT_EQ(result.cursor_row, cursor_row);
  EXPECT_EQ(result.cursor_col, cursor_col);
  EXPECT_FALSE(result.record.exec_failed) << "exec error " << result.record.exec_error;
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(int(result.record.termination_type), 0) << "0 is a normal end";
}

// The directories that the directory step makes on the drive, as DriveTree lists them.
const std::vector<std::string> kTreeDirectories = {"TOVIM",       "TOVIM/0TEMP", "TOVIM/1TEMP",
                                                   "TOVIM/2TEMP", "TOVIM/3TEMP", "TOVIM/4TEMP",
                                                   "TOVIM/HOLD"};

// ---- a package of awkward files, answer D ------------------------------------------------

// The companion file: two lines, a lone CR and an LF inside the second, and a Ctrl-Z with a
// line after it. None of it survives.
const std::string kAwkwardCompanion =
    "C:\\TOVIM\\HOLD\rOLD\nHOLD\r\n\x1A"
    "C:\\ELSEWHERE\r\n";

// The door configuration file. Line 1 ends in a lone CR and is replaced; line 2 holds two
// LF-only line ends, which end no line; line 3 is 300 bytes; the LF after its CR LF is the
// first byte of line 4, which ends in a lone CR directly followed by the CR LF of an empty
// line 5; line 6 keeps its blanks and tab; line 7 is cut by a Ctrl-Z, and the lines after the
// Ctrl-Z are never read.
const std::vector<FixtureLine> kAwkwardConfiguration = {
    {"C:\\TOVIM\r", "D:\\tovim\r\n"},
    Kept("C:\\TOVIM\\TOVIMBRA.CFG\nC:\\BBS\\DOOR.SYS\n"),
    Kept(DigitRun(300)),
    {"\nCOM1\r", "\nCOM1\r\n"},
    Kept(""),
    Kept("  38400\t "),
    {"Sysop\x1A"
     "AFTER\r\nC:\\TOVIM\r\n",
     "Sysop\r\n"},
};

// The settings file, 44 lines: lines 12, 19 and 29 are replaced, and no line 45 is made,
// although a line follows the Ctrl-Z after line 44. Line 3's CR is byte 128 and its LF byte
// 129, so the line end spans the first two 128-byte blocks. Lone CRs end lines 2, 19 and 40,
// an LF-only line end stays inside line 17, and line 25 holds NUL and bytes from 80h up.
const std::vector<FixtureLine> kAwkwardSettings = {
    Kept("Tovimbra BBS"),                               // 1, bytes 1 to 14
    {"Sysop\r", "Sysop\r\n"},                           // 2, bytes 15 to 20
    Kept(Padded("A line whose CR ends block 1", 107)),  // 3, its CR at byte 128
    Kept("60"),
    Kept("YES"),
    Kept("NO"),
    Kept("25"),
    Kept("80"),
    Kept("COLOR"),
    Kept("3"),  // 10
    Kept("E:"),
    {"C:\r\n", "D:\r\n"},  // 12
    Kept("F:"),
    Kept("G:"),
    Kept("100"),
    Kept("512"),
    Kept("NO\nYES"),  // 17
    Kept("YES"),
    {"C:\\TOVIM\r", "D:\\tovim\r\n"},  // 19
    Kept("C:\\TOVIM\\TEXT"),           // 20
    Kept("C:\\TOVIM\\MENUS"),
    Kept(""),
    Kept("E:\\"),
    Kept("\tF:\\  "),
    Kept(std::string("\x00\x80\xE9\xFF", 4)),  // 25
    Kept("FILES.BBS"),
    Kept("DESCRIPT.ION"),
    Kept("NO"),
    {"C:\\OLD\\PLACE\r\n", "D:\r\n"},  // 29
    Kept("C:\\TOVIM\\UPLOADS"),        // 30
    Kept("2048"),
    Kept("YES"),
    Kept("YES"),
    Kept("NO"),
    Kept("15"),
    Kept("3"),
    Kept("ANSI"),
    Kept("YES"),
    Kept("NO"),
    {"10\r", "10\r\n"},  // 40
    Kept("1000"),
    Kept("NO"),
    Kept("YES"),
    {"TOVIMBRA.LOG\r\n\x1A"
     "C:\\TOVIM\\TEMP\r\nEND\r\n",
     "TOVIMBRA.LOG\r\n"},  // 44
};

TEST(ConfigurationEditsInDosbox, RewriteAwkwardFilesByteForByteAndLeaveNoOtherFile) {
  const std::string settings = Shipped(kAwkwardSettings);
  ASSERT_EQ(settings.substr(127, 2), "\r\n") << "the fixture's line end must span the blocks";

  std::vector<uint8_t> package = e2e::ZipArchive({
      Stored("QUORVEL.CNF", kAwkwardCompanion),
      Stored("TOVIMBRA.CNF", Shipped(kAwkwardConfiguration)),
      Stored("TOVIMBRA.CFG", settings),
  });
  TempFolder drive;
  DosRunResult result = Install(package, drive, "D");
  ASSERT_RAN(result);
  // This package brings no start-up batch file, so the door's start stops at its deletion.
  ExpectEndedAfterTheEdits(result,
                           {"", tovim_test::ExpectedReport(tovim_test::kFileNotFoundNumber,
                                                           tovim_test::kAtBatchDeletion)},
                           4, 26);

  EXPECT_TRUE(
      SameBytes("QUORVEL.CNF", "D:\\tovim\\hold\r\n", DriveFile(drive, "TOVIM/QUORVEL.CNF")));
  EXPECT_TRUE(SameBytes("TOVIMBRA.CNF", Written(kAwkwardConfiguration),
                        DriveFile(drive, "TOVIM/TOVIMBRA.CNF")));
  EXPECT_TRUE(
      SameBytes("TOVIMBRA.CFG", Written(kAwkwardSettings), DriveFile(drive, "TOVIM/TOVIMBRA.CFG")));

  std::vector<std::string> tree = kTreeDirectories;
  tree.insert(tree.end(), {"TOVIM/QUORVEL.CNF", "TOVIM/TOVIMBRA.CFG", "TOVIM/TOVIMBRA.CNF"});
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(DriveTree(drive), tree);
}

// ---- the sample package, answer d --------------------------------------------------------

// The answer's case is kept: every path the edits write begins with the lower-case d:.
TEST(ConfigurationEditsInDosbox, RewriteTheSamplePackageForALowerCaseAnswer) {
  TempFolder drive;
  DosRunResult result = Install(tovim_test::HostFileBytes(TOVIFILZ_ZIP_PATH), drive, "d");
  ASSERT_RAN(result);
  // Started from C:, the interpreter looks for the door on C: and along PATH, not in d:\tovim,
  // and says so in its own words.
  ExpectEndedAfterTheEdits(result, {"Illegal command: tovimbra.exe."}, 4, 1);

  EXPECT_TRUE(
      SameBytes("QUORVEL.CNF", "d:\\tovim\\hold\r\n", DriveFile(drive, "TOVIM/QUORVEL.CNF")));
  EXPECT_TRUE(SameBytes("TOVIMBRA.CNF", SampleDoorConfigurationAfterRun("d"),
                        DriveFile(drive, "TOVIM/TOVIMBRA.CNF")));
  EXPECT_TRUE(SameBytes("TOVIMBRA.CFG", SampleSettingsAfterRun("d"),
                        DriveFile(drive, "TOVIM/TOVIMBRA.CFG")));
  EXPECT_TRUE(SameBytes("TOVIMDGO.BAT", tovim_test::ExpectedBatchFile("d:\\tovim"),
                        DriveFile(drive, "TOVIM/TOVIMDGO.BAT")));

  std::vector<std::string> tree = kTreeDirectories;
  tree.insert(tree.end(), {"TOVIM/QUORVEL.CNF", "TOVIM/TOVIMBRA.CFG", "TOVIM/TOVIMBRA.CNF",
                           "TOVIM/TOVIMBRA.EXE", "TOVIM/TOVIMDGO.BAT"});
  std::sort(tree.begin(), tree.end());
  EXPECT_EQ(DriveTree(drive), tree);
}

// ---- a directory where the companion file goes ------------------------------------------

// A package that unpacks a directory QUORVEL.CNF, as a member QUORVEL.CNF/X.TXT does with an
// extractor that makes directories: the interpreter finds PKUNZIP.BAT, which has our
// PKUNZIP.COM (under another name) unpack the sample package and then puts the directory in
// the file's place. Its deletion would find no file there, so the run stops with 53 at 710,
// before the companion file's screen, and changes nothing: the directory stays with its file
// and no copy of the rewrite is left.
TEST(ConfigurationEditsInDosbox, ADirectoryWhereTheCompanionFileGoesStopsWith53AndStays) {
  TempFolder drive;
  DosRun run;
  run.program_path = TOVINST_COM_PATH;
  run.start_directory = "INSTALL";
  run.path = "C:\\TOOLS;Z:\\";
  std::string batch =
      "@echo off\r\nUNPACK %1 %2\r\ndel %2\\QUORVEL.CNF\r\nmd %2\\QUORVEL.CNF\r\n"
      "echo x>%2\\QUORVEL.CNF\\X.TXT\r\n";
  run.files = {{"INSTALL\\TOVIFILZ.ZIP", tovim_test::HostFileBytes(TOVIFILZ_ZIP_PATH)},
               {"TOOLS\\UNPACK.COM", tovim_test::HostFileBytes(PKUNZIP_COM_PATH)},
               {"TOOLS\\PKUNZIP.BAT", std::vector<uint8_t>(batch.begin(), batch.end())}};
  run.mounts = {{'D', drive.path()}};
  run.keys = "D\r";
  run.time_limit_seconds = 60;
  DosRunResult result = e2e::RunInDosbox(kHost, run);
  ASSERT_RAN(result);
  auto report = std::find_if(
      result.screen.begin(), result.screen.end(),
      [](const std::string& row) { return row.rfind(tovim_test::kErrorWord + " ", 0) == 0; });
  ASSERT_NE(report, result.screen.end());
  const std::string expected =
      tovim_test::ExpectedReport(tovim_test::kFileNotFoundNumber, tovim_test::kAtCompanionCheck);
  EXPECT_EQ(report->substr(0, expected.size()), expected);
  for (const std::string& row : result.screen)
    EXPECT_EQ(row.find(tovim_test::kModifyingWord), std::string::npos) << row;
  std::vector<std::string> tree = DriveTree(drive);
  EXPECT_NE(std::find(tree.begin(), tree.end(), "TOVIM/QUORVEL.CNF/X.TXT"), tree.end());
  for (const std::string& entry : tree) EXPECT_EQ(entry.find("$$$"), std::string::npos) << entry;
  EXPECT_EQ(int(result.record.exit_code), 0);
}

}  // namespace
