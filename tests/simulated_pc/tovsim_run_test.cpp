// tovsim's runs: the built runner started as a child process on the real TOVINST.COM and on
// small programs that show one way a run can end, and its help text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "sim/pc/cpu.h"
#include "sim/tool/tovsim_options.h"
#include "tests/support/door_log.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/expected_reports.h"
#include "tests/support/host_program.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace {

namespace fs = std::filesystem;
using tovim_test::ExpectedReport;
using tovim_test::FirstScreenOn40Columns;
using tovim_test::FirstScreenWith;
using tovim_test::kAtCurrentDirectory;
using tovim_test::kAtMakeMainDir;
using tovim_test::kMakingMain;
using tovim_test::kModifyingSettings;
using tovim_test::kNoDos2Message;
using tovim_test::kNotReadyNumber;
using tovim_test::kPathNotFoundNumber;
using tovim_test::kPrompt;
using tovim_test::kStartingDoor;
using tovim_test::kTooBigMessage;
using tovim_test::ScreenText;
using tovim_test::WithMainDirectoryRefused;
using tovim_test::Wrapped;

using tovim_test::HostFileText;
using tovim_test::Ran;
using tovim_test::RunHostProgram;
using tovim_test::TempFolder;

// Writes `bytes` as the whole file at `path`.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The lines of `text`, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- the runner -------------------------------------------------------------------------

// Runs the built program with `args` on the tests' processor, its output caught in files of
// `folder`. Each run gets the instruction limit of the other emulated tests, not tovsim's larger
// default, so that a run caught in a loop ends long before the test's time limit; a
// --max-instructions in `args` comes later and wins.
Ran RunTovsim(const std::vector<std::string>& args, const TempFolder& folder) {
  std::vector<std::string> all{"--cpu", tovim_test::kEmulatedCpuOption, "--max-instructions",
                               std::to_string(sim::kDefaultInstructionLimit)};
  all.insert(all.end(), args.begin(), args.end());
  return RunHostProgram(TOVSIM_PATH, all, folder);
}

// The screen text of these rows and cursor as tovsim prints it, with the cursor's shape after
// the cursor line.
std::string Screen(const std::vector<std::string>& rows, int cursor_row, int cursor_column,
                   const std::string& shape = "0607", int screen_rows = 25) {
  return ScreenText(rows, cursor_row, cursor_column, screen_rows) + "cursor shape " + shape + "\n";
}

// The first screen, then an error report on the row below the empty one after it.
std::vector<std::string> ReportBelowIntroduction(const std::string& report) {
  std::vector<std::string> rows = FirstScreenWith("");
  rows.back() = "";
  rows.push_back(report);
  return rows;
}

// The first screen answered with `typed`, then the report of a drive that is not ready at the
// directory step's first MakeDirectory.
std::vector<std::string> NotReadyAtTheMainDirectory(const std::string& typed) {
  std::vector<std::string> rows = FirstScreenWith(typed);
  rows.insert(rows.end(), {kMakingMain, "", ExpectedReport(kNotReadyNumber, kAtMakeMainDir)});
  return rows;
}

// The first screen with the prompt and nothing typed (its closing blank is a trailing one).
std::vector<std::string> PromptAlone() {
  std::vector<std::string> rows = FirstScreenWith("");
  rows.back().pop_back();
  return rows;
}

// Prints the command tail with function 09h and ends with its length as the exit code.
const std::string kEchoTail(
    "\x8A\x1E\x80\x00"      // mov bl, [80h]
    "\x30\xFF"              // xor bh, bh
    "\xC6\x87\x81\x00\x24"  // mov byte [bx+81h], '$'
    "\xBA\x81\x00"          // mov dx, 81h
    "\xB4\x09\xCD\x21"      // mov ah, 09h; int 21h
    "\x88\xD8"              // mov al, bl
    "\xB4\x4C\xCD\x21",     // mov ah, 4Ch; int 21h
    24);
