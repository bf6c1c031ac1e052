// Programs that take over an interrupt of the simulated PC and pass its calls on, as the
// resident programs people run do: a whole installation of the real TOVINST.COM runs under
// COUNT21.COM, which hooks INT 21h, exactly as it runs without it, and every DOS call of the
// run, its children's and the resident loader's among them, reaches the hook first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "sim/dos/dos.h"
#include "sim/pc/cpu.h"
#include "sim/system/load_program.h"
#include "sim/tool/isolated.h"
#include "sim/tool/leftovers.h"
#include "tests/support/door_log.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using tovim_test::TempFolder;

// Where COUNT21.COM keeps its count, in the segment the INT 21h vector names.
constexpr uint16_t kCountOffset = 0x104;

// What a run of the installation shows and leaves, in one text; and the counts of a hook.
struct Outcome {
  std::string run;
  long hook_count = -1;  // the calls the hook counted, -1 without a hook
  long traced = 0;       // the calls of the installation in the trace
};

// What the door's record says of its start, all but where memory lies: a resident program
// has blocks of its own, and the resident loader lies higher.
std::string DoorSaw(const std::vector<uint8_t>& record) {
  e2e::DoorLog log;
  std::string error;
  if (!e2e::ParseDoorLog(record, &log, &error)) return "unreadable: " + error;
  std::string text = std::string(1, log.drive) + ":\\" + log.directory + " tail \"" + log.tail +
                     "\" INT 2Fh at offset " + std::to_string(log.int2f_offset) + " screen";
  for (const std::string& row : log.screen_rows) text += " |" + row;
  return text;
}

// The sample package in C:\INSTALL, answer C, on into the door; with `hook_tail` set,
// COUNT21.COM is run first with that command tail and stays resident. Runs in a child process.
Outcome RunInstallation(const char* hook_tail, uint8_t dos_major) {
  TempFolder disk;
  fs::create_directories(disk / "INSTALL");
  fs::copy_file(TOVIFILZ_ZIP_PATH, disk / "INSTALL/TOVIFILZ.ZIP");
  sim::IsolatedResult result = sim::RunIsolated([&] {
    sim::MachineConfig config;
    config.dos_major = dos_major;
    config.drives = {{2, sim::DriveConfig{disk.path(), "INSTALL"}}};
    config.program_path = "C:\\INSTALL\\TOVINST.COM";
    sim::Machine machine(config);
    sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
    std::string text;
    size_t hook_calls = 0;
    if (hook_tail) {
      uint16_t psp = sim::LoadComProgram(machine, sim::ReadProgramFile(COUNT21_COM_PATH), hook_tail,
                                         "C:\\COUNT21.COM");
      try {
        sim::RunComProgram(machine, cpu, psp);
      } catch (const sim::ProcessEnded& ended) {
        if (ended.termination != 3) return std::string("the hook did not stay resident");
      }
      hook_calls = machine.dos().Trace().size();
    }
    sim::MachinePicture before = sim::TakePicture(machine);
    std::vector<sim::KeyPress> keys;
    std::string error;
    sim::ParseKeys("C\r", &keys, &error);
    machine.Type(keys);
    uint16_t psp = sim::LoadComProgram(machine, sim::ReadProgramFile(TOVINST_COM_PATH), "");
    try {
      sim::RunComProgram(machine, cpu, psp);
    } catch (const sim::ProcessEnded& ended) {
      text += "exit code " + std::to_string(ended.exit_code) + " termination " +
              std::to_string(ended.termination) + "\n";
    } catch (const sim::MachineFault& fault) {
      text += std::string("machine fault: ") + fault.what() + "\n";
    }
    for (const std::string& row : machine.ScreenRows()) text += row + "\n";
    text += "cursor " + std::to_string(machine.CursorRow()) + "," +
            std::to_string(machine.CursorColumn()) + "\n";
    for (const std::string& line : sim::Leftovers(before, machine)) text += line + "\n";
    for (const std::string& entry : disk.Tree()) {
      if (entry == "TOVIM/DOOR.LOG") {
        text += entry + " " + DoorSaw(disk.Read(entry)) + "\n";
      } else {
        text +=
            entry +
            (fs::is_regular_file(disk / entry) ? " " + std::to_string(fs::file_size(disk / entry))
                                               : "/") +
            "\n";
      }
    }
    long count = -1;
    if (hook_tail) {
      uint32_t at = sim::Memory::Linear(machine.Vector(0x21).segment, kCountOffset);
      count = long(machine.memory().Read16(at) | uint32_t(machine.memory().Read16(at + 2)) << 16);
    }
    long traced = long(machine.dos().Trace().size() - hook_calls);
    return std::to_string(count) + " " + std::to_string(traced) + "\n" + text;
  });
  if (!result.ok) return Outcome{"broke down: " + result.problem};
  size_t space = result.output.find(' '), line = result.output.find('\n');
  if (line == std::string::npos || space > line) return Outcome{result.output};
  return Outcome{result.output.substr(line + 1), std::stol(result.output.substr(0, space)),
                 std::stol(result.output.substr(space + 1, line - space - 1))};
}

// DOS's handlers lie in its kernel's code below the memory arena, the BIOS's in its segment,
// so that a program can tell the vectors it found from one another program took.
TEST(Vectors, PointIntoTheCodeOfDosAndOfTheBios) {
  sim::Machine machine{sim::MachineConfig{}};
  uint16_t first_block = machine.dos().MemoryBlocks().front().segment;
  for (uint8_t number : {0x20, 0x21, 0x22, 0x23, 0x24, 0x28, 0x2F}) {
    sim::FarPtr vector = machine.Vector(number);
    EXPECT_LT(vector.linear(), uint32_t(first_block - 1) * 16) << sim::Hex(number);
    EXPECT_TRUE(machine.IsCallback(vector)) << sim::Hex(number);
  }
  for (uint8_t number : {0x09, 0x10, 0x12, 0x16}) {
    EXPECT_EQ(machine.Vector(number).segment, 0xF000) << sim::Hex(number);
    EXPECT_TRUE(machine.IsCallback(machine.Vector(number))) << sim::Hex(number);
  }
}

class ResidentHook : public testing::TestWithParam<uint8_t> {};

TEST_P(ResidentHook, AnInstallationUnderAHookThatPassesEveryCallOnRunsAsWithoutIt) {
  Outcome plain = RunInstallation(nullptr, GetParam());
  ASSERT_EQ(plain.run.rfind("exit code 0 termination 0\n", 0), 0u) << plain.run;
  ASSERT_NE(plain.run.find("Tovimbra door started: tovimbra.cnf"), std::string::npos) << plain.run;
  // By a far call that comes back through the hook, and by a far jump.
  for (const char* tail : {"", " J"}) {
    Outcome hooked = RunInstallation(tail, GetParam());
    EXPECT_EQ(hooked.run, plain.run) << "tail \"" << tail << "\"";
    EXPECT_EQ(hooked.traced, plain.traced) << "tail \"" << tail << "\"";
    EXPECT_EQ(hooked.hook_count, hooked.traced + 1)
        << "tail \"" << tail << "\": every call of the run, and the hook's own 31h";
  }
}

INSTANTIATE_TEST_SUITE_P(Dos, ResidentHook, testing::Values(2, 5),
                         [](const testing::TestParamInfo<uint8_t>& info) {
                           return "Dos" + std::to_string(info.param);
                         });

}  // namespace
