// The built-in programs of the simulated PC: the command interpreter model finding and running
// programs and batch files, the archive extractor's stand-in unpacking through DOS, and what
// the machine owes any child program (fresh code where other code ran before, the critical-error
// handler that is in the vector table).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "sim/dos/dos.h"
#include "sim/pc/cpu.h"
#include "sim/programs/builtin.h"
#include "sim/system/load_program.h"
#include "sim/tool/isolated.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/native_exec.h"
#include "tests/support/screen_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using tovim_test::ScreenText;

// Writes the one character `c` to handle 1, then ends with int 20h. The character is an
// operand of the code (mov byte [0114h],c), so that programs for two characters differ in
// their code, not only in their data.
Bytes Prints(char c) {
  return {0xC6, 0x06, 0x14, 0x01, uint8_t(c), 0xB4, 0x40, 0xBB, 0x01, 0x00, 0xB9,
          0x01, 0x00, 0xBA, 0x14, 0x01,       0xCD, 0x21, 0xCD, 0x20, 0x00};
}
// Writes its command tail to handle 1, then ends with exit code 42.
const Bytes kEchoTail = {0xB4, 0x40, 0xBB, 0x01, 0x00, 0x8A, 0x0E, 0x80, 0x00, 0x30, 0xED,
                         0xBA, 0x81, 0x00, 0xCD, 0x21, 0xB8, 0x2A, 0x4C, 0xCD, 0x21};

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

using tovim_test::ExecFromNativeParent;
using tovim_test::TempFolder;

// A zip archive made by libzip: a file for each name with content, a directory entry for each
// name ending in '/'. Stored without compression when `stored`, so that a test can spoil the
// bytes of a file where they stand.
Bytes MakeZip(const std::map<std::string, std::string>& entries, bool stored = false) {
  TempFolder folder;
  std::string path = folder.path() + "/made.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  for (const auto& [name, content] : entries) {
    if (name.back() == '/') {
      zip_dir_add(archive, name.c_str(), 0);
      continue;
    }
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
    EXPECT_GE(index, 0);
    if (stored) zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
  }
  EXPECT_EQ(zip_close(archive), 0);
  return folder.Read("made.zip");
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The paragraphs the native parent keeps when it shrinks its block.
constexpr uint16_t kParentParagraphs = 0x40;

// A machine with drives C: and D: over folders and the built-in drive, a CPU, and a native
// first program that has made room for children, as the installer does before its exec.
class Shell : public testing::Test {
 protected:
  void SetUp() override { Start(); }

  void Start(const std::vector<std::string>& environment = sim::MachineConfig{}.environment,
             const std::string& c_directory = "") {
    config_.drives[2] = sim::DriveConfig{c_.path(), c_directory};
    config_.drives[3].host_folder = d_.path();
    config_.environment = environment;
    config_.program_path = "C:\\PARENT.COM";
    cpu_.reset();
    machine_ = std::make_unique<sim::Machine>(config_);
    cpu_ = std::make_unique<sim::Cpu>(*machine_, tovim_test::kEmulatedCpu);
    parent_ = machine_->dos().CreateProcess("");
    sim::Regs r;
    r.ax = 0x4A00;
    r.es = parent_;
    r.bx = kParentParagraphs;
    machine_->Interrupt(0x21, r);
    ASSERT_FALSE(r.carry());
  }

  // Execs `path` with `tail` and a copy of the parent's environment; the registers it gave back.
  sim::Regs Exec(const std::string& path, const std::string& tail) {
    return ExecFromNativeParent(*machine_, parent_, path, tail);
  }

  // Runs a command line through the interpreter COMSPEC names; the 4Dh status it left.
  uint16_t Command(const std::string& line) {
    sim::Regs r = Exec(sim::kBuiltinShellPath, " /C " + line);
    EXPECT_FALSE(r.carry()) << "exec of the interpreter: AX=" << r.ax;
    return ExitStatus();
  }

  uint16_t ExitStatus() {
    sim::Regs r;
    r.ax = 0x4D00;
    machine_->Interrupt(0x21, r);
    return r.ax;
  }

  std::string Screen() const {
    return ScreenText(machine_->ScreenRows(), machine_->CursorRow(), machine_->CursorColumn());
  }
  // The first row of the screen alone.
  std::string FirstRow() const { return machine_->ScreenRows()[0]; }

