// DOSBox runs of our stand-ins for what the installer calls on: PKUNZIP.COM on small
// archives, the door (TOVIMBRA.EXE) and its DOOR.LOG, and the sample package that the build
// zips. Each run goes through RUNDUMP.COM, so the exit code and the screen come back with the
// files the program left on drive C:.
//
// The build passes DOSBox's path as the macro TOVIM_E2E_DOSBOX; the tools' paths come from its
// artefact_paths.h.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "dosbox_runner.h"
#include "sim/dos/drive.h"
#include "tests/support/door_log.h"
#include "tests/support/whole_file.h"
#include "tools/zip_writer.h"

namespace {

using e2e::DosRun;
using e2e::DosRunResult;
using e2e::ZipEntry;

const e2e::HostPaths kHost = {TOVIM_E2E_DOSBOX, KEYS_COM_PATH, RUNDUMP_COM_PATH};

#define ASSERT_RAN(run) ASSERT_TRUE((run).ok) << (run).problem << "\nDOSBox printed:\n" << (run).log

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The screen rows that hold text, top first, for comparing a program's output lines.
std::vector<std::string> RowsStartingWith(const DosRunResult& run, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& row : run.screen)
    if (row.compare(0, prefix.size(), prefix) == 0) found.push_back(row);
  return found;
}

std::string ScreenDump(const DosRunResult& run) {
  std::string dump = "screen:\n";
  for (const std::string& row : run.screen)
    if (!row.empty()) dump += "  |" + row + "\n";
  return dump;
}

// A run of PKUNZIP.COM from C:\ with `args`, with the archive as C:\PKG.ZIP (when given) and
// an empty directory C:\OUT.
DosRunResult RunPkunzip(const std::vector<uint8_t>& archive, const std::string& args) {
  DosRun run;
  run.program_path = PKUNZIP_COM_PATH;
  run.args = args;
  run.directories = {"OUT"};
  if (!archive.empty()) run.files = {{"PKG.ZIP", archive}};
  return e2e::RunInDosbox(kHost, run);
}

// Content that differs at every offset, larger than PKUNZIP.COM's 8 KiB copy buffer, so that
// a chunk written twice, skipped or cut short shows, and larger than 64 KiB, so that its count
// of the bytes left borrows from its upper word.
std::string LargeContent() {
  std::string content;
  for (int i = 0; content.size() < 70000; ++i) content += std::to_string(i) + ",";
  return content;
}

ZipEntry Stored(const std::string& name, const std::string& data) {
  ZipEntry entry;
  entry.name = name;
  entry.data = data;
  return entry;
}

// "Tovimbra keeps its settings here.\r\n" four times, packed by deflate (method 8).
ZipEntry Deflated(const std::string& name) {
  static const char kPacked[] =
      "\x0B\xC9\x2F\xCB\xCC\x4D\x2A\x4A\x54\xC8\x4E\x4D\x2D\x28\x56\xC8\x2C\x29\x56\x28"
      "\x4E\x2D\x29\xC9\xCC\x4B\x2F\x56\xC8\x48\x2D\x4A\xD5\xE3\xE5\x0A\xA1\x97\x12\x00";
  ZipEntry entry;
  entry.name = name;
  entry.data.assign(kPacked, sizeof kPacked - 1);
  entry.method = 8;
  for (int i = 0; i < 4; ++i) entry.unpacked += "Tovimbra keeps its settings here.\r\n";
  return entry;
}

// ---- PKUNZIP.COM --------------------------------------------------------------------------

struct TargetCase {
  const char* target;  // as the command line gives it
  const char* shown;   // the target as the lines about the files show it
  const char* folder;  // where the files land on drive C:, as a prefix of their DOS paths
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.target; }

class PkunzipTarget : public testing::TestWithParam<TargetCase> {};

