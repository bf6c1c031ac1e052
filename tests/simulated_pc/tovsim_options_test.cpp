// tovsim's command line: each option read into the set-up of a run, its errors in one line
// each; and what the set-up makes of the type-ahead keys and of the screen's code page.
#include "sim/tool/tovsim_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim/pc/bios.h"
#include "sim/pc/cp437.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using tovim_test::TempFolder;

// ---- the command line -------------------------------------------------------------------

// Folders for the command lines to name: a program in a subfolder of mixed case, a deeper
// folder, a second drive's folder, and a chain of folders around the longest current
// directory DOS keeps.
class TovsimOptions : public testing::Test {
 protected:
  // The folders and files are spelled in mixed case on purpose: the tests name them in other
  // cases, so a lookup that compared names exactly would find nothing. The programs hold a single
  // byte because the tests on this fixture parse command lines and never run what they name.
  void SetUp() override {
    fs::create_directories(root_ / "Sub/Deeper");
    fs::create_directories(root_ / "Other/Tools");
    root_.WriteText("Sub/Prog.Com", "\xC3");
    root_.WriteText("Other/Tools/T.COM", "\xC3");
    // Both of these folders must exist. The name of nine characters is the deepest --cwd accepts,
    // and the one of ten has to be refused for its length. Were it not created, the error could as
    // well be that there is no such folder.
    fs::create_directories(fs::path(root_ / kDeep) / "E123456.9");
    fs::create_directories(fs::path(root_ / kDeep) / "E1234567.9");
  }

  // Six folders of eight letters: 53 characters, so that a ninth-character name under them
  // gives a current directory of 63 and a tenth-character one 64.
  static constexpr const char* kDeep = "D1234567/D1234567/D1234567/D1234567/D1234567/D1234567";
  // The same chain as kDeep in DOS spelling, for use after "C:\\" in --cwd. The two constants must
  // change together, since SetUp creates the folders from kDeep and the length tests look them up
  // through this one.
  static constexpr const char* kDeepDos =
      "D1234567\\D1234567\\D1234567\\D1234567\\D1234567\\D1234567";

  // The test framework builds a new fixture object for each test, so a file that one test adds,
  // such as a second spelling of a name, is not in the folder another test sees.
  TempFolder root_;
};

// The error that parsing `args` gives, or "(parsed)" when they parse.
std::string ParseError(const std::vector<std::string>& args) {
  tovsim::Options options;
  // The text is preset so that a successful parse can be told from a failure without looking at
  // the returned flag. A case in the error table whose arguments wrongly parse then shows
  // "(parsed)" against the message it expected.
  std::string error = "(parsed)";
  tovsim::ParseCommandLine(args, &options, &error);
  return error;
}

// The options that `args` parse to; a failure to parse fails the test.
tovsim::Options Parsed(const std::vector<std::string>& args) {
  tovsim::Options options;
  std::string error;
  // EXPECT_TRUE and not ASSERT_TRUE, since the ASSERT macros return from the function without a
  // value and so cannot stand in one that returns Options. After a failure the caller goes on with
  // whatever the parser had filled in by then.
  EXPECT_TRUE(tovsim::ParseCommandLine(args, &options, &error)) << error;
  return options;
}

// The words INT 16h gives for the keys, which tell them apart.
std::vector<uint16_t> KeyWords(const std::vector<sim::KeyPress>& keys) {
  std::vector<uint16_t> words;
  // A word has the scan code in its high byte and the character in its low byte, as INT 16h
  // returns them in AH and AL. For example the key d is 2064h: scan code 20h, character 64h. A
  // function key has 00h for its character, so F1 is 3B00h.
  for (const sim::KeyPress& key : keys) words.push_back(key.bios_word);
  return words;
}