  // The trace's calls of one process, as "AH=xxh" each.
  std::vector<std::string> CallsOf(const std::string& process) const {
    std::vector<std::string> calls;
    for (const sim::DosCallRecord& call : machine_->dos().Trace())
      if (call.process == process) calls.push_back(sim::Hex(call.function));
    return calls;
  }

  TempFolder c_, d_;
  sim::MachineConfig config_;
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<sim::Cpu> cpu_;
  uint16_t parent_ = 0;
};

TEST_F(Shell, FindsAProgramInTheCurrentDirectoryThenAlongPathComBeforeExeBeforeBat) {
  struct Case {
    std::map<std::string, Bytes> files;
    std::string path_variable;
    std::string line;
    std::string shown;  // the first row of the screen
  };
  const Case cases[] = {
      {{{"X.COM", Prints('c')}, {"BIN/X.COM", Prints('p')}}, "C:\\BIN", "x", "c"},
      {{{"BIN/X.COM", Prints('p')}}, "C:\\NONE;;C:\\BIN\\", "x", "p"},
      {{{"ONE/X.COM", Prints('1')}, {"TWO/X.COM", Prints('2')}}, "C:\\ONE;C:\\TWO", "X", "1"},
      {{{"X.EXE", Prints('e')}, {"X.COM", Prints('c')}, {"X.BAT", Text("@echo b\r\n")}},
       "",
       "x",
       "c"},
      {{{"X.EXE", Prints('e')}, {"X.BAT", Text("@echo b\r\n")}}, "", "x", "e"},
      {{{"X.BAT", Text("@echo b\r\n")}, {"BIN/X.COM", Prints('p')}}, "C:\\BIN", "x", "b"},
      // Every extension in one directory before the next directory.
      {{{"X.EXE", Prints('e')}, {"BIN/X.COM", Prints('p')}}, "C:\\BIN", "x", "e"},
      // An extension of its own is the only one looked for.
      {{{"X.COM", Prints('c')}, {"X.EXE", Prints('e')}}, "", "x.exe", "e"},
      {{{"X.COM", Prints('c')}, {"BIN/X.TOV", Prints('t')}}, "C:\\BIN", "x.tov", "t"},
      // A path is looked up there alone, with the extensions where it has none.
      {{{"X.COM", Prints('c')}, {"SUB/X.COM", Prints('s')}}, "C:\\", "C:\\SUB\\X", "s"},
      {{{"SUB/X.COM", Prints('s')}}, "C:\\SUB", "\\X", "Bad command or file name"},
      {{{"BIN/X.COM", Prints('p')}}, "C:\\BIN", "nope", "Bad command or file name"},
      {{{"BIN/X.COM", Prints('p')}}, "", "x", "Bad command or file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " with PATH=" + c.path_variable);
    fs::remove_all(c_.path());
    fs::create_directories(c_.path());
    for (const auto& [name, bytes] : c.files) c_.Write(name, bytes);
    Start({"COMSPEC=Z:\\COMMAND.COM", "PATH=" + c.path_variable});
    EXPECT_EQ(Command(c.line), 0);
    EXPECT_EQ(FirstRow(), c.shown);
  }
}

TEST_F(Shell, PassesTheRestOfTheLineAsTheTailAndEndsWithZeroWhateverTheProgramGave) {
  c_.Write("SAY.COM", kEchoTail);
  EXPECT_EQ(Command("say one  two"), 0);
  EXPECT_EQ(FirstRow(), " one  two");
  std::vector<std::string> calls = CallsOf("COMMAND.COM");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "4Ah") << "it gives back the memory a child needs";
  EXPECT_EQ(calls.back(), "4Ch");
  EXPECT_EQ(CallsOf("SAY.COM"), (std::vector<std::string>{"40h", "4Ch"}));
}

TEST_F(Shell, BadCommandGoesThroughDosToTheBiosCursorAndAnEmptyTailEndsAtOnce) {
  config_.cursor_row = 2;
  config_.cursor_column = 4;
  Start();
  EXPECT_EQ(Command("nothing here"), 0);
  EXPECT_EQ(Screen(), ScreenText({"", "", "    Bad command or file name"}, 4, 1));
  sim::Regs r = Exec(sim::kBuiltinShellPath, "");
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(ExitStatus(), 0);
  EXPECT_EQ(Screen(), ScreenText({"", "", "    Bad command or file name"}, 4, 1));
}

