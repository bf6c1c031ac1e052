// The door's start at the end of a whole run: the start-up batch file, the command the
// interpreter gets, the machine as the installer leaves it to the door, the resident loader's
// memory and INT 2Fh vector, and every way this last step can stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "artefact_paths.h"
#include "dos/dos_symbols.h"
#include "installer/text.h"
#include "sim/dos/dos.h"
#include "sim/dos/drive.h"
#include "sim/programs/builtin.h"
#include "startup/loader_layout.h"
#include "startup/replace_program.h"
#include "tests/support/expected_reports.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace tovim_test {
namespace {

using Bytes = std::vector<uint8_t>;
using sim::Hex4;
using CallHook = std::function<void(sim::Machine&, sim::Regs&)>;

const std::string kDoorStarted = "Tovimbra door started: tovimbra.cnf";

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A memory block as DOS keeps it, in the header paragraph before `segment`.
struct Block {
  uint16_t owner;
  uint16_t paragraphs;
};

Block BlockAt(const sim::Machine& machine, uint16_t segment) {
  uint32_t header = sim::Memory::Linear(uint16_t(segment - 1), 0);
  return Block{machine.memory().Read16(header + 1), machine.memory().Read16(header + 3)};
}

uint16_t EnvironmentOf(const sim::Machine& machine, uint16_t psp) {
  return machine.memory().Read16(sim::Memory::Linear(psp, 0x2C));
}

std::string TextAt(const sim::Machine& machine, uint32_t at) {
  std::string text;
  for (; machine.memory().Read8(at) != 0; ++at) text += char(machine.memory().Read8(at));
  return text;
}

// Whether the path a call takes in DS:DX holds `name`, whatever the case of either.
bool CallNames(const sim::Machine& machine, const sim::Regs& r, std::string name) {
  std::string path = TextAt(machine, sim::Memory::Linear(r.ds, r.dx));
  return sim::UpperCase(path).find(sim::UpperCase(name)) != std::string::npos;
}

// Whether a call is the batch file's deletion (its search or the deletion itself).
bool NamesBatchFile(const sim::Machine& machine, const sim::Regs& r) {
  return (r.ah() == 0x4E || r.ah() == 0x41) && CallNames(machine, r, "tovimdgo.bat");
}

// The installer's environment replaced by `entries` once it starts on the batch file, after
// the extractor has run with the one it was given. The new block is no longer than the old.
CallHook EnvironmentAtTheBatchFile(std::vector<std::string> entries) {
  return [entries](sim::Machine& machine, sim::Regs& r) {
    if (!NamesBatchFile(machine, r)) return;
    std::string block;
    for (const std::string& entry : entries) block += entry + '\0';
    block += '\0';
    uint16_t environment = EnvironmentOf(machine, machine.dos().CurrentPsp());
    machine.memory().WriteBytes(sim::Memory::Linear(environment, 0), block.data(), block.size());
  };
}

// What the machine showed at two moments: when the loader asks DOS to run the interpreter,
// and at the door's first DOS call. Written into a host file, since the emulated way runs the
// machine in a child process.
class Moments {
 public:
  void Watch(sim::Machine& machine, CallHook also) const {
    std::string file = folder_ / "moments.txt";
    // The vectors that the installer takes over and gives back, or leaves alone, as it finds
    // them: the keyboard, break and critical-error vectors.
    auto handler_vectors = [&machine] {
      return std::vector<sim::FarPtr>{machine.Vector(0x09), machine.Vector(0x23),
                                      machine.Vector(0x24)};
    };
    std::vector<sim::FarPtr> found = handler_vectors();
    machine.dos().OnCall([&machine, file, also, found, handler_vectors](sim::Regs& r, int) {
      if (also) also(machine, r);
      uint16_t psp = machine.dos().CurrentPsp();
      std::ofstream out(file, std::ios::app);
      if (r.ah() == 0x4B && r.ds == psp + LOADER_PSP_PARAGRAPHS) {
        uint32_t tail = machine.memory().ReadFar(sim::Memory::Linear(r.es, r.bx) + 2).linear();
        uint8_t count = machine.memory().Read8(tail);
        std::string text;
        for (int i = 0; i < count; ++i) text += char(machine.memory().Read8(tail + 1 + i));
        // The far addresses of the two control blocks, at 06h and 0Ah of the parameter block.
        sim::FarPtr first = machine.memory().ReadFar(sim::Memory::Linear(r.es, r.bx) + 0x06);
        sim::FarPtr second = machine.memory().ReadFar(sim::Memory::Linear(r.es, r.bx) + 0x0A);
        out << "exec.cursor=" << machine.CursorRow() << "," << machine.CursorColumn() << ","
            << machine.CursorVisible() << "\n"
            << "exec.path=" << TextAt(machine, sim::Memory::Linear(r.ds, r.dx)) << "\n"
            << "exec.tail=" << text << "\n"
            << "exec.count=" << int(count) << "\n"
            << "exec.fcbs=" << Hex4(first.segment) << ":" << Hex4(first.offset) << " "
            << Hex4(second.segment) << ":" << Hex4(second.offset) << "\n"
            << "exec.end=" << int(machine.memory().Read8(tail + 1 + count)) << ","
            << int(machine.memory().Read8(tail + 2 + count)) << "\n"
            << "installer.psp=" << psp << "\n";
        return;
      }
      if (machine.dos().ProcessName(psp) != "TOVIMBRA.EXE") return;
      std::map<std::string, std::string> seen = Read(file);
      if (seen.count("door.block") || !seen.count("installer.psp")) return;
      uint16_t installer = uint16_t(std::stoi(seen["installer.psp"]));
      sim::FarPtr terminate = machine.memory().ReadFar(sim::Memory::Linear(installer, 0x0A));
      out << "door.handlers=" << (handler_vectors() == found ? "as found" : "changed") << "\n"
          << "door.terminate=" << Hex4(terminate.segment) << ":" << Hex4(terminate.offset) << "\n";
      Block own = BlockAt(machine, installer);
      Block environment = BlockAt(machine, EnvironmentOf(machine, installer));
      sim::FarPtr multiplex = machine.Vector(0x2F);
      out << "door.block=" << own.owner << "," << Hex4(own.paragraphs) << "\n"
          << "door.environment=" << environment.owner << "\n"
          << "door.multiplex=" << Hex4(multiplex.segment) << ":" << Hex4(multiplex.offset) << "\n";
    });
  }