const std::string kJumpToItself("\xEB\xFE", 2);      // jmp $: a loop without end
const std::string kLockFile("\xB4\x5C\xCD\x21", 4);  // mov ah, 5Ch (lock a region); int 21h
// Asks for the version, the current drive and the version again, then returns to offset 0 of
// its program segment prefix, whose INT 20h ends it without another INT 21h call.
const std::string kThreeCalls(
    "\xB4\x30\xCD\x21"  // mov ah, 30h; int 21h
    "\xB4\x19\xCD\x21"  // mov ah, 19h; int 21h
    "\xB4\x30\xCD\x21"  // mov ah, 30h; int 21h
    "\xC3",             // ret
    13);

// Ends with the video mode that INT 10h 0Fh reports as its exit code.
const std::string kVideoMode(
    "\xB4\x0F\xCD\x10"   // mov ah, 0Fh; int 10h
    "\xB4\x4C\xCD\x21",  // mov ah, 4Ch; int 21h
    8);
// Ends with the byte at 40h:84h, the rows less one that the BIOS reports, as its exit code.
const std::string kReportedRows(
    "\xB8\x40\x00\x8E\xC0"  // mov ax, 40h; mov es, ax
    "\x26\xA0\x84\x00"      // mov al, [es:84h]
    "\xB4\x4C\xCD\x21",     // mov ah, 4Ch; int 21h
    13);
// The bytes at its end, copied into the first cells of the screen at B800h: a line feed and
// 00h between letters, a shade and FFh, and two 00h cells at the row's end.
const std::string kCells(
    "\xB8\x00\xB8\x8E\xC0"      // mov ax, B800h; mov es, ax
    "\xFC\xBF\x00\x00"          // cld; mov di, 0
    "\xBE\x15\x01\xB9\x09\x00"  // mov si, 115h (the bytes); mov cx, 9
    "\xAC\xAA\x47\xE2\xFB"      // lodsb; stosb; inc di (the attribute); loop
    "\xC3"                      // ret
    "A\x0A"
    "B\x00"
    "C\xB0\xFF\x00\x00",
    30);

// Points INT 09h at offset 110h of its own segment and ends.
const std::string kTakesVector(
    "\xB8\x09\x25\xBA\x10\x01\xCD\x21"  // mov ax, 2509h; mov dx, 110h; int 21h
    "\xB8\x00\x4C\xCD\x21",             // mov ax, 4C00h; int 21h
    13);
// Opens X.TXT and stays resident in 20h paragraphs, with the file still open.
const std::string kStaysResident(
    "\xB8\x00\x3D\xBA\x10\x01\xCD\x21"  // mov ax, 3D00h; mov dx, 110h (the name); int 21h
    "\xBA\x20\x00\xB8\x00\x31\xCD\x21"  // mov dx, 20h; mov ax, 3100h; int 21h
    "X.TXT\0",
    22);

// A folder that serves as drive C:, with TOVINST.COM and the small programs on it.
class TovsimRun : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(TOVINST_COM_PATH, drive_ / "TOVINST.COM");
    WriteFile(drive_ / "ECHO.COM", kEchoTail);
    WriteFile(drive_ / "LOOP.COM", kJumpToItself);
    WriteFile(drive_ / "LOCK.COM", kLockFile);
    WriteFile(drive_ / "CALLS.COM", kThreeCalls);
    WriteFile(drive_ / "VIDEO.COM", kVideoMode);
    WriteFile(drive_ / "ROWS.COM", kReportedRows);
    WriteFile(drive_ / "CELLS.COM", kCells);
    WriteFile(drive_ / "VECTOR.COM", kTakesVector);
    WriteFile(drive_ / "RESIDENT.COM", kStaysResident);
    WriteFile(drive_ / "X.TXT", "x");
  }

  Ran Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--drive", "C=" + drive_.path()});
    return RunTovsim(args, output_);
  }

  TempFolder drive_;
  TempFolder output_;
};