TEST_F(TovsimOptions, MalformedCommandLinesGiveTheirOneLineError) {
  // Maps C: to the fixture's root, so that C:\SUB\PROG.COM is a valid DOS path to `program`. Cases
  // that pass `program` itself use it as a host path.
  const std::string drive = "C=" + root_.path();
  const std::string program = root_ / "Sub/Prog.Com";
  // This path is never created. It serves both as a folder that --drive cannot map and as a
  // program that cannot be found.
  const std::string missing = root_ / "missing";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // Limits are tried just past their edge. The tail counts the space before each argument: 62 and
  // 63 letters make 1 + 62 + 1 + 63 = 127. Type-ahead keys add up over repeated options, an escape
  // or a name in braces being one key: 8 from the first option, then 4 characters, {f1}, a
  // backslash, {left} and Enter make 16. The case with --break-on before --fault shows that
  // --break-on takes no value, as the complaint is about --fault.
  const Case cases[] = {
      {{}, "no PROGRAM given (tovsim --help tells the usage)"},
      {{"--keys", "d"}, "no PROGRAM given (tovsim --help tells the usage)"},
      {{"--frobnicate", program}, "unknown option --frobnicate"},
      {{"-k", program}, "unknown option -k"},
      {{"--memory=64", program}, "unknown option --memory=64"},
      {{"--keys"}, "--keys needs a value"},
      {{"--break-on", "--fault"}, "--fault needs a value"},
      {{"--dos", "3", program}, "--dos 3: needs M.N, M from 1 to 9, N of one or two digits"},
      {{"--dos", "3.", program}, "--dos 3.: needs M.N, M from 1 to 9, N of one or two digits"},
      {{"--dos", "0.5", program}, "--dos 0.5: needs M.N, M from 1 to 9, N of one or two digits"},
      {{"--dos", "10.0", program}, "--dos 10.0: needs M.N, M from 1 to 9, N of one or two digits"},
      {{"--dos", "3.300", program},
       "--dos 3.300: needs M.N, M from 1 to 9, N of one or two digits"},
      {{"--dos", "3.x", program}, "--dos 3.x: needs M.N, M from 1 to 9, N of one or two digits"},
      {{"--dos", "3,3", program}, "--dos 3,3: needs M.N, M from 1 to 9, N of one or two digits"},
      {{"--memory", "63", program}, "--memory 63: needs KB from 64 to 640"},
      {{"--memory", "641", program}, "--memory 641: needs KB from 64 to 640"},
      {{"--memory", "-64", program}, "--memory -64: needs KB from 64 to 640"},
      {{"--memory", "256k", program}, "--memory 256k: needs KB from 64 to 640"},
      {{"--max-instructions", "0", program}, "--max-instructions 0: needs a count from 1"},
      {{"--max-instructions", "1e6", program}, "--max-instructions 1e6: needs a count from 1"},
      {{"--max-instructions", "99999999999999999999", program},
       "--max-instructions 99999999999999999999: needs a count from 1"},
      {{"--cpu", "286", program}, "--cpu 286: needs 8086 or 386"},
      {{"--cpu", "", program}, "--cpu : needs 8086 or 386"},
      {{"--fault", "critical:16@1", program},
       "--fault critical:16@1: a critical-error code is 0 to 15"},
      {{"--fault", "critical:2", program},
       "--fault critical:2: needs critical:CODE@N or critical:CODE@fn=HH"},
      {{"--fault", "critical:@3", program},
       "--fault critical:@3: a critical-error code is 0 to 15"},
      {{"--fault", "critical:2@0", program},
       "--fault critical:2@0: after @ comes a call number from 1, or fn=HH"},
      {{"--fault", "critical:2@", program},
       "--fault critical:2@: after @ comes a call number from 1, or fn=HH"},
      {{"--fault", "critical:2@fn=", program},
       "--fault critical:2@fn=: fn= needs a function number of one or two hex digits"},
      {{"--fault", "critical:2@fn=147", program},
       "--fault critical:2@fn=147: fn= needs a function number of one or two hex digits"},
      {{"--fault", "critical:2@fn=4G", program},
       "--fault critical:2@fn=4G: fn= needs a function number of one or two hex digits"},
      {{"--fault", "error:0@1", program}, "--fault error:0@1: a DOS error code is 1 to 255"},
      {{"--fault", "error:256@fn=47", program},
       "--fault error:256@fn=47: a DOS error code is 1 to 255"},
      {{"--fault", "error:5", program}, "--fault error:5: needs error:CODE@N or error:CODE@fn=HH"},
      {{"--fault", "disk-full:C", program}, "--fault disk-full:C: needs disk-full:L:BYTES"},
      {{"--fault", "disk-full:CD:10", program},
       "--fault disk-full:CD:10: 'CD' is not a drive letter"},
      {{"--fault", "disk-full:C:-5", program},
       "--fault disk-full:C:-5: BYTES is a count of bytes, 0 or more"},
      {{"--fault", "disk-full:C:", program},
       "--fault disk-full:C:: BYTES is a count of bytes, 0 or more"},
      {{"--fault", "disk-full:C:1", "--fault", "disk-full:c:2", program},
       "--fault: two disk-full faults for drive C:"},
      {{"--fault", "not-ready", program}, "--fault not-ready: needs not-ready:L"},
      {{"--fault", "not-ready:1", program}, "--fault not-ready:1: '1' is not a drive letter"},
      {{"--fault", "write-protect:", program}, "--fault write-protect:: '' is not a drive letter"},
      {{"--fault", "Critical:2@1", program},
       "--fault Critical:2@1: unknown fault (critical, error, break, disk-full, not-ready, "
       "write-protect)"},
      {{"--fault", "break@0", program},
       "--fault break@0: after @ comes a call number from 1, or fn=HH"},
      {{"--fault", "break@fn=", program},
       "--fault break@fn=: fn= needs a function number of one or two hex digits"},
      {{"--fault", "break:3", program},
       "--fault break:3: unknown fault (critical, error, break, disk-full, not-ready, "
       "write-protect)"},
      {{"--keys", "{nope}", program}, "--keys: unknown key {nope}"},
      {{"--keys", "ok", "--keys", "d\\", program}, "--keys: '\\' at the end of the keys"},
      {{"--drive", "C=" + missing, program},
       "--drive C=" + missing + ": " + missing + " is not a folder"},
      {{"--drive", "C=" + program, program},
       "--drive C=" + program + ": " + program + " is not a folder"},
      {{"--drive", root_.path(), program}, "--drive " + root_.path() + ": needs L=DIR"},
      {{"--drive", "C=", program}, "--drive C=: needs L=DIR"},
      {{"--drive", "1=" + root_.path(), program},
       "--drive 1=" + root_.path() + ": '1' is not a drive letter"},
      {{"--drive", drive, "--drive", "c=" + root_.path(), program},
       "--drive: drive C: is mapped twice"},
      {{"--env", "A=1", "--no-env", program}, "--env and --no-env exclude each other"},
      {{"--no-env", "--env", "A=1", program}, "--env and --no-env exclude each other"},
      {{"--env", "PATH", program}, "--env PATH: needs NAME=VALUE"},
      {{"--env", "=C:\\", program}, "--env =C:\\: needs NAME=VALUE"},
      {{"--env", "PATH=A:\\", "--env", "PATH=C:\\", program}, "--env: PATH is given twice"},
      {{"--cwd", "C:\\", "--cwd", "C:\\SUB", program}, "--cwd is given twice"},
      {{"--drive", drive, "--cwd", "D:\\", program},
       "--cwd D:\\: drive D: is not mapped (--drive)"},
      {{"--drive", drive, "--cwd", "C:SUB", program},
       "--cwd C:SUB: needs a full DOS path, L:\\..."},
      {{"--drive", drive, "--cwd", "\\SUB", program},
       "--cwd \\SUB: needs a full DOS path, L:\\..."},
      {{"--drive", drive, "--cwd", "C:\\NOPE", program},
       "--cwd C:\\NOPE: no such folder on drive C:"},
      {{"--drive", drive, "--cwd", "C:\\SUB\\PROG.COM", program},
       "--cwd C:\\SUB\\PROG.COM: no such folder on drive C:"},
      {{"--drive", drive, "--cwd", "C:\\SUB\\", program},
       "--cwd C:\\SUB\\: an empty name between backslashes"},
      {{"--drive", drive, "--cwd", "C:\\..", program}, "--cwd C:\\..: no such folder on drive C:"},
      {{"--drive", drive, "--cwd", std::string("C:\\") + kDeepDos + "\\E1234567.9", program},
       std::string("--cwd C:\\") + kDeepDos +
           "\\E1234567.9: longer than the 63 characters DOS keeps after L:\\"},
      {{"--trace", "", program}, "--trace needs a file name"},
      {{"--rows"}, "--rows needs a value"},
      {{"--video", "4", program}, "--video 4: needs a mode of 0, 1, 2, 3 or 7"},
      {{"--video", "03", program}, "--video 03: needs a mode of 0, 1, 2, 3 or 7"},
      {{"--video", "", program}, "--video : needs a mode of 0, 1, 2, 3 or 7"},
      {{"--rows", "205", program},
       "--rows 205: needs rows from 1 to 204, or 0 for a BIOS that reports none"},
      {{"--rows", "-1", program},
       "--rows -1: needs rows from 1 to 204, or 0 for a BIOS that reports none"},
      {{"--rows", "", program},
       "--rows : needs rows from 1 to 204, or 0 for a BIOS that reports none"},
      {{"--cursor-shape", "607", program},
       "--cursor-shape 607: needs four hex digits, start line then end line"},
      {{"--cursor-shape", "06070", program},
       "--cursor-shape 06070: needs four hex digits, start line then end line"},
      {{"--cursor-shape", "06G7", program},
       "--cursor-shape 06G7: needs four hex digits, start line then end line"},
      {{"--cursor-shape", "0x07", program},
       "--cursor-shape 0x07: needs four hex digits, start line then end line"},
      {{"--type-ahead", "{nope}", program}, "--type-ahead: unknown key {nope}"},
      {{"--type-ahead", "d{ctrl-break}", program},
       "--type-ahead: a Ctrl+Break is an interrupt, not a key the BIOS buffer holds (type it "
       "with --keys)"},
      {{"--type-ahead", "{shift-ctrl-break}", program},
       "--type-ahead: a Ctrl+Break is an interrupt, not a key the BIOS buffer holds (type it "
       "with --keys)"},
      {{"--type-ahead", "{alt-ctrl-break}", program},
       "--type-ahead: a Ctrl+Break is an interrupt, not a key the BIOS buffer holds (type it "
       "with --keys)"},
      {{"--type-ahead", "0123456789abcdef", program},
       "--type-ahead: 16 keys, the BIOS keyboard buffer holds at most 15"},
      {{"--type-ahead", "01234567", "--type-ahead", "89ab{f1}\\\\{left}\\r", program},
       "--type-ahead: 16 keys, the BIOS keyboard buffer holds at most 15"},
      {{missing}, "program not found: " + missing},
      {{root_.path()}, "program not found: " + root_.path()},
      {{"--drive", drive, "C:\\SUB\\NOPE.COM"}, "program not found: C:\\SUB\\NOPE.COM"},
      {{"--drive", drive, "C:\\SUB\\DEEPER\\PROG.COM"},
       "program not found: C:\\SUB\\DEEPER\\PROG.COM"},
      {{"--drive", drive, "C:\\SUB"}, "program not found: C:\\SUB"},
      {{"--drive", drive, "C:\\"}, "PROGRAM C:\\: names a folder, not a program"},
      {{"--drive", drive, "D:\\PROG.COM"},
       "PROGRAM D:\\PROG.COM: drive D: is not mapped (--drive)"},
      {{"--drive", drive, "C:PROG.COM"}, "PROGRAM C:PROG.COM: needs a full DOS path, L:\\..."},
      {{"C:\\SUB\\PROG.COM"}, "PROGRAM C:\\SUB\\PROG.COM: drive C: is not mapped (--drive)"},
      {{"--drive", "D=" + (root_ / "Other"), program},
       "PROGRAM " + program + ": lies in none of the folders that --drive maps"},
      {{program, std::string(126, 'a')},
       "the command tail of ARGS has 127 characters, DOS holds at most 126"},
      {{program, std::string(62, 'a'), std::string(63, 'b')},
       "the command tail of ARGS has 127 characters, DOS holds at most 126"},
  };
  for (const Case& c : cases) {
    std::string command_line;
    // Each argument is put in brackets, so that an empty one, or one with a space in it, can still
    // be made out in the failure message.
    for (const std::string& arg : c.args) command_line += " [" + arg + "]";
    // The whole message is compared, not just its beginning. Rewording an error in the parser
    // therefore means changing every case here that expects it.
    EXPECT_EQ(ParseError(c.args), c.error) << "for" << command_line;
  }
}