  std::map<std::string, std::string> Seen() const { return Read(folder_ / "moments.txt"); }

 private:
  static std::map<std::string, std::string> Read(const std::string& file) {
    std::map<std::string, std::string> seen;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      size_t equals = line.find('=');
      seen[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return seen;
  }

  TempFolder folder_;
};

// Drive C: holds the sample package in C:\INSTALL, the start directory; the environment is
// the machine's own (the interpreter model and the extractor stand-in on Z:).
class DoorStartRun {
 protected:
  DoorStartRun() {
    disk_.MakeFolder("INSTALL");
    disk_.Write("INSTALL/TOVIFILZ.ZIP", HostFileBytes(TOVIFILZ_ZIP_PATH));
    scenario_.machine.drives = {{2, sim::DriveConfig{disk_.path(), "INSTALL"}}};
    scenario_.machine.current_drive = 2;
  }

  Outcome Run(Way way, const std::string& keys = "C\r") {
    scenario_.keys = keys;
    const Moments* moments = &moments_;
    CallHook hook = on_call_;
    auto set_up = set_up_;
    scenario_.prepare = [moments, hook, set_up](sim::Machine& machine) {
      if (set_up) set_up(machine);
      moments->Watch(machine, hook);
    };
    scenario_.finish = finish_;
    return RunScenario(way, scenario_);
  }

  // The screen of the last edit and the start message, then `later` and the cursor.
  static std::string DoorScreen(const std::vector<std::string>& later, int cursor_row,
                                int cursor_column) {
    std::vector<std::string> rows = {kModifyingSettings, kStartingDoor};
    rows.insert(rows.end(), later.begin(), later.end());
    return ScreenText(rows, cursor_row, cursor_column);
  }

  // Whether the loader asked DOS to run the interpreter.
  bool InterpreterStarted() const { return moments_.Seen().count("exec.path") != 0; }