// Two stored files arrive whole in the target; an entry in a directory is skipped and said to
// be; the lines name each file as written.
TEST_P(PkunzipTarget, UnpacksEveryStoredFileAndSkipsDirectoryEntries) {
  const std::string large = LargeContent();
  const std::vector<uint8_t> archive = e2e::ZipArchive(
      {Stored("BIG.DAT", large), Stored("DOCS/READ.ME", "skipped"), Stored("a.txt", "line\r\n")});
  DosRunResult result = RunPkunzip(archive, std::string("PKG.ZIP ") + GetParam().target);
  ASSERT_RAN(result);
  EXPECT_EQ(int(result.record.exit_code), 0) << ScreenDump(result);
  const std::string folder = GetParam().folder;
  EXPECT_EQ(Text(result.files[folder + "BIG.DAT"]), large);
  EXPECT_EQ(Text(result.files[folder + "A.TXT"]), "line\r\n");
  EXPECT_EQ(result.files.count(folder + "READ.ME") + result.files.count(folder + "DOCS\\READ.ME"),
            0u);
  const std::string shown = GetParam().shown;
  EXPECT_EQ(RowsStartingWith(result, "PKUNZIP:"),
            (std::vector<std::string>{"PKUNZIP: unpacked " + shown + "BIG.DAT",
                                      "PKUNZIP: skipped, it names a directory: DOCS/READ.ME",
                                      "PKUNZIP: unpacked " + shown + "a.txt"}))
      << ScreenDump(result);
}

INSTANTIATE_TEST_SUITE_P(Targets, PkunzipTarget,
                         testing::Values(TargetCase{"C:\\OUT", "C:\\OUT\\", "OUT\\"},
                                         TargetCase{"OUT\\", "OUT\\", "OUT\\"},
                                         TargetCase{"  OUT  ", "OUT\\", "OUT\\"},
                                         // the current directory of drive C:, its root
                                         TargetCase{"C:", "C:", ""}));