// This needs a host file system that tells case apart; on another, the second write would replace
// Prog.Com and nothing would be ambiguous. The path asked for, prog.com, has neither spelling.
TEST_F(TovsimOptions, TwoNamesOfOneSpellingButForCaseAreAmbiguous) {
  root_.WriteText("Sub/PROG.COM", "\xC3");
  // The message names PROG.COM before Prog.Com whichever was created first, and here that was
  // Prog.Com. The expected order is that of their bytes, capitals before small letters, so it must
  // not hang on the order in which the host lists a folder.
  EXPECT_EQ(ParseError({"--drive", "C=" + root_.path(), "C:\\SUB\\prog.com"}),
            "PROGRAM C:\\SUB\\prog.com: " + (root_ / "Sub") + " holds both PROG.COM and Prog.Com");
}

TEST_F(TovsimOptions, AHostPathAloneMakesItsFolderDriveCWithTheDefaults) {
  std::string program = root_ / "Sub/Prog.Com";
  // The values of a repeated --keys are joined in the order given. The first word that is not an
  // option or an option's value is the program, and all words after it are its arguments.
  tovsim::Options options =
      Parsed({"--keys", "d\\r", "--keys", "{f1}", program, "a", "b\xB0", "", "c"});
  EXPECT_FALSE(options.help);
  EXPECT_EQ(options.program_file, program);
  EXPECT_EQ(options.machine.program_path, "C:\\PROG.COM");
  ASSERT_EQ(options.machine.drives.size(), 1u);
  // Drives are numbered from 0 for A:, so 2 is C:. The folder is compared with its canonical form,
  // because a drive made from the program's own path may have its links resolved, whereas a folder
  // given with --drive is expected back just as it was written.
  EXPECT_EQ(fs::path(options.machine.drives.at(2).host_folder), fs::canonical(root_ / "Sub"));
  EXPECT_EQ(options.machine.drives.at(2).current_directory, "");
  EXPECT_EQ(options.machine.current_drive, 2);
  // One space goes before each argument, the first included, as in the command tail DOS hands to a
  // program. An empty argument still adds its space, which is why two stand before the c. The byte
  // B0h passes through unchanged.
  EXPECT_EQ(options.command_tail, " a b\xB0  c");
  EXPECT_EQ(KeyWords(options.keys), (std::vector<uint16_t>{0x2064, 0x1C0D, 0x3B00}));
  // The default environment names drive Z:, although the drive table checked above holds C: alone.
  // A test that counts drives must not expect an entry for it.
  EXPECT_EQ(options.machine.environment,
            (std::vector<std::string>{"COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\"}));
  EXPECT_EQ(options.machine.dos_major, 5);
  EXPECT_EQ(options.machine.dos_minor, 0);
  EXPECT_EQ(options.machine.memory_kb, 640u);
  EXPECT_FALSE(options.machine.break_on);
  EXPECT_TRUE(options.faults.empty());
  EXPECT_EQ(options.trace_file, "");
  EXPECT_EQ(options.max_instructions, 50'000'000u);
  EXPECT_EQ(options.machine.video_mode, 3);
  EXPECT_EQ(options.machine.rows, 25);
  EXPECT_TRUE(options.machine.bios_reports_rows);
  EXPECT_EQ(options.machine.cursor_shape, 0x0607);
  EXPECT_TRUE(options.machine.type_ahead.empty());
  EXPECT_FALSE(options.raw_screen);
  EXPECT_EQ(options.cpu, sim::CpuModel::k386);
  EXPECT_FALSE(options.figures);
}

TEST_F(TovsimOptions, EveryOptionTakesItsPlaceInTheRun) {
  std::string other = root_ / "Other";
  // Drive letters and DOS paths are given in small letters here and there, and must reach the same
  // drives and folders as capitals would. An --env value is split at its first equals sign, so
  // B=x=y sets B to x=y, and a value may be empty though a name may not.
  tovsim::Options options = Parsed({"--drive",
                                    "c=" + root_.path(),
                                    "--drive",
                                    "D=" + other,
                                    "--cwd",
                                    "c:\\sub\\deeper",
                                    "--env",
                                    "A=1",
                                    "--env",
                                    "B=x=y",
                                    "--env",
                                    "EMPTY=",
                                    "--dos",
                                    "3.3",
                                    "--memory",
                                    "64",
                                    "--break-on",
                                    "--fault",
                                    "critical:2@fn=47",
                                    "--fault",
                                    "error:255@3",
                                    "--fault",
                                    "critical:0@fn=0",
                                    "--fault",
                                    "disk-full:d:0",
                                    "--fault",
                                    "not-ready:A",
                                    "--fault",
                                    "write-protect:c",
                                    "--trace",
                                    "calls.txt",
                                    "--max-instructions",
                                    "1234",
                                    "--cpu",
                                    "8086",
                                    "--figures",
                                    "D:\\tools\\t.com",
                                    "ARG"});
  // The host file keeps the spelling it has on disk, Tools/T.COM, because the host may tell case
  // apart. The DOS path that the program sees is in capitals throughout. Neither is the spelling
  // typed on the command line.
  EXPECT_EQ(options.program_file, (fs::path(other) / "Tools" / "T.COM").string());
  EXPECT_EQ(options.machine.program_path, "D:\\TOOLS\\T.COM");
  EXPECT_EQ(options.command_tail, " ARG");
  // The current drive is C:, which --cwd names, although the program lies on D:. The place of the
  // program and the place it is started from are independent.
  EXPECT_EQ(options.machine.current_drive, 2);

  // There are three drives though --drive is given twice: the not-ready fault adds A: to the table
  // without a host folder. A drive that is not ready thus needs no mapping.
  ASSERT_EQ(options.machine.drives.size(), 3u);
  const sim::DriveConfig& a = options.machine.drives.at(0);
  EXPECT_EQ(a.host_folder, "");
  EXPECT_TRUE(a.not_ready);
  EXPECT_FALSE(a.write_protected);
  const sim::DriveConfig& c = options.machine.drives.at(2);
  EXPECT_EQ(c.host_folder, root_.path());
  EXPECT_EQ(c.current_directory, "SUB\\DEEPER");
  EXPECT_TRUE(c.write_protected);
  EXPECT_FALSE(c.not_ready);
  // -1 means that no disk-full fault set a figure for this drive. It cannot be 0, since 0 is a
  // real setting, a disk with no byte free, as drive D: has below.
  EXPECT_EQ(c.free_bytes, -1);
  const sim::DriveConfig& d = options.machine.drives.at(3);
  EXPECT_EQ(d.host_folder, other);
  EXPECT_EQ(d.current_directory, "");
  EXPECT_EQ(d.free_bytes, 0);
  EXPECT_FALSE(d.not_ready || d.write_protected);

  EXPECT_EQ(options.machine.environment, (std::vector<std::string>{"A=1", "B=x=y", "EMPTY="}));
  EXPECT_EQ(options.machine.dos_major, 3);
  // A minor version of one digit counts tens, so 3.3 is DOS 3.30 and is kept as 30.
  EXPECT_EQ(options.machine.dos_minor, 30);
  EXPECT_EQ(options.machine.memory_kb, 64u);
  EXPECT_TRUE(options.machine.break_on);
  // Six faults are given but three are listed. Those that strike at a DOS call go into this list
  // in the order given, while disk-full, not-ready and write-protect become settings of their
  // drives, checked above.
  ASSERT_EQ(options.faults.size(), 3u);
  EXPECT_EQ(options.faults[0].kind, sim::DosFault::kCriticalError);
  EXPECT_EQ(options.faults[0].code, 2);
  // The number after fn= is hexadecimal without a prefix, so 47 is function 47h and not 2Fh. The
  // fault's code before the @ is decimal, as 255 in the next fault shows.
  EXPECT_EQ(options.faults[0].on_function, 0x47);
  // A fault is tied either to a call number or to a function, and the other field says it is
  // unused. Call numbers begin at 1, so 0 can mean none; function 0 is a valid one, as the third
  // fault shows, so there the mark has to be -1.
  EXPECT_EQ(options.faults[0].on_call, 0);
  EXPECT_EQ(options.faults[1].kind, sim::DosFault::kDosError);
  EXPECT_EQ(options.faults[1].code, 255);
  EXPECT_EQ(options.faults[1].on_function, -1);
  EXPECT_EQ(options.faults[1].on_call, 3);
  EXPECT_EQ(options.faults[2].code, 0);
  EXPECT_EQ(options.faults[2].on_function, 0);
  EXPECT_EQ(options.trace_file, "calls.txt");
  EXPECT_EQ(options.max_instructions, 1234u);
  EXPECT_EQ(options.cpu, sim::CpuModel::k8086);
  EXPECT_TRUE(options.figures);
  EXPECT_TRUE(options.keys.empty());
}

TEST_F(TovsimOptions, ABreakFaultNamesTheCallItIsPressedBefore) {
  // The break fault has no code, so its @ follows the word directly. What comes after the @ is
  // read as for the other faults at a call: a decimal call number, or fn= with hex digits in
  // either case.
  tovsim::Options options =
      Parsed({"--fault", "break@7", "--fault", "break@fn=4c", root_ / "Sub/Prog.Com"});
  ASSERT_EQ(options.faults.size(), 2u);
  EXPECT_EQ(options.faults[0].kind, sim::DosFault::kBreak);
  EXPECT_EQ(options.faults[0].on_call, 7);
  EXPECT_EQ(options.faults[0].on_function, -1);
  EXPECT_EQ(options.faults[1].kind, sim::DosFault::kBreak);
  EXPECT_EQ(options.faults[1].on_function, 0x4C);
}

TEST_F(TovsimOptions, AHostPathOnAMappedDriveGetsItsDosPathThere) {
  // The program is given by its host path, so its DOS path has to be worked out: the part below
  // the mapped folder, Other/Tools/T.COM, is put in capitals after E:\. With --cwd absent, the
  // current drive is E:, number 4.
  tovsim::Options options =
      Parsed({"--drive", "E=" + root_.path(), "--no-env", root_ / "Other/Tools/T.COM"});
  EXPECT_EQ(options.machine.program_path, "E:\\OTHER\\TOOLS\\T.COM");
  EXPECT_EQ(options.machine.current_drive, 4);
  // With --no-env even the default COMSPEC and PATH are gone.
  EXPECT_TRUE(options.machine.environment.empty());
  // Without arguments the tail is empty; the leading space comes with the first argument and not
  // on its own.
  EXPECT_EQ(options.command_tail, "");
}

TEST_F(TovsimOptions, VersionsAndLimitsAtTheirEdges) {
  struct Version {
    const char* text;
    int major, minor;
  };
  std::string program = root_ / "Sub/Prog.Com";
  // A single minor digit is multiplied by ten and two digits are taken as they stand: 3.3 and 3.30
  // both give 30, but 4.01 gives 1. The major number is one digit from 1 to 9, so 1.0 and 9.99 are
  // the ends of the range.
  for (Version v : {Version{"3.30", 3, 30}, Version{"2.11", 2, 11}, Version{"1.25", 1, 25},
                    Version{"6.22", 6, 22}, Version{"3.3", 3, 30}, Version{"1.0", 1, 0},
                    Version{"9.99", 9, 99}, Version{"4.01", 4, 1}}) {
    tovsim::Options options = Parsed({"--dos", v.text, program});
    EXPECT_EQ(options.machine.dos_major, v.major) << v.text;
    EXPECT_EQ(options.machine.dos_minor, v.minor) << v.text;
  }
  EXPECT_EQ(Parsed({"--memory", "640", program}).machine.memory_kb, 640u);
  // 125 letters and the space before them make 126 characters, the longest tail accepted. One
  // letter more is refused in the table of errors.
  EXPECT_EQ(Parsed({program, std::string(125, 'a')}).command_tail.size(), 126u);
  // The count is held in 64 bits and its largest value is accepted. A number that does not fit is
  // an error and must not wrap round to a small limit.
  EXPECT_EQ(Parsed({"--max-instructions", "18446744073709551615", program}).max_instructions,
            UINT64_MAX);
  tovsim::Options deepest =
      Parsed({"--drive", "C=" + root_.path(), "--cwd",
              std::string("C:\\") + kDeepDos + "\\E123456.9", root_ / "Sub/Prog.Com"});
  // The 53 characters of the chain, a backslash and the 9 of E123456.9 make 63. The drive letter,
  // the colon and the first backslash are not stored in the current directory and do not count
  // towards the limit.
  EXPECT_EQ(deepest.machine.drives.at(2).current_directory.size(), 63u);
}

TEST_F(TovsimOptions, ScreenAndKeyboardOptionsSetUpTheMachine) {
  const std::string program = root_ / "Sub/Prog.Com";
  for (uint8_t mode : {0, 1, 2, 3, 7})
    EXPECT_EQ(Parsed({"--video", std::to_string(mode), program}).machine.video_mode, mode);

  struct Rows {
    const char* text;
    int rows;
    bool reported;
  };
  // 0 is not a row count: the screen keeps its 25 rows and only the BIOS's report of them is
  // turned off. Digits are read as decimal even after a leading zero, so 050 is 50 and not octal
  // 40. The --video option is stricter and refuses 03.
  for (Rows r : {Rows{"1", 1, true}, Rows{"43", 43, true}, Rows{"204", 204, true},
                 Rows{"0", 25, false}, Rows{"050", 50, true}}) {
    sim::MachineConfig machine = Parsed({"--rows", r.text, program}).machine;
    EXPECT_EQ(machine.rows, r.rows) << r.text;
    EXPECT_EQ(machine.bios_reports_rows, r.reported) << r.text;
  }

  struct Shape {
    const char* text;
    uint16_t shape;
  };
  // The four digits become one word, start line in the high byte and end line in the low byte,
  // with hex letters in either case. The value is not checked against the height of a character,
  // so FFFF is accepted as well.
  for (Shape c :
       {Shape{"2B0c", 0x2B0C}, Shape{"0000", 0x0000}, Shape{"FFFF", 0xFFFF}, Shape{"0e0F", 0x0E0F}})
    EXPECT_EQ(Parsed({"--cursor-shape", c.text, program}).machine.cursor_shape, c.shape) << c.text;

  // Fifteen keys fill the buffer; keys of every kind but Ctrl+Break may wait in it, and the
  // type-ahead keys stay apart from the ones typed later.
  tovsim::Options full = Parsed({"--type-ahead", "d\\r{f1}\\x00", "--type-ahead", "0123456789a",
                                 "--keys", "x", "--raw", program});
  // The first option gives 4 keys, d, Enter, F1 and the character 00h, and the second gives 11,
  // the ten digits and a. The last of the 15, at index 14, is therefore the a, 1E61h.
  ASSERT_EQ(full.machine.type_ahead.size(), 15u);
  EXPECT_EQ(KeyWords(full.machine.type_ahead)[0], 0x2064);
  EXPECT_EQ(KeyWords(full.machine.type_ahead)[1], 0x1C0D);
  EXPECT_EQ(KeyWords(full.machine.type_ahead)[2], 0x3B00);
  // The character 00h is a key of its own, Ctrl+@, with scan code 03h. It has to be held as a
  // whole word, since its low byte is 00h just like that of F1.
  EXPECT_EQ(KeyWords(full.machine.type_ahead)[3], 0x0300);
  EXPECT_EQ(KeyWords(full.machine.type_ahead)[14], 0x1E61);
  EXPECT_EQ(KeyWords(full.keys), (std::vector<uint16_t>{0x2D78}));
  EXPECT_TRUE(full.raw_screen);
}

TEST_F(TovsimOptions, HelpAndTheEndOfOptions) {
  EXPECT_TRUE(Parsed({"--help"}).help);
  // The unknown option after --help gives no error, so reading ends at --help, and no program is
  // needed either. Options before it are still read.
  EXPECT_TRUE(Parsed({"--dos", "3.30", "--help", "--frobnicate"}).help);
  // After --, a dash begins the program's name; after the program, options are its arguments.
  root_.WriteText("-dash.com", "\xC3");
  // The name must be relative for its dash to come first, so the current folder has to be the one
  // that holds it. That folder belongs to the whole process and is put back right after the parse,
  // before the checks, so that later tests do not run in this test's folder.
  fs::path before = fs::current_path();
  fs::current_path(root_.path());
  tovsim::Options dashed = Parsed({"--", "-dash.com", "--help", "--dos"});
  fs::current_path(before);
  EXPECT_FALSE(dashed.help);
  EXPECT_EQ(dashed.machine.program_path, "C:\\-DASH.COM");
  EXPECT_EQ(dashed.command_tail, " --help --dos");
}

// ---- the keyboard buffer at start-up ----------------------------------------------------

// The machine's set-up with `keys` waiting in the keyboard buffer.
sim::MachineConfig WithTypeAhead(const std::string& keys) {
  // The keys go straight into the configuration, past the checks that ParseCommandLine makes. That
  // lets a test hand the machine a buffer too full, or a Ctrl+Break, and see what its constructor
  // does with them.
  sim::MachineConfig config;
  std::string error;
  EXPECT_TRUE(sim::ParseKeys(keys, &config.type_ahead, &error)) << error;
  return config;
}

TEST(TypeAhead, TheBiosStartsWithTheKeysItsBufferCanHold) {
  // Fourteen letters, a to n, and Enter make 15 keys, as many as the buffer holds. They are taken
  // out until it is empty, so the test sees both that none was lost and that they leave in the
  // order typed.
  sim::Machine machine(WithTypeAhead("abcdefghijklmn\\r"));
  std::vector<uint16_t> waiting;
  while (!machine.bios().KeyBufferEmpty()) waiting.push_back(machine.bios().TakeKey());
  ASSERT_EQ(waiting.size(), 15u);
  EXPECT_EQ(waiting.front(), 0x1E61);
  EXPECT_EQ(waiting.back(), 0x1C0D);
  // Fifteen letters, a to o, and Enter make 16 keys. The machine throws while it is being built,
  // so a set-up that did not come from the command line is held to the same two rules, on the
  // number of keys and on Ctrl+Break.
  EXPECT_THROW(sim::Machine(WithTypeAhead("abcdefghijklmno\\r")), sim::MachineFault);
  EXPECT_THROW(sim::Machine(WithTypeAhead("a{ctrl-break}")), sim::MachineFault);
}

// ---- the screen as UTF-8 -----------------------------------------------------------------

TEST(Cp437, EachCodeHasItsOwnGlyphAndNoneIsAControl) {
  struct Glyph {
    uint8_t code;
    char32_t glyph;
  };
  // The sample takes codes from the control range, where a line feed or an escape must come out as
  // a picture, from both ends of the ASCII range, and from the accented letters, line drawing and
  // blocks above 80h.
  for (Glyph g : {Glyph{0x00, U' '},      Glyph{0x01, U'\u263A'}, Glyph{0x07, U'\u2022'},
                  Glyph{0x0A, U'\u25D9'}, Glyph{0x0D, U'\u266A'}, Glyph{0x1B, U'\u2190'},
                  Glyph{0x1F, U'\u25BC'}, Glyph{0x20, U' '},      Glyph{0x7E, U'~'},
                  Glyph{0x7F, U'\u2302'}, Glyph{0x80, U'\u00C7'}, Glyph{0x9E, U'\u20A7'},
                  Glyph{0x9F, U'\u0192'}, Glyph{0xB0, U'\u2591'}, Glyph{0xB3, U'\u2502'},
                  Glyph{0xC9, U'\u2554'}, Glyph{0xDB, U'\u2588'}, Glyph{0xDF, U'\u2580'},
                  Glyph{0xE1, U'\u00DF'}, Glyph{0xE6, U'\u00B5'}, Glyph{0xF9, U'\u2219'},
                  Glyph{0xFA, U'\u00B7'}, Glyph{0xFE, U'\u25A0'}, Glyph{0xFF, U'\u00A0'}})
    EXPECT_EQ(sim::Cp437Glyph(g.code), g.glyph) << int(g.code);
  // A misplaced entry of the table shows as two codes with one glyph; 00h and 20h are the
  // one pair that shares it. The printable ASCII range is its own glyphs.
  std::map<char32_t, int> codes_of;
  for (int code = 0; code < 256; ++code) {
    char32_t glyph = sim::Cp437Glyph(uint8_t(code));
    // Written to a terminal, a control character would act and not show. This rules out the ones
    // below 20h, 7Fh, and the second set from 80h to 9Fh, which Unicode also reserves for
    // controls.
    EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph < 0xA0)) << code;
    // 7Fh is left out of this range because its glyph is the small house, U+2302.
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(glyph, char32_t(code)) << code;
    }
    ++codes_of[glyph];
  }
  // 256 codes less the one that repeats the space leave 255 glyphs. FFh does not add to the
  // spaces, because its glyph is the no-break space U+00A0, a different character.
  EXPECT_EQ(codes_of.size(), 255u);
  EXPECT_EQ(codes_of[U' '], 2);
}

TEST(Cp437, ARowIsUtf8WithoutTheBlankCellsAtItsEnd) {
  struct Case {
    std::string cells;
    std::string shown;
  };
  // Cells that hold 00h need the string's length spelled out, since a plain literal would end at
  // the first of them. 00h and 20h both count as blank: dropped at the end of a row, shown as a
  // space inside it, so the six cells of the third case become "A B". FFh looks blank too but is
  // kept at the end.
  const Case cases[] = {
      {"", ""},
      {std::string(" \0 \0", 4), ""},
      {std::string("A\0B\0 \0", 6), "A B"},
      {"\x0A\x7F", "\u25D9\u2302"},
      {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},
      {"x\xFF", "x\u00A0"},
      {"\xDB  ", "\u2588"},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::Cp437RowAsUtf8(c.cells), c.shown) << c.shown;
}

}  // namespace