TEST_F(TovsimRun, ProgramsThatRunToTheirEndShowScreenCursorAndExitCode) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {"answered",
       {"--keys", "d\\r", "C:\\TOVINST.COM"},
       Screen(WithMainDirectoryRefused(FirstScreenWith("d")), 10, 25) + "exit code 0\n"},
      {"typed in two parts",
       {"--keys", "d", "--keys", "\\r", "c:\\tovinst.com"},
       Screen(WithMainDirectoryRefused(FirstScreenWith("d")), 10, 25) + "exit code 0\n"},
      {"DOS 1",
       {"--dos", "1.0", "C:\\TOVINST.COM"},
       Screen({kNoDos2Message}, 1, int(kNoDos2Message.size()) + 1) + "exit code 0\n"},
      {"64 KiB",
       {"--memory", "64", "C:\\TOVINST.COM"},
       Screen({kTooBigMessage}, 1, int(kTooBigMessage.size()) + 1) + "exit code 0\n"},
      {"critical error on 47h",
       {"--fault", "critical:2@fn=47", "C:\\TOVINST.COM"},
       Screen(ReportBelowIntroduction(ExpectedReport(kNotReadyNumber, kAtCurrentDirectory)), 8,
              25) +
           "exit code 0\n"},
      {"command tail",
       {"C:\\ECHO.COM", "hello", "w\xB0rld"},
       Screen({" hello w\u2591rld"}, 1, 13) + "exit code 12\n"},
      // A drive fault on a drive of no --drive strikes as on a mapped one: the disk is out.
      {"unmapped drive not ready",
       {"--fault", "not-ready:A", "--keys", "a\\r", "C:\\TOVINST.COM"},
       Screen(NotReadyAtTheMainDirectory("a"), 10, 25) + "exit code 0\n"},
      {"critical-error abort",
       {"--fault", "critical:2@1", "C:\\ECHO.COM", "hello"},
       Screen({}, 1, 1) + "exit code 0\nended by a critical-error abort\n"},
  };
  for (const Case& c : cases) {
    Ran ran = Run(c.args);
    EXPECT_EQ(ran.out, c.out) << c.name;
    EXPECT_EQ(ran.err, "") << c.name;
    EXPECT_EQ(ran.status, 0) << c.name;
  }
}

// After the exit code, one line for each thing the run left: the vector it took, and the file
// and the memory of a program that stays resident (its environment block and its own). A
// clean run prints none, as the whole installations below show.
TEST_F(TovsimRun, SaysWhatARunLeftBehind) {
  struct Case {
    const char* program;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {"C:\\VECTOR.COM", {"exit code 0", "left vector 09h 0806:0110, was F000:1000"}},
      {"C:\\RESIDENT.COM",
       {"exit code 0", "stayed resident", "left handle C:\\X.TXT, opened by PSP 0806",
        "left block 0801, 0004h paragraphs, owner PSP 0806",
        "left block 0806, 0020h paragraphs, owner PSP 0806"}},
      {"C:\\CALLS.COM", {"cursor shape 0607", "exit code 0"}},
  };
  for (const Case& c : cases) {
    Ran ran = Run({c.program});
    EXPECT_EQ(ran.status, 0) << c.program << ran.err;
    std::vector<std::string> lines = Lines(ran.out);
    ASSERT_GE(lines.size(), c.tail.size()) << c.program;
    EXPECT_EQ(std::vector<std::string>(lines.end() - long(c.tail.size()), lines.end()), c.tail)
        << c.program;
  }
}

// The 40-column first screen with the prompt wrapped onto two rows and a "d" typed.
std::vector<std::string> AnsweredOn40Columns() {
  std::vector<std::string> rows = FirstScreenOn40Columns();
  // The directory step's first message is wider than the screen and goes on from the cursor.
  for (const std::string& line : {kPrompt + "d", kMakingMain})
    for (const std::string& row : Wrapped(line, 40)) rows.push_back(row);
  rows.insert(rows.end(), {"", ExpectedReport(kPathNotFoundNumber, kAtMakeMainDir)});
  return rows;
}