  TempFolder disk_;
  Scenario scenario_;
  CallHook on_call_;
  std::function<void(sim::Machine&)> set_up_;  // more of the machine, before the run
  std::function<void(sim::Machine&)> finish_;  // a look at the machine after the run
  Moments moments_;
};

class DoorStart : public DoorStartRun, public testing::TestWithParam<Way> {
 protected:
  Outcome Run(const std::string& keys = "C\r") { return DoorStartRun::Run(GetParam(), keys); }
};

// The answer C, started in C:\INSTALL: the batch file is the 51 bytes of its four lines, the
// interpreter gets "/C " and the door's command line with the cursor shown at the start of the
// third row, finds the door in C:\TOVIM and runs it there; the installer's caller sees exit
// code 0 and every vector as it was.
TEST_P(DoorStart, WritesTheBatchFileAndRunsTheDoorThroughTheInterpreter) {
  Outcome outcome = Run();
  ASSERT_EQ(outcome.fault, "");
  EXPECT_EQ(disk_.Read("TOVIM/TOVIMDGO.BAT"), AsBytes(ExpectedBatchFile("C:\\tovim")));
  EXPECT_EQ(disk_.Read("TOVIM/TOVIMDGO.BAT").size(), 51u);
  std::map<std::string, std::string> seen = moments_.Seen();
  EXPECT_EQ(seen["exec.path"], "Z:\\COMMAND.COM");
  EXPECT_EQ(seen["exec.tail"], "/C " + kDoorCommandLine);
  EXPECT_EQ(seen["exec.count"], "28");
  EXPECT_EQ(seen["exec.end"], "13,0");
  EXPECT_EQ(seen["exec.fcbs"], "FFFF:FFFF FFFF:FFFF");
  EXPECT_EQ(seen["exec.cursor"], "3,1,1");
  EXPECT_TRUE(disk_.Has("TOVIM/DOOR.LOG")) << "the door ran in C:\\TOVIM";
  EXPECT_EQ(outcome.Screen(), DoorScreen({kDoorStarted}, 4, 1));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
}

// The drive letter as typed: the lines name c: and c:\tovim.
TEST_P(DoorStart, WritesTheBatchFileInTheCaseOfTheAnswer) {
  Outcome outcome = Run("c\r");
  ASSERT_EQ(outcome.fault, "");
  EXPECT_EQ(disk_.Read("TOVIM/TOVIMDGO.BAT"), AsBytes(ExpectedBatchFile("c:\\tovim")));
}

// While the door runs, the installer keeps its 31h paragraphs and its environment, INT 2Fh
// points at its loader, the keyboard, break and critical-error vectors are the ones found
// before the installer ran (the interpreter model sets none of its own), and the installer's
// process ends through the loader's terminate guard; afterwards every vector is as it was and
// DOS has both blocks back.
TEST_P(DoorStart, KeepsOnlyTheLoaderWhileTheDoorRuns) {
  Outcome outcome = Run();
  ASSERT_EQ(outcome.fault, "");
  std::map<std::string, std::string> seen = moments_.Seen();
  ASSERT_FALSE(seen["installer.psp"].empty());
  uint16_t installer = uint16_t(std::stoi(seen["installer.psp"]));
  EXPECT_EQ(seen["door.block"], std::to_string(installer) + ",0031");
  EXPECT_EQ(seen["door.environment"], std::to_string(installer));
  EXPECT_EQ(seen["door.multiplex"], Hex4(installer + LOADER_PSP_PARAGRAPHS) + ":0000");
  EXPECT_EQ(seen["door.handlers"], "as found");
  EXPECT_EQ(seen["door.terminate"],
            Hex4(installer + LOADER_PSP_PARAGRAPHS) + ":" + Hex4(LOADER_TERMINATE_GUARD));
  EXPECT_TRUE(outcome.vectors_restored);
}

// What a whole run leaves once the loader has ended, with INT 2Fh found at a handler of the
// test's that marks the calls reaching it; written into a host file, since the emulated way runs
// the machine in a child process. The door is the package's, or CHAIN2F.COM put in its place
// once the package is unpacked: a door session that leaves a program hooked into INT 2Fh after
// the loader, which counts the calls reaching it at offset 104h of its segment and passes them
// on. Two calls are made after the run: one of no one's, then the loader's probe. On DOS 2.x
// as on 5.0.
class DoorStartLeftBehind : public DoorStartRun,
                            public testing::TestWithParam<std::tuple<Way, int>> {
 protected:
  void RunWith(bool chainer) {
    scenario_.machine.dos_major = uint8_t(std::get<1>(GetParam()));
    std::string file = disk_ / "left.txt";
    auto found = std::make_shared<std::vector<sim::FarPtr>>();
    set_up_ = [found](sim::Machine& machine) {
      machine.SetVector(0x2F,
                        machine.AddCallback("test multiplex", [](sim::Regs& r) { r.bx = 0xBEEF; }));
      *found = machine.VectorTable();
    };
    const TempFolder* disk = &disk_;
    if (chainer)
      on_call_ = [disk](sim::Machine& machine, sim::Regs& r) {
        if (NamesBatchFile(machine, r))
          disk->Write("TOVIM/TOVIMBRA.EXE", HostFileBytes(CHAIN2F_COM_PATH));
      };
    finish_ = [file, found](sim::Machine& machine) {
      std::ofstream out(file);
      std::vector<sim::FarPtr> vectors = machine.VectorTable();
      sim::FarPtr multiplex = vectors[0x2F];
      vectors[0x2F] = (*found)[0x2F];
      out << "others=" << (vectors == *found ? "as found" : "changed") << "\n"
          << "multiplex=" << (multiplex == (*found)[0x2F] ? "as found" : Hex4(multiplex.offset))
          << "\n";
      std::map<uint16_t, std::string> blocks;
      for (const sim::MemoryBlock& block : machine.dos().MemoryBlocks())
        if (block.owner != 0)
          blocks[block.owner] += (blocks[block.owner].empty() ? "" : ",") + Hex4(block.paragraphs);
      for (const auto& [owner, paragraphs] : blocks)
        out << "block." << owner << "=" << paragraphs << "\n";
      uint32_t count = sim::Memory::Linear(multiplex.segment, 0x104);
      const char* names[] = {"other", "probe"};
      for (uint16_t key : {uint16_t(0x1234), uint16_t(LOADER_PROBE_KEY)}) {
        uint16_t before = machine.memory().Read16(count);
        sim::Regs r;
        r.ax = key;
        r.cx = LOADER_SIGNATURE_1;
        r.dx = LOADER_SIGNATURE_2;
        machine.Interrupt(0x2F, r);
        out << names[key == LOADER_PROBE_KEY] << "=" << Hex4(r.bx) << " " << Hex4(r.cx) << " "
            << (machine.memory().Read16(count) - before) << "\n";
      }
    };
    outcome_ = DoorStartRun::Run(std::get<0>(GetParam()));
    seen_ = moments_.Seen();
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      size_t equals = line.find('=');
      left_[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }

  // The sizes of the blocks DOS holds for `owner` after the run, in chain order; empty for none.
  std::string BlocksOf(uint16_t owner) { return left_["block." + std::to_string(owner)]; }

  Outcome outcome_;
  std::map<std::string, std::string> seen_, left_;
};

// The chainer hooked INT 2Fh after the loader, so the loader stays: its 31h paragraphs, not its
// environment, are all of the installer that is left; the chainer is still called and passes
// each call on through the loader to the handler found before the installer ran; the loader
// answers its probe no more. Every other vector is as it was, and the caller sees exit code 0
// from a process that stayed resident.
TEST_P(DoorStartLeftBehind, TheLoaderStaysBehindAProgramThatHookedInt2fhAfterIt) {
  RunWith(true);
  ASSERT_EQ(outcome_.fault, "");
  ASSERT_FALSE(seen_["installer.psp"].empty());
  uint16_t installer = uint16_t(std::stoi(seen_["installer.psp"]));
  EXPECT_EQ(seen_["door.multiplex"], Hex4(installer + LOADER_PSP_PARAGRAPHS) + ":0000")
      << "the door found the loader's handler in INT 2Fh";
  EXPECT_EQ(outcome_.exit_code, 0);
  EXPECT_EQ(outcome_.termination, 3) << "the caller learns that the process stayed resident";
  EXPECT_EQ(left_["others"], "as found");
  EXPECT_EQ(left_["multiplex"], "010A") << "the chainer's handler";
  EXPECT_EQ(BlocksOf(installer), "0031") << "the loader's block, without the environment";
  EXPECT_EQ(left_["other"], "BEEF " + Hex4(LOADER_SIGNATURE_1) + " 1");
  EXPECT_EQ(left_["probe"], "BEEF " + Hex4(LOADER_SIGNATURE_1) + " 1") << "passed on, not answered";
}

// With the package's own door, which leaves nothing resident, nothing of the installer is left:
// INT 2Fh and every other vector are as found, and DOS holds no block for the installer.
TEST_P(DoorStartLeftBehind, NothingOfTheInstallerStaysWithoutSuchAProgram) {
  RunWith(false);
  ASSERT_EQ(outcome_.fault, "");
  ASSERT_FALSE(seen_["installer.psp"].empty());
  uint16_t installer = uint16_t(std::stoi(seen_["installer.psp"]));
  EXPECT_TRUE(disk_.Has("TOVIM/DOOR.LOG")) << "the door ran";
  EXPECT_EQ(outcome_.exit_code, 0);
  EXPECT_EQ(left_["others"], "as found");
  EXPECT_EQ(left_["multiplex"], "as found");
  EXPECT_EQ(BlocksOf(installer), "");
}

INSTANTIATE_TEST_SUITE_P(
    Versions, DoorStartLeftBehind,
    testing::Combine(testing::Values(Way::kNative, Way::kEmulated), testing::Values(2, 5)),
    [](const testing::TestParamInfo<std::tuple<Way, int>>& info) {
      return std::string(std::get<0>(info.param) == Way::kNative ? "Native" : "Emulated") + "Dos" +
             std::to_string(std::get<1>(info.param));
    });

// Without the batch file in the main directory, the step stops at its deletion: nothing is
// written and the door is not started.
TEST_P(DoorStart, StopsWith53WithoutTheBatchFile) {
  std::string batch = disk_ / "TOVIM/TOVIMDGO.BAT";
  on_call_ = [batch](sim::Machine& machine, sim::Regs& r) {
    if (NamesBatchFile(machine, r)) std::remove(batch.c_str());
  };
  Outcome outcome = Run();
  ASSERT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.Screen(),
            DoorScreen({"", ExpectedReport(kFileNotFoundNumber, kAtBatchDeletion)}, 4, 26));
  EXPECT_FALSE(disk_.Has("TOVIM/TOVIMDGO.BAT"));
  EXPECT_FALSE(InterpreterStarted());
  EXPECT_FALSE(disk_.Has("TOVIM/DOOR.LOG"));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
}

// A Ctrl+Break pressed while the settings file is rewritten ends the run at this step's first
// message, which is not shown: the packed batch file stays and nothing is started.
TEST_P(DoorStart, ABreakFromTheSettingsRewriteEndsTheRunBeforeTheMessage) {
  on_call_ = [](sim::Machine& machine, sim::Regs& r) {
    if (r.ah() == 0x3D && CallNames(machine, r, "tovimbra.cfg"))
      machine.PressKey(sim::KeyPress{0x46, 0x0000, sim::kCtrl});
  };
  Outcome outcome = Run();
  ASSERT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.Screen(), ScreenText({kModifyingSettings}, 2, 1));
  EXPECT_EQ(disk_.Read("TOVIM/TOVIMDGO.BAT"),
            HostFileBytes(std::string(TOVIM_PACKAGE_DIR) + "/tovimdgo.bat"));
  EXPECT_FALSE(InterpreterStarted());
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
}

// COMSPEC as the door's start finds it. Missing, it stops the run with 5 once the batch file is
// written, with the machine as it was; present but naming nothing DOS can run, the loader says
// so on one line and ends with exit code 0, every vector given back.
struct ComspecCase {
  const char* name;
  std::vector<std::string> environment;
  std::vector<std::string> later;  // the rows after the start message
  int cursor_row, cursor_column;
  bool interpreter_started;
};

void PrintTo(const ComspecCase& c, std::ostream* out) { *out << c.name; }

const ComspecCase kComspecCases[] = {
    {"Missing",
     {"PATH=Z:\\"},
     {"", ExpectedReport(kNoInterpreterNumber, kAtReplaceProgram)},
     4,
     25,
     false},
    {"NamedLikeIt",
     {"COMSPECX=Z:\\COMMAND.COM"},
     {"", ExpectedReport(kNoInterpreterNumber, kAtReplaceProgram)},
     4,
     25,
     false},
    {"Empty", {"COMSPEC="}, {kCannotLoadComspec}, 4, 1, true},
    {"ADirectory", {"COMSPEC=C:\\TOVIM"}, {kCannotLoadComspec}, 4, 1, true},
    {"NoProgram", {"COMSPEC=C:\\NONE.COM"}, {kCannotLoadComspec}, 4, 1, true},
};

class DoorStartComspec : public DoorStartRun,
                         public testing::TestWithParam<std::tuple<Way, ComspecCase>> {};

TEST_P(DoorStartComspec, StopsOrSaysWhyTheInterpreterDidNotStart) {
  const ComspecCase& c = std::get<1>(GetParam());
  on_call_ = EnvironmentAtTheBatchFile(c.environment);
  Outcome outcome = DoorStartRun::Run(std::get<0>(GetParam()));
  ASSERT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.Screen(), DoorScreen(c.later, c.cursor_row, c.cursor_column));
  EXPECT_EQ(disk_.Read("TOVIM/TOVIMDGO.BAT").size(), 51u) << "the batch file comes first";
  EXPECT_EQ(InterpreterStarted(), c.interpreter_started);
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
}