struct RefusalCase {
  const char* name;
  std::vector<uint8_t> archive;  // none: C:\PKG.ZIP is not there
  const char* args;
  int exit_code;
  std::vector<std::string> lines;  // every line the run shows that starts with "PKUNZIP:"
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class PkunzipRefusal : public testing::TestWithParam<RefusalCase> {};

// Each refusal names what it refuses, ends with its own exit code, and leaves the files
// before the refused entry in place.
TEST_P(PkunzipRefusal, SaysWhyAndEndsWithItsExitCode) {
  const RefusalCase& c = GetParam();
  DosRunResult result = RunPkunzip(c.archive, c.args);
  ASSERT_RAN(result);
  EXPECT_EQ(int(result.record.exit_code), c.exit_code) << ScreenDump(result);
  EXPECT_EQ(RowsStartingWith(result, "PKUNZIP:"), c.lines) << ScreenDump(result);
}

// The archive with one stored file, FIRST.TXT, and then `entry`.
std::vector<uint8_t> AfterAGoodEntry(const ZipEntry& entry) {
  return e2e::ZipArchive({Stored("FIRST.TXT", "first"), entry});
}

ZipEntry WithFlags(ZipEntry entry, uint16_t flags) {
  entry.flags = flags;
  return entry;
}

// An archive of one stored entry with `patch` applied to its bytes.
std::vector<uint8_t> Patched(void (*patch)(std::vector<uint8_t>*)) {
  std::vector<uint8_t> bytes = e2e::ZipArchive({Stored("A.TXT", "some text")});
  patch(&bytes);
  return bytes;
}

const char kFirst[] = "PKUNZIP: unpacked C:\\OUT\\FIRST.TXT";

INSTANTIATE_TEST_SUITE_P(
    Cases, PkunzipRefusal,
    testing::Values(
        RefusalCase{"Deflated",
                    AfterAGoodEntry(Deflated("PACKED.TXT")),
                    "PKG.ZIP C:\\OUT",
                    4,
                    {kFirst, "PKUNZIP: compressed, only stored entries are unpacked: PACKED.TXT"}},
        RefusalCase{"DataDescriptor",
                    AfterAGoodEntry(WithFlags(Stored("LATE.TXT", "x"), 8)),
                    "PKG.ZIP C:\\OUT",
                    4,
                    {kFirst, "PKUNZIP: sizes in a data descriptor are not supported: LATE.TXT"}},
        RefusalCase{"Encrypted",
                    AfterAGoodEntry(WithFlags(Stored("LOCKED.TXT", "x"), 1)),
                    "PKG.ZIP C:\\OUT",
                    4,
                    {kFirst, "PKUNZIP: encrypted, cannot unpack: LOCKED.TXT"}},
        RefusalCase{"MissingArchive",
                    {},
                    "PKG.ZIP C:\\OUT",
                    1,
                    {"PKUNZIP: cannot open the archive PKG.ZIP"}},
        RefusalCase{"BadSignature",
                    Patched([](std::vector<uint8_t>* b) { (*b)[2] = 5; }),
                    "PKG.ZIP C:\\OUT",
                    3,
                    {"PKUNZIP: damaged entry header in PKG.ZIP"}},
        RefusalCase{"HeaderCutShort",
                    Patched([](std::vector<uint8_t>* b) { b->resize(20); }),
                    "PKG.ZIP C:\\OUT",
                    3,
                    {"PKUNZIP: damaged entry header in PKG.ZIP"}},
        RefusalCase{"DataCutShort",  // the header, the name and 4 of the 9 bytes
                    Patched([](std::vector<uint8_t>* b) { b->resize(30 + 5 + 4); }),
                    "PKG.ZIP C:\\OUT",
                    3,
                    {"PKUNZIP: the archive ends inside A.TXT"}},
        RefusalCase{"StoredWithTwoSizes",
                    Patched([](std::vector<uint8_t>* b) { (*b)[22] = 8; }),
                    "PKG.ZIP C:\\OUT",
                    3,
                    {"PKUNZIP: stored entry with two sizes: A.TXT"}},
        // The sizes alike in their lower 16 bits: 9 bytes packed, 64 KiB and 9 unpacked.
        RefusalCase{"StoredWithSizes64KiBApart",
                    Patched([](std::vector<uint8_t>* b) { (*b)[24] = 1; }),
                    "PKG.ZIP C:\\OUT",
                    3,
                    {"PKUNZIP: stored entry with two sizes: A.TXT"}},
        RefusalCase{"NoSuchTarget",
                    AfterAGoodEntry(Stored("B.TXT", "b")),
                    "PKG.ZIP C:\\NOWHERE",
                    5,
                    {"PKUNZIP: cannot create C:\\NOWHERE\\FIRST.TXT"}},
        RefusalCase{"NoTarget",
                    AfterAGoodEntry(Stored("B.TXT", "b")),
                    "PKG.ZIP",
                    2,
                    {"PKUNZIP: usage: PKUNZIP ARCHIVE TARGET"}}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// ---- the door -----------------------------------------------------------------------------

// The door's record of the screen it found against the screen DOSBox showed when it had ended:
// the door's own line went where the cursor was and ended in a line end, every other row is
// as the door found it, and the mode and cursor shape are those RUNDUMP.COM saw afterwards.
void ExpectTheScreenTheDoorFound(const DosRunResult& result, const e2e::DoorLog& log) {
  EXPECT_EQ(log.video_mode, result.record.video_mode);
  EXPECT_EQ(log.columns, result.record.columns);
  EXPECT_EQ(log.rows, result.record.rows);
  EXPECT_EQ(log.cursor_shape, result.record.cursor_start << 8 | result.record.cursor_end);
  ASSERT_LT(log.cursor_row, result.screen.size());
  const std::string& line_row = result.screen[log.cursor_row];
  EXPECT_EQ(line_row.substr(std::min(line_row.size(), size_t(log.cursor_column))),
            "Tovimbra door started: tovimbra.cnf")
      << "cursor found at row " << int(log.cursor_row) << ", column " << int(log.cursor_column)
      << "\n"
      << ScreenDump(result);
  EXPECT_EQ(result.cursor_row, log.cursor_row + 2) << "the row after the line, counted from 1";
  std::vector<std::string> found = result.screen;
  found[log.cursor_row] = line_row.substr(0, log.cursor_column);
  found[log.cursor_row].erase(found[log.cursor_row].find_last_not_of(' ') + 1);
  EXPECT_EQ(log.screen_rows, found);
  EXPECT_NE(std::find(log.screen_rows.begin(), log.screen_rows.end(), "Screen before the door"),
            log.screen_rows.end());
}

// Started as the installer starts it, from its own directory under its .EXE name, after some
// text on the screen, the door shows its tail, ends with 0 and records the screen it found,
// the tail, where it ran and a whole memory chain in which its own block is the one DOS gave
// it.
TEST(Door, ShowsItsTailAndRecordsTheMachine) {
  DosRun run;
  run.program_path = DOOR_COM_PATH;
  run.program = "TOVIMBRA.EXE";
  run.args = "tovimbra.cnf";
  run.start_directory = "TOVIM";
  run.before = {"@cls", "@echo Screen before the door"};
  DosRunResult result = e2e::RunInDosbox(kHost, run);
  ASSERT_RAN(result);
  EXPECT_EQ(int(result.record.exit_code), 0);
  EXPECT_EQ(RowsStartingWith(result, "Tovimbra door"),
            std::vector<std::string>{"Tovimbra door started: tovimbra.cnf"})
      << ScreenDump(result);

  ASSERT_EQ(result.files.count("TOVIM\\DOOR.LOG"), 1u) << "no DOOR.LOG in C:\\TOVIM";
  e2e::DoorLog log;
  std::string error;
  ASSERT_TRUE(e2e::ParseDoorLog(result.files["TOVIM\\DOOR.LOG"], &log, &error)) << error;
  EXPECT_EQ(log.tail, " tovimbra.cnf");
  EXPECT_EQ(log.drive, 'C');
  EXPECT_EQ(log.directory, "TOVIM");
  ExpectTheScreenTheDoorFound(result, log);
  EXPECT_EQ(e2e::ChainProblem(log), "");
  // A .COM is loaded into a block of its own, right after that block's header; its copy of
  // the environment is a second block with the same owner.
  EXPECT_TRUE(e2e::HoldsOwnBlock(log)) << "no block of the door's own right before its PSP";
  // The vector leads to DOS's handler, not to nothing and not into the door.
  EXPECT_NE(log.int2f_segment, 0);
  EXPECT_NE(log.int2f_segment, log.psp);
}

// ---- the sample package -------------------------------------------------------------------

// The lines of DOS text, each of which must end in CR LF; a line without it is kept with a
// marker, so that a comparison shows it.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + " (no CR LF)");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The archive the build makes holds the package's files as they are in package/ and the door
// under its .EXE name, and PKUNZIP.COM unpacks all five of them.
TEST(SamplePackage, UnpacksToThePackageFilesAndTheDoor) {
  DosRun run;
  run.program_path = PKUNZIP_COM_PATH;
  run.args = "C:\\INSTALL\\TOVIFILZ.ZIP C:\\TOVIM";
  run.directories = {"TOVIM"};
  run.files = {{"INSTALL\\TOVIFILZ.ZIP", Bytes(tovim_test::HostFileText(TOVIFILZ_ZIP_PATH))}};
  DosRunResult result = e2e::RunInDosbox(kHost, run);
  ASSERT_RAN(result);
  EXPECT_EQ(int(result.record.exit_code), 0) << ScreenDump(result);
  const std::string package = TOVIM_PACKAGE_DIR;
  for (const char* name : {"quorvel.cnf", "tovimbra.cfg", "tovimbra.cnf", "tovimdgo.bat"}) {
    std::string dos_name = sim::UpperCase("TOVIM\\" + std::string(name));
    EXPECT_EQ(Text(result.files[dos_name]), tovim_test::HostFileText(package + "/" + name)) << name;
  }
  EXPECT_EQ(Text(result.files["TOVIM\\TOVIMBRA.EXE"]), tovim_test::HostFileText(DOOR_COM_PATH));

  // The lines the installer rewrites hold what it replaces: the drive, the main directory and
  // the temp directory of an installation on C:, each line ended by CR LF.
  const std::vector<std::string> cfg = CrLfLines(Text(result.files["TOVIM\\TOVIMBRA.CFG"]));
  ASSERT_GE(cfg.size(), 45u);
  EXPECT_EQ(cfg[12 - 1], "C:");
  EXPECT_EQ(cfg[19 - 1], "C:\\TOVIM");
  EXPECT_EQ(cfg[29 - 1], "C:");
  EXPECT_EQ(cfg[45 - 1], "C:\\TOVIM\\TEMP");
  EXPECT_EQ(CrLfLines(Text(result.files["TOVIM\\TOVIMBRA.CNF"])).at(0), "C:\\TOVIM");
  EXPECT_EQ(CrLfLines(Text(result.files["TOVIM\\QUORVEL.CNF"])).size(), 1u);
}

}  // namespace