TEST_F(TovsimRun, TheScreenAndKeyboardOptionsReachTheProgram) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const std::string answered =
      Screen(WithMainDirectoryRefused(FirstScreenWith("d")), 10, 25) + "exit code 0\n";
  const Case cases[] = {
      {"40 columns",
       {"--video", "1", "--keys", "d\\r", "C:\\TOVINST.COM"},
       Screen(AnsweredOn40Columns(), 15, 25) + "exit code 0\n"},
      {"mode 7 on 43 rows",
       {"--video", "7", "--rows", "43", "--keys", "d\\r", "C:\\TOVINST.COM"},
       Screen(WithMainDirectoryRefused(FirstScreenWith("d")), 10, 25, "0607", 43) +
           "exit code 0\n"},
      {"mode 7 reported", {"--video", "7", "C:\\VIDEO.COM"}, Screen({}, 1, 1) + "exit code 7\n"},
      {"43 rows reported",
       {"--rows", "43", "C:\\ROWS.COM"},
       Screen({}, 1, 1, "0607", 43) + "exit code 42\n"},
      {"no row count reported",
       {"--rows", "0", "C:\\ROWS.COM"},
       Screen({}, 1, 1) + "exit code 0\n"},
      {"no row count", {"--rows", "0", "--keys", "d\\r", "C:\\TOVINST.COM"}, answered},
      // The installer hides the cursor while it works and gives back the start-up shape,
      // made visible.
      {"cursor shape",
       {"--cursor-shape", "2B0C", "--keys", "d\\r", "C:\\TOVINST.COM"},
       Screen(WithMainDirectoryRefused(FirstScreenWith("d")), 10, 25, "0B0C") + "exit code 0\n"},
      {"type-ahead alone", {"--type-ahead", "d\\r", "C:\\TOVINST.COM"}, answered},
      // Typed keys come only when the buffer is empty: Enter alone first would end the run
      // without an answer.
      {"type-ahead before typed keys",
       {"--keys", "\\r", "--type-ahead", "d", "C:\\TOVINST.COM"},
       answered},
      {"cells as glyphs",
       {"C:\\CELLS.COM"},
       Screen({"A\u25D9B C\u2591\u00A0"}, 1, 1) + "exit code 0\n"},
      {"cells raw",
       {"--raw", "C:\\CELLS.COM"},
       Screen({std::string("A\nB\0C\xB0\xFF\0\0", 9)}, 1, 1) + "exit code 0\n"},
  };
  for (const Case& c : cases) {
    Ran ran = Run(c.args);
    EXPECT_EQ(ran.out, c.out) << c.name;
    EXPECT_EQ(ran.err, "") << c.name;
    EXPECT_EQ(ran.status, 0) << c.name;
  }
}

TEST_F(TovsimRun, ABreakDosDetectsIsReportedAfterTheExitCode) {
  Ran ran = Run({"--break-on", "--keys", "{shift-ctrl-break}\\r", "C:\\TOVINST.COM"});
  EXPECT_EQ(ran.status, 0);
  std::vector<std::string> lines = Lines(ran.out);
  ASSERT_EQ(lines.size(), 29u) << ran.out;
  EXPECT_EQ(lines[25].rfind("cursor ", 0), 0u);
  EXPECT_EQ(lines[27], "exit code 0");
  EXPECT_EQ(lines[28], "ended by a break");
}

TEST_F(TovsimRun, AHostPathAloneRunsFromItsFolderAsDriveC) {
  Ran ran = RunTovsim({"--keys", "d\\r", drive_ / "TOVINST.COM"}, output_);
  EXPECT_EQ(ran.out,
            Screen(WithMainDirectoryRefused(FirstScreenWith("d")), 10, 25) + "exit code 0\n");
  EXPECT_EQ(ran.status, 0);
}

// The machine's own interpreter and extractor stand-in are there without any option: a
// package folder and an empty one are all an installation needs, and the trace shows the
// children's calls as theirs.
TEST_F(TovsimRun, RunsAnInstallationOutOfTheBox) {
  TempFolder package, empty;
  fs::create_directories(package / "INSTALL");
  fs::copy_file(TOVINST_COM_PATH, package / "INSTALL/TOVINST.COM");
  fs::copy_file(TOVIFILZ_ZIP_PATH, package / "INSTALL/tovifilz.zip");
  std::string trace = output_ / "trace.txt";
  Ran ran =
      RunTovsim({"--drive", "C=" + package.path(), "--drive", "D=" + empty.path(), "--cwd",
                 "C:\\INSTALL", "--keys", "D\\r", "--trace", trace, "C:\\INSTALL\\TOVINST.COM"},
                output_);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_NE(ran.out.find(kModifyingSettings + "\n"), std::string::npos) << ran.out;
  EXPECT_NE(ran.out.find("\nexit code 0\n"), std::string::npos) << ran.out;
  EXPECT_TRUE(fs::is_regular_file(empty / "TOVIM/TOVIMBRA.CFG"));
  EXPECT_TRUE(fs::is_directory(empty / "TOVIM/HOLD"));
  std::string lines = HostFileText(trace);
  for (const char* process : {"TOVINST.COM: ", "COMMAND.COM: ", "PKUNZIP.EXE: "})
    EXPECT_NE(lines.find(process), std::string::npos) << process;
}