std::string ComspecCaseName(const testing::TestParamInfo<std::tuple<Way, ComspecCase>>& info) {
  return std::string(std::get<1>(info.param).name) +
         (std::get<0>(info.param) == Way::kNative ? "Native" : "Emulated");
}

INSTANTIATE_TEST_SUITE_P(Cases, DoorStartComspec,
                         testing::Combine(testing::Values(Way::kNative, Way::kEmulated),
                                          testing::ValuesIn(kComspecCases)),
                         ComspecCaseName);

// An entry where a file that the run writes anew lies in the main directory, of a kind that the
// deletion of that file would not take: a hidden, system or read-only file, a directory. The
// run decides before it changes anything, as the deletion decides: no normal file is none (53),
// a read-only one is refused (75); the entry stays as it was and no copy is left beside it.
struct EntryCase {
  std::string name;
  const char* file;
  uint8_t attributes;             // 0 for a directory in the file's place
  std::vector<std::string> rows;  // the screen from its last clear on, the report last
};

void PrintTo(const EntryCase& c, std::ostream* out) { *out << c.name; }

constexpr uint8_t kDirectoryEntry = 0;
constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04;

// The screens: the companion file is checked before its screen clear, so its report stands
// below the extraction's lines; the other three after their messages.
std::vector<EntryCase> EntryCases() {
  struct File {
    const char* name;
    std::vector<std::string> before;  // the rows before the report, empty for the companion
    const char* test_name;            // the file's name in a test's name
    int location;
  };
  struct Kind {
    const char* name;
    uint8_t attributes;
    int number;
  };
  std::vector<EntryCase> cases;
  for (const File& f :
       {File{"QUORVEL.CNF", {}, "QuorvelCnf", kAtCompanionCheck},
        File{"TOVIMBRA.CNF", {kModifyingConfiguration}, "TovimbraCnf", kAtRewriteConfiguration},
        File{"TOVIMBRA.CFG", {kModifyingSettings}, "TovimbraCfg", kAtRewriteSettings},
        File{"TOVIMDGO.BAT", {kModifyingSettings, kStartingDoor}, "TovimdgoBat", kAtBatchDeletion}})
    for (const Kind& k : {Kind{"Hidden", kHidden, kFileNotFoundNumber},
                          Kind{"System", kSystem, kFileNotFoundNumber},
                          Kind{"Directory", kDirectoryEntry, kFileNotFoundNumber},
                          Kind{"ReadOnly", kReadOnly, kAccessDeniedNumber},
                          Kind{"HiddenReadOnly", kHidden | kReadOnly, kFileNotFoundNumber}}) {
      std::vector<std::string> rows = f.before;
      rows.push_back("");
      rows.push_back(ExpectedReport(k.number, f.location));
      cases.push_back({std::string(k.name) + f.test_name, f.name, k.attributes, rows});
    }
  return cases;
}