TEST_F(Shell, ABatchFileChangesDriveAndDirectoryAndRunsItsProgramLines) {
  d_.Write("TOVIM/RUN.COM", Prints('r'));
  d_.Write("TOVIM/SAY.COM", kEchoTail);
  c_.Write("GO.BAT", Text("@echo off\r\nrem nothing to do\r\nd:\r\ncd \\tovim\r\nrun\r\n"
                          "say  last\r\n\x1Asay not this\r\n"));
  EXPECT_EQ(Command("go"), 0);
  EXPECT_EQ(FirstRow(), "r  last");
  sim::Regs r;
  r.ax = 0x1900;
  machine_->Interrupt(0x21, r);
  EXPECT_EQ(r.al(), 3) << "the drive stays changed, as the interpreter leaves it";
}

TEST_F(Shell, ABatchFileEchoesItsLinesUntilEchoOff) {
  c_.Write("GO.BAT", Text("echo hi\r\n@rem quiet\r\necho off\r\nrem gone\r\n"));
  EXPECT_EQ(Command("go"), 0);
  EXPECT_EQ(Screen(), ScreenText({"C:\\>echo hi", "hi", "C:\\>echo off"}, 4, 1));
}

// The stand-in run on its own, as the interpreter would run it, with its exit code.
class Unzip : public Shell {
 protected:
  // Runs the stand-in on its own; its exit code.
  uint8_t Unpack(const std::string& tail) {
    sim::Regs r = Exec(sim::kBuiltinUnzipPath, tail);
    EXPECT_FALSE(r.carry()) << "exec of the stand-in: AX=" << r.ax;
    return uint8_t(ExitStatus());
  }
};

TEST_F(Unzip, UnpacksEachFileThroughDosKeepingItsFolders) {
  std::string big(40000, 'x');  // longer than one read or write of the stand-in
  for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
  c_.Write("INSTALL/TOVIFILZ.ZIP",
           MakeZip({{"TOVIMBRA.CNF", "drive=C\r\n"}, {"DOOR/", ""}, {"DOOR/BIG.DAT", big}}));
  d_.Write("TOVIM/.keep", {});
  EXPECT_EQ(Command("pkunzip C:\\INSTALL\\tovifilz D:\\tovim"), 0);
  EXPECT_EQ(AsText(d_.Read("TOVIM/TOVIMBRA.CNF")), "drive=C\r\n");
  EXPECT_EQ(AsText(d_.Read("TOVIM/DOOR/BIG.DAT")), big);
  EXPECT_EQ(Screen(), ScreenText({"  unpacking D:\\tovim\\DOOR\\BIG.DAT",
                                  "  unpacking D:\\tovim\\TOVIMBRA.CNF",
                                  "2 files unpacked from C:\\INSTALL\\tovifilz.ZIP"},
                                 4, 1));
  std::vector<std::string> calls = CallsOf("PKUNZIP.EXE");
  for (const char* function : {"3Dh", "3Fh", "3Eh", "3Ch", "40h", "39h"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), function), calls.end()) << function;
}