// Answer C: the installation goes on through the resident loader and the interpreter model
// into the sample package's door, all of it on the emulated CPU. tovsim shows the screen the
// door left and the exit code that the installer's caller gets once the loader has ended.
TEST_F(TovsimRun, RunsAWholeInstallationIntoTheDoor) {
  TempFolder package;
  fs::create_directories(package / "INSTALL");
  fs::copy_file(TOVINST_COM_PATH, package / "INSTALL/TOVINST.COM");
  fs::copy_file(TOVIFILZ_ZIP_PATH, package / "INSTALL/tovifilz.zip");
  std::string trace = output_ / "trace.txt";
  Ran ran = RunTovsim({"--drive", "C=" + package.path(), "--cwd", "C:\\INSTALL", "--keys", "C\\r",
                       "--trace", trace, "C:\\INSTALL\\TOVINST.COM"},
                      output_);
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(
      ran.out,
      Screen({kModifyingSettings, kStartingDoor, "Tovimbra door started: tovimbra.cnf"}, 4, 1) +
          "exit code 0\n");
  std::string log_bytes = HostFileText(package / "TOVIM/DOOR.LOG");
  e2e::DoorLog log;
  std::string error;
  ASSERT_TRUE(
      e2e::ParseDoorLog(std::vector<uint8_t>(log_bytes.begin(), log_bytes.end()), &log, &error))
      << error;
  EXPECT_EQ(log.drive, 'C');
  EXPECT_EQ(log.directory, "TOVIM");
  EXPECT_EQ(log.tail, " tovimbra.cnf");
  // The loader's end is the installer's: its process makes the run's last call.
  std::vector<std::string> lines = Lines(HostFileText(trace));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("TOVINST.COM: INT 21h AH=4Ch AX=4C00 ", 0), 0u) << lines.back();
}

TEST_F(TovsimRun, RunsThatBreakDownShowTheScreenAndOneLineOfWhy) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"no key left",
       {"C:\\TOVINST.COM"},
       Screen(PromptAlone(), 7, 60),
       "tovsim: the program waits for a key and no typed key is left\n",
       4},
      {"runaway",
       {"--max-instructions", "100000", "C:\\LOOP.COM"},
       Screen({}, 1, 1),
       "tovsim: the program ran past 100000 instructions, the limit of --max-instructions\n",
       3},
      {"unmodelled call",
       {"C:\\LOCK.COM"},
       Screen({}, 1, 1),
       "tovsim: machine fault: DOS function 5Ch is not modelled\n",
       4},
      {"missing program", {"C:\\NOPE.COM"}, "", "tovsim: program not found: C:\\NOPE.COM\n", 2},
      {"bad option",
       {"--fault", "critical:99@1", "C:\\TOVINST.COM"},
       "",
       "tovsim: --fault critical:99@1: a critical-error code is 0 to 15\n",
       2},
      {"trace not writable",
       {"--trace", output_ / "no/such/folder/t.txt", "C:\\ECHO.COM"},
       "",
       "tovsim: cannot write the trace to " + (output_ / "no/such/folder/t.txt") +
           ": No such file or directory\n",
       2},
  };
  for (const Case& c : cases) {
    Ran ran = Run(c.args);
    EXPECT_EQ(ran.out, c.out) << c.name;
    EXPECT_EQ(ran.err, c.err) << c.name;
    EXPECT_EQ(ran.status, c.status) << c.name;
  }
}