// Gives the entry `path` (a DOS path) its attributes through DOS, the path handed over in
// memory that nothing of the run uses (0060:0000).
void SetAttributes(sim::Machine& machine, const std::string& path, uint8_t attributes) {
  machine.memory().WriteBytes(sim::Memory::Linear(0x60, 0), path.c_str(), path.size() + 1);
  sim::Regs r;
  r.ax = 0x4301;
  r.cx = attributes;
  r.ds = 0x60;
  r.dx = 0;
  machine.Interrupt(0x21, r);
}

class DoorStartEntry : public DoorStartRun,
                       public testing::TestWithParam<std::tuple<Way, EntryCase>> {};

TEST_P(DoorStartEntry, IsDecidedOnAsItsDeletionWouldBeBeforeAnythingChanges) {
  const EntryCase& c = std::get<1>(GetParam());
  std::string name = "TOVIM/" + std::string(c.file);
  std::string host = disk_ / name;
  std::string content_file = disk_ / "content.txt";
  uint8_t attributes = c.attributes;
  std::string dos_path = std::string("C:\\TOVIM\\") + c.file;
  // The entry takes its kind when the installer first looks for the file, after the
  // extraction unpacked it; what it held is kept for the comparison.
  on_call_ = [=, done = std::make_shared<bool>(false)](sim::Machine& machine, sim::Regs& r) {
    if (*done || r.ah() != 0x4E || !CallNames(machine, r, c.file)) return;
    *done = true;
    std::filesystem::copy_file(host, content_file);
    if (attributes == kDirectoryEntry) {
      std::filesystem::remove(host);
      std::filesystem::create_directory(host);
      std::ofstream(host + "/X.TXT") << "x";
    } else {
      SetAttributes(machine, dos_path, attributes);
    }
  };
  Outcome outcome = DoorStartRun::Run(std::get<0>(GetParam()));
  ASSERT_EQ(outcome.fault, "");
  ASSERT_TRUE(disk_.Has("content.txt")) << "the installer never looked for " << c.file;
  std::vector<std::string> rows = outcome.rows;
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  if (c.rows.size() == 2) {
    // The report goes where the installer's own next text would have gone after the
    // extraction message, over the extractor's lines, as after any failure right after it.
    auto message = std::find(rows.begin(), rows.end(), kUnarchieving);
    ASSERT_LT(message + 2, rows.end()) << outcome.Screen();
    EXPECT_EQ((message + 2)->rfind(c.rows[1], 0), 0u) << outcome.Screen();
    for (const std::string& row : rows)
      EXPECT_EQ(row.find(kModifyingWord), std::string::npos) << row;
  } else {
    EXPECT_EQ(outcome.Screen(),
              ScreenText(c.rows, int(c.rows.size()), int(c.rows.back().size()) + 1));
  }
  if (attributes == kDirectoryEntry)
    EXPECT_TRUE(disk_.Has(name + "/X.TXT"));
  else
    EXPECT_EQ(disk_.Read(name), disk_.Read("content.txt"));
  EXPECT_FALSE(disk_.Has("TOVIM/TOVIMNEW.$$$"));
  EXPECT_FALSE(disk_.Has("TOVIM/TOVIMOLD.$$$"));
  EXPECT_FALSE(InterpreterStarted());
  EXPECT_EQ(outcome.exit_code, 0);
}