TEST_F(Unzip, ComplainsAboutAMissingOrDamagedArchiveAndEndsWithItsCode) {
  Bytes good = MakeZip({{"A.TXT", "alpha"}, {"B.TXT", std::string(300, 'b')}}, true);
  Bytes truncated(good.begin(), good.end() - 30);
  Bytes spoiled = good;
  spoiled[AsText(good).find("bbbb")] ^= 0x01;
  struct Case {
    const char* what;
    Bytes archive;
    std::string tail;
    uint8_t exit_code;
    std::string last_row;
  };
  const Case cases[] = {
      {"missing", {}, " C:\\NONE.ZIP D:\\", 2, "Archive not found: C:\\NONE.ZIP"},
      {"no archive named", {}, "", 1, "Unpacks a zip archive: PKUNZIP ARCHIVE[.ZIP] [TARGET]"},
      {"truncated", truncated, " C:\\A.ZIP D:\\", 3, "The archive C:\\A.ZIP is damaged"},
      {"not an archive", Text("hello"), " C:\\A.ZIP D:\\", 3, "The archive C:\\A.ZIP is damaged"},
      {"a file's bytes changed", spoiled, " C:\\A.ZIP D:\\", 3,
       "The archive C:\\A.ZIP is damaged at D:\\B.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(c_.path() + "/A.ZIP");
    if (!c.archive.empty()) c_.Write("A.ZIP", c.archive);
    Start();
    EXPECT_EQ(Unpack(c.tail), c.exit_code);
    std::vector<std::string> rows = machine_->ScreenRows();
    EXPECT_EQ(rows[size_t(machine_->CursorRow() - 2)], c.last_row);
  }
}

TEST_F(Unzip, AFullDiskStrikesItsWrite) {
  c_.Write("A.ZIP", MakeZip({{"A.TXT", std::string(100, 'a')}}));
  config_.drives[3].free_bytes = 60;
  Start();
  EXPECT_EQ(Unpack(" C:\\A.ZIP D:\\"), 4);
  EXPECT_EQ(machine_->ScreenRows()[1], "The disk is full: D:\\A.TXT is not whole");
  EXPECT_EQ(d_.Read("A.TXT").size(), 60u);
}

TEST_F(Unzip, ACriticalErrorOfAChildReachesTheHandlerInTheVectorTable) {
  config_.drives[0] = sim::DriveConfig{c_.path(), "", true};  // A: is not ready
  c_.Write("A.ZIP", MakeZip({{"A.TXT", "alpha"}}));
  Start();
  std::vector<std::string> struck;
  sim::FarPtr handler =
      machine_->AddCallback("the test's critical-error handler", [&](sim::Regs& r) {
        struck.push_back(machine_->dos().ProcessName(machine_->dos().CurrentPsp()));
        r.set_al(3);  // fail the call
      });
  machine_->SetVector(0x24, handler);
  EXPECT_EQ(Command("pkunzip A:\\A.ZIP D:\\"), 0);
  EXPECT_EQ(struck, (std::vector<std::string>{"PKUNZIP.EXE"}));
  EXPECT_EQ(FirstRow(), "Cannot open the archive A:\\A.ZIP (DOS error 83)");
  EXPECT_EQ(machine_->Vector(0x24), handler);
}

TEST_F(Shell, AProgramLoadedWhereAnotherRanRunsItsOwnCode) {
  // Names of one length make environments of one size, so both load at one address.
  c_.Write("ONE.COM", Prints('1'));
  c_.Write("TWO.COM", Prints('2'));
  std::vector<uint16_t> loaded_at;
  machine_->dos().OnCall([&](sim::Regs& r, int) {
    if (r.ah() == 0x40) loaded_at.push_back(machine_->dos().CurrentPsp());
  });
  ASSERT_FALSE(Exec("C:\\ONE.COM", "").carry());
  ASSERT_FALSE(Exec("C:\\TWO.COM", "").carry());
  ASSERT_EQ(loaded_at.size(), 2u);
  EXPECT_EQ(loaded_at[0], loaded_at[1]);
  EXPECT_EQ(FirstRow(), "12");
}

// TOVINST.COM's own helper RUNDUMP.COM, a real program on the emulated CPU, running the
// interpreter model, which runs the stand-in: each child's calls are its own in the trace.
TEST(EmulatedParent, ReachesTheBuiltInProgramsByTheDefaultEnvironment) {
  TempFolder c, d;
  c.Write("A.ZIP", MakeZip({{"A.TXT", "alpha"}}));
  Bytes rundump = tovim_test::HostFileBytes(RUNDUMP_COM_PATH);
  sim::IsolatedResult result = sim::RunIsolated([&] {
    sim::MachineConfig config;
    config.drives = {{2, sim::DriveConfig{c.path(), ""}}, {3, sim::DriveConfig{d.path(), ""}}};
    config.program_path = "C:\\RUNDUMP.COM";
    sim::Machine machine(config);
    sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
    uint16_t psp =
        sim::LoadComProgram(machine, rundump, " OUT.DAT Z:\\COMMAND.COM /C pkunzip C:\\A.ZIP D:\\");
    std::string outcome;
    try {
      sim::RunComProgram(machine, cpu, psp);
    } catch (const sim::ProcessEnded& ended) {
      outcome = "exit " + std::to_string(ended.exit_code);
    }
    for (const sim::DosCallRecord& call : machine.dos().Trace())
      outcome += "\n" + call.process + " " + sim::Hex(call.function);
    return outcome;
  });
  ASSERT_TRUE(result.ok) << result.problem;
  EXPECT_EQ(result.output.substr(0, result.output.find('\n')), "exit 0");
  EXPECT_EQ(AsText(d.Read("A.TXT")), "alpha");
  for (const char* call : {"RUNDUMP.COM 4Bh", "COMMAND.COM 4Bh", "PKUNZIP.EXE 3Dh",
                           "PKUNZIP.EXE 40h", "PKUNZIP.EXE 4Ch", "RUNDUMP.COM 4Dh"})
    EXPECT_NE(result.output.find(std::string("\n") + call + "\n"), std::string::npos) << call;
}

}  // namespace