// A Ctrl+Break pressed before a call that checks for one (with BREAK ON every call does) ends
// the program through DOS's own INT 23h; before one that does not, it waits for the next.
TEST_F(TovsimRun, ABreakFaultIsPressedJustBeforeItsCall) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    size_t calls;
  };
  const Case cases[] = {
      {{"--break-on", "--fault", "break@2"},
       Screen({"^C"}, 2, 1) + "exit code 0\nended by a break\n",
       2},
      {{"--break-on", "--fault", "break@fn=19"},
       Screen({"^C"}, 2, 1) + "exit code 0\nended by a break\n",
       2},
      {{"--fault", "break@2"}, Screen({}, 1, 1) + "exit code 0\n", 3},
  };
  for (const Case& c : cases) {
    std::string trace = output_ / "trace.txt";
    std::vector<std::string> args = c.args;
    for (const char* more : {"--trace", ""}) args.push_back(more);
    args.back() = trace;
    args.push_back("C:\\CALLS.COM");
    Ran ran = Run(args);
    EXPECT_EQ(ran.status, 0) << c.args[1];
    EXPECT_EQ(ran.out, c.out) << c.args.back();
    EXPECT_EQ(Lines(HostFileText(trace)).size(), c.calls) << c.args.back();
  }
}

TEST_F(TovsimRun, TheTraceHasOneLinePerDosCallInItsOrder) {
  std::string trace = output_ / "trace.txt";
  Ran ran = Run({"--trace", trace, "--dos", "3.30", "C:\\CALLS.COM"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, Screen({}, 1, 1) + "exit code 0\n");
  std::vector<std::string> lines = Lines(HostFileText(trace));
  ASSERT_EQ(lines.size(), 3u) << HostFileText(trace);
  // Each line names the process that made the call, by its program's file name.
  EXPECT_EQ(lines[0].rfind("CALLS.COM: INT 21h AH=30h AX=3000 ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("-> AX=1E03 "), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1].rfind("CALLS.COM: INT 21h AH=19h AX=1903 ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("-> AX=1902 "), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("CALLS.COM: INT 21h AH=30h AX=3002 ", 0), 0u) << lines[2];
}

TEST_F(TovsimRun, AStalledRunStillWritesTheTraceOfItsCalls) {
  std::string full = output_ / "full.txt", stalled = output_ / "stalled.txt";
  ASSERT_EQ(Run({"--trace", full, "--keys", "d\\r", "C:\\TOVINST.COM"}).status, 0);
  ASSERT_EQ(Run({"--trace", stalled, "C:\\TOVINST.COM"}).status, 4);
  std::vector<std::string> all = Lines(HostFileText(full)),
                           before_stall = Lines(HostFileText(stalled));
  ASSERT_FALSE(before_stall.empty());
  ASSERT_LT(before_stall.size(), all.size());
  EXPECT_TRUE(std::equal(before_stall.begin(), before_stall.end(), all.begin()));
}

TEST(TovsimHelp, DocumentsEveryOptionAndExitStatus) {
  TempFolder output;
  Ran ran = RunTovsim({"--help"}, output);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(ran.out, tovsim::HelpText());
  for (const char* option : {"--drive L=DIR",
                             "--cwd L:\\PATH",
                             "--keys TEXT",
                             "--env NAME=VALUE",
                             "--no-env",
                             "--dos M.N",
                             "--memory KB",
                             "--break-on",
                             "--fault FAULT",
                             "critical:CODE@N",
                             "critical:CODE@fn=HH",
                             "error:CODE@N",
                             "error:CODE@fn=HH",
                             "disk-full:L:BYTES",
                             "not-ready:L",
                             "write-protect:L",
                             "Retry is asked again, 3 times in all",
                             "--trace FILE",
                             "--max-instructions N",
                             "--cpu MODEL",
                             "--figures",
                             "8088 cycles N",
                             "--type-ahead KEYS",
                             "--video MODE",
                             "--rows N",
                             "--cursor-shape HHHH",
                             "--raw",
                             "cursor shape HHHH",
                             "50000000",
                             "ended by a break",
                             "ended by a critical-error abort",
                             "stayed resident",
                             "left vector HHh",
                             "left handle L:\\PATH",
                             "left block SSSS",
                             "\n  3 ",
                             "\n  4 "})
    EXPECT_NE(ran.out.find(option), std::string::npos) << option;
}

}  // namespace