std::string EntryCaseName(const testing::TestParamInfo<std::tuple<Way, EntryCase>>& info) {
  return std::string(std::get<1>(info.param).name) +
         (std::get<0>(info.param) == Way::kNative ? "Native" : "Emulated");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DoorStartEntry,
                         testing::Combine(testing::Values(Way::kNative, Way::kEmulated),
                                          testing::ValuesIn(EntryCases())),
                         EntryCaseName);

// A critical error while DOS loads the interpreter for the loader (its drive stops answering)
// goes to the handler found before the installer ran, as without it. Answered Abort (DOS's own
// question), it ends the loader's process: its terminate guard gives INT 2Fh and INT 22h back,
// and DOS the loader's memory. Answered Fail (a handler of the caller's), the load fails: the
// loader says so and ends. Either way every vector is as the installer found it.
class DoorStartNotReady : public DoorStart {
 protected:
  // The run with COMSPEC on drive A:, which is not ready; `answer` is the answer of a handler
  // of the caller's on INT 24h, 0 to leave DOS's own there.
  Outcome RunWithFoundAnswer(uint8_t answer) {
    scenario_.machine.drives[0] = sim::DriveConfig{disk_.path(), ""};
    scenario_.machine.drives[0].not_ready = true;
    set_up_ = [answer](sim::Machine& machine) {
      if (answer == 0) return;
      machine.SetVector(0x24, machine.AddCallback("caller's critical-error handler",
                                                  [answer](sim::Regs& r) { r.set_al(answer); }));
    };
    on_call_ = EnvironmentAtTheBatchFile({"COMSPEC=A:\\COMMAND.COM"});
    return Run();
  }
};

TEST_P(DoorStartNotReady, AnAbortEndsTheLoaderWithNothingLeft) {
  Outcome outcome = RunWithFoundAnswer(0);
  ASSERT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.Screen(), DoorScreen({}, 3, 1));
  EXPECT_TRUE(InterpreterStarted()) << "the loader asked DOS to run it";
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.termination, 2);
  EXPECT_TRUE(outcome.vectors_restored);
}

TEST_P(DoorStartNotReady, AFailedLoadIsReportedByTheLoader) {
  Outcome outcome = RunWithFoundAnswer(3);
  ASSERT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.Screen(), DoorScreen({kCannotLoadComspec}, 4, 1));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.termination, 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, DoorStartNotReady, testing::Values(Way::kNative, Way::kEmulated),
                         WayName);

// A break pressed while the loader gives memory back, with BREAK ON, goes to the break
// handler found before the installer ran, DOS's own, which ends the loader's process: the door
// does not run, and the terminate guard gives the vectors back as they were.
TEST_P(DoorStart, ABreakDuringTheLoadersCallsEndsItCleanly) {
  scenario_.machine.break_on = true;
  on_call_ = [](sim::Machine& machine, sim::Regs& r) {
    if (r.ah() == 0x4A && r.bx == LOADER_KEPT_PARAGRAPHS)
      machine.PressKey(sim::KeyPress{0x46, 0x0000, sim::kCtrl});
  };
  Outcome outcome = Run();
  ASSERT_EQ(outcome.fault, "");
  EXPECT_FALSE(InterpreterStarted());
  EXPECT_FALSE(disk_.Has("TOVIM/DOOR.LOG"));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.termination, 1);
  EXPECT_TRUE(outcome.vectors_restored);
}

// A critical error of the door's own (its disk is write-protected when it writes DOOR.LOG)
// reaches DOS's own question, as it would with the door run alone, and is answered Abort:
// the door ends there, before it could say that it cannot write its log, and the loader
// still ends cleanly. On DOS 2.x, which knows no Fail, as on 5.0.
class DoorStartDoorFault : public DoorStartRun,
                           public testing::TestWithParam<std::tuple<Way, int>> {};

TEST_P(DoorStartDoorFault, ReachesTheHandlerFoundBeforeTheInstaller) {
  scenario_.machine.dos_major = uint8_t(std::get<1>(GetParam()));
  on_call_ = [](sim::Machine& machine, sim::Regs&) {
    if (machine.dos().ProcessName(machine.dos().CurrentPsp()) == "TOVIMBRA.EXE")
      machine.Faults(2).SetWriteProtected(true);
  };
  Outcome outcome = DoorStartRun::Run(std::get<0>(GetParam()));
  ASSERT_EQ(outcome.fault, "");
  EXPECT_FALSE(disk_.Has("TOVIM/DOOR.LOG"));
  EXPECT_EQ(outcome.Screen(), DoorScreen({kDoorStarted}, 4, 1));
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.termination, 0);
  EXPECT_TRUE(outcome.vectors_restored);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, DoorStartDoorFault,
    testing::Combine(testing::Values(Way::kNative, Way::kEmulated), testing::Values(2, 5)),
    [](const testing::TestParamInfo<std::tuple<Way, int>>& info) {
      return std::string(std::get<0>(info.param) == Way::kNative ? "Native" : "Emulated") + "Dos" +
             std::to_string(std::get<1>(info.param));
    });

// At the door's first DOS call, four INT 2Fh calls as a program makes them: the probe, then
// each with one of its three words changed; the registers each gives back, one line a call,
// go into `file` (the emulated way runs the machine in a child process).
CallHook MultiplexCallsFromTheDoor(const std::string& file) {
  return [file](sim::Machine& machine, sim::Regs&) {
    if (machine.dos().ProcessName(machine.dos().CurrentPsp()) != "TOVIMBRA.EXE") return;
    if (std::ifstream(file)) return;
    std::ofstream out(file);
    struct Call {
      const char* name;
      uint16_t ax, cx, dx;
    };
    for (const Call& c :
         {Call{"probe", LOADER_PROBE_KEY, LOADER_SIGNATURE_1, LOADER_SIGNATURE_2},
          Call{"other key", LOADER_PROBE_KEY + 1, LOADER_SIGNATURE_1, LOADER_SIGNATURE_2},
          Call{"other first word", LOADER_PROBE_KEY, 0, LOADER_SIGNATURE_2},
          Call{"other second word", LOADER_PROBE_KEY, LOADER_SIGNATURE_1, 0}}) {
      sim::Regs r;
      r.ax = c.ax;
      r.cx = c.cx;
      r.dx = c.dx;
      r.bx = 0x1111;
      r.si = 0x2222;
      r.es = 0x3333;
      machine.Interrupt(0x2F, r);
      out << c.name << ": " << Hex4(r.ax) << " " << Hex4(r.bx) << " " << Hex4(r.cx) << " "
          << Hex4(r.dx) << " " << Hex4(r.si) << " " << Hex4(r.es) << "\n";
    }
  };
}

// The lines MultiplexCallsFromTheDoor writes when the loader of the installer at `installer`
// answers the probe and the three other calls come back with `bx_after` in BX, everything
// else as given.
std::string AnsweredProbeOnly(uint16_t installer, const std::string& bx_after) {
  const std::string key = Hex4(LOADER_PROBE_KEY), first = Hex4(LOADER_SIGNATURE_1),
                    second = Hex4(LOADER_SIGNATURE_2);
  return "probe: " + key + " 1111 " + Hex4(LOADER_ANSWER) + " " + second + " 2222 " +
         Hex4(installer + LOADER_PSP_PARAGRAPHS) + "\n" +
         "other key: " + Hex4(LOADER_PROBE_KEY + 1) + " " + bx_after + " " + first + " " + second +
         " 2222 3333\n" + "other first word: " + key + " " + bx_after + " 0000 " + second +
         " 2222 3333\n" + "other second word: " + key + " " + bx_after + " " + first +
         " 0000 2222 3333\n";
}

// While the door runs, the loader's multiplex handler answers its own key and signature with
// the answer word and its segment, every other register as it was, and passes every other
// call on to the vector it found, here a handler of the test's that marks the call.
TEST_P(DoorStart, TheLoaderAnswersItsProbeAndPassesEveryOtherCallOn) {
  std::string file = disk_ / "multiplex.txt";
  set_up_ = [](sim::Machine& machine) {
    machine.SetVector(0x2F,
                      machine.AddCallback("test multiplex", [](sim::Regs& r) { r.bx = 0xBEEF; }));
  };
  on_call_ = MultiplexCallsFromTheDoor(file);
  Outcome outcome = Run();
  ASSERT_EQ(outcome.fault, "");
  uint16_t installer = uint16_t(std::stoi(moments_.Seen()["installer.psp"]));
  EXPECT_EQ(HostFileText(file), AnsweredProbeOnly(installer, "BEEF"));
  EXPECT_TRUE(outcome.vectors_restored);
}

// With INT 2Fh at 0000h:0000h when the installer replaced itself, there is nothing to pass a
// call on to: the loader still answers its probe, and every other call comes back at once
// with every register as it was.
TEST_P(DoorStart, TheLoaderReturnsEveryOtherCallAtOnceWhenItFoundANullVector) {
  std::string file = disk_ / "multiplex.txt";
  set_up_ = [](sim::Machine& machine) { machine.SetVector(0x2F, sim::FarPtr{0, 0}); };
  on_call_ = MultiplexCallsFromTheDoor(file);
  Outcome outcome = Run();
  ASSERT_EQ(outcome.fault, "");
  uint16_t installer = uint16_t(std::stoi(moments_.Seen()["installer.psp"]));
  EXPECT_EQ(HostFileText(file), AnsweredProbeOnly(installer, "1111"));
  EXPECT_TRUE(disk_.Has("TOVIM/DOOR.LOG")) << "the door ran on after the calls";
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_TRUE(outcome.vectors_restored);
}

// A COMSPEC of 83 characters fills the loader's path field with its zero byte and starts the
// door; one of 84 does not fit and stops the run with 5 before anything changes. The extractor
// ran through both, since that call has no such field.
TEST_P(DoorStart, TakesACommandInterpreterPathOf83CharactersButNot84) {
  std::vector<uint8_t> interpreter;
  ASSERT_TRUE(sim::BuiltinDrive().ReadFile({"COMMAND.COM"}, &interpreter));
  for (const char* last : {"DDDDD", "DDDDDD"}) {
    SCOPED_TRACE(last);
    std::string folder =
        "AAAAAAAA/BBBBBBBB/CCCCCCCC/AAAAAAAA/BBBBBBBB/CCCCCCCC/AAAAAAAA/" + std::string(last);
    TempFolder disk;
    disk.MakeFolder("INSTALL");
    disk.Write("INSTALL/TOVIFILZ.ZIP", HostFileBytes(TOVIFILZ_ZIP_PATH));
    std::filesystem::create_directories(disk / folder);
    disk.Write(folder + "/COMMAND.COM", interpreter);
    std::string path = "C:\\" + folder + "\\COMMAND.COM";
    for (char& c : path) c = c == '/' ? '\\' : c;
    scenario_.machine.drives = {{2, sim::DriveConfig{disk.path(), "INSTALL"}}};
    scenario_.machine.environment = {"COMSPEC=" + path, "PATH=Z:\\"};
    Outcome outcome = Run();
    ASSERT_EQ(outcome.fault, "");
    EXPECT_EQ(disk.Read("TOVIM/TOVIMDGO.BAT").size(), 51u);
    if (path.size() == 83) {
      EXPECT_EQ(outcome.Screen(), DoorScreen({kDoorStarted}, 4, 1));
    } else {
      ASSERT_EQ(path.size(), 84u);
      EXPECT_EQ(outcome.Screen(),
                DoorScreen({"", ExpectedReport(kNoInterpreterNumber, kAtReplaceProgram)}, 4, 25));
    }
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(outcome.vectors_restored);
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, DoorStart, testing::Values(Way::kNative, Way::kEmulated),
                         WayName);

}  // namespace
}  // namespace tovim_test

namespace tovim_test {
namespace {

extern "C" {
extern const uint8_t ResidentLoaderCode[];
extern const uint8_t ResidentLoaderCodeEnd[];
}

// The native build puts the very bytes into memory that TOVINST.COM does: the loader's code
// and fixed fields, assembled once for each build from the same source.
TEST(ResidentLoader, IsTheSameInBothBuilds) {
  Bytes program = HostFileBytes(TOVINST_COM_PATH);
  ASSERT_GE(program.size() + 0x100, kDosLoaderCodeEnd);
  Bytes in_program(program.begin() + (kDosLoaderCodeOffset - 0x100),
                   program.begin() + (kDosLoaderCodeEnd - 0x100));
  EXPECT_EQ(Bytes(ResidentLoaderCode, ResidentLoaderCodeEnd), in_program);
  EXPECT_LE(in_program.size(), size_t(LOADER_PROGRAM_PATH));
  // The handler entry is a short jump to the handler.
  EXPECT_EQ(in_program[0], 0xEB);
  EXPECT_EQ(in_program[1], LOADER_HANDLER - 2);
}

// The command tail of the program replacement for a command line of any length: an empty one
// gives count 0 and the CR alone; a long one reaches the interpreter cut to 124 characters.
// The interpreter named here cannot be loaded, so the loader says so and ends with exit code 0.
TEST(ReplaceProgram, CutsTheCommandLineAndCountsTheTail) {
  struct Case {
    std::string command;
    std::string tail;
  };
  std::string long_command;
  for (int i = 0; i < 200; ++i) long_command += char('a' + i % 26);
  for (const Case& c : {Case{"", ""}, Case{long_command, "/C " + long_command.substr(0, 124)}}) {
    SCOPED_TRACE(c.command.size());
    Moments moments;
    Scenario scenario;
    scenario.machine.environment = {"COMSPEC=Z:\\NONE.COM"};
    scenario.prepare = [&moments](sim::Machine& machine) { moments.Watch(machine, nullptr); };
    Outcome outcome = RunPiece(
        [&c] { ReplaceProgram(CopyText(c.command.data(), uint16_t(c.command.size()))); }, scenario);
    ASSERT_EQ(outcome.fault, "");
    std::map<std::string, std::string> seen = moments.Seen();
    EXPECT_EQ(seen["exec.count"], std::to_string(c.tail.size()));
    EXPECT_EQ(seen["exec.tail"], c.tail);
    EXPECT_EQ(seen["exec.end"], "13,0");
    EXPECT_EQ(outcome.rows[0], kCannotLoadComspec);
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(outcome.vectors_restored);
  }
}

}  // namespace
}  // namespace tovim_test
