// Figures of the real TOVINST.COM on the emulated CPU, for the first screen and the drive
// question answered with d: the instructions it executes, the DOS calls it makes, and how many
// such runs the simulated PC manages per second; and for an installation into an empty drive
// up to the extraction, the installer's own DOS calls by function against the number its steps
// need. Printed, never asserted.
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sim/cpu.h"
#include "sim/dos.h"
#include "sim/keys.h"
#include "sim/program.h"

namespace {

struct RunFigures {
  uint64_t instructions;
  size_t dos_calls;
};

RunFigures RunOnce(const std::vector<uint8_t>& image, const std::vector<sim::KeyPress>& keys) {
  sim::Machine machine{sim::MachineConfig{}};
  sim::Cpu cpu(machine);
  machine.Type(keys);
  uint16_t psp = sim::LoadComProgram(machine, image, "");
  try {
    sim::RunComProgram(machine, cpu, psp);
  } catch (const sim::ProcessEnded&) {
  }
  return RunFigures{cpu.instructions(), machine.dos().Trace().size()};
}

namespace fs = std::filesystem;

// The installer's own calls by function in a run that makes the tree and runs the extraction:
// the start-up (two vectors, the version, two resizes), the start directory (19h, 47h), seven
// directories, the interpreter call (shrink, lend the keyboard vector, exec, regrow, take it
// back) and the end (two vectors, 4Ch).
const std::map<int, int> kNeededUpToTheExtraction = {
    {0x25, 6}, {0x30, 1}, {0x4A, 4}, {0x19, 1}, {0x47, 1}, {0x39, 7}, {0x4B, 1}, {0x4C, 1}};

void PrintCallsUpToTheExtraction(const std::string& program, const std::string& package) {
  char package_name[] = "/tmp/tovim_bench_XXXXXX";
  char target_name[] = "/tmp/tovim_bench_XXXXXX";
  fs::path package_folder = mkdtemp(package_name), target_folder = mkdtemp(target_name);
  fs::create_directories(package_folder / "INSTALL");
  fs::copy_file(program, package_folder / "INSTALL/TOVINST.COM");
  fs::copy_file(package, package_folder / "INSTALL/tovifilz.zip");
  sim::MachineConfig config;
  config.drives = {{2, sim::DriveConfig{package_folder.string(), "INSTALL"}},
                   {3, sim::DriveConfig{target_folder.string(), ""}}};
  config.program_path = "C:\\INSTALL\\TOVINST.COM";
  sim::Machine machine(config);
  sim::Cpu cpu(machine);
  std::vector<sim::KeyPress> keys;
  std::string error;
  sim::ParseKeys("D\\r", &keys, &error);
  machine.Type(keys);
  uint16_t psp = sim::LoadComProgram(machine, sim::ReadProgramFile(program), "");
  try {
    sim::RunComProgram(machine, cpu, psp);
  } catch (const sim::ProcessEnded&) {
  }
  std::map<int, int> made;
  size_t all = machine.dos().Trace().size();
  for (const sim::DosCallRecord& call : machine.dos().Trace())
    if (call.process == "TOVINST.COM") ++made[call.function];
  std::map<int, int> functions = made;
  for (const auto& [function, count] : kNeededUpToTheExtraction) functions[function] += 0;
  printf("DOS calls of the installer up to the extraction, by function (made / needed):\n");
  int made_total = 0, needed_total = 0;
  for (const auto& [function, count] : functions) {
    int needed = kNeededUpToTheExtraction.count(function) ? kNeededUpToTheExtraction.at(function) : 0;
    printf("  %02Xh %38d / %d\n", function, made[function], needed);
    made_total += made[function];
    needed_total += needed;
  }
  printf("  %-40s %d / %d (%zu with the interpreter's and the extractor's)\n", "all", made_total,
         needed_total, all);
  fs::remove_all(package_folder);
  fs::remove_all(target_folder);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s TOVINST.COM tovifilz.zip\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> image = sim::ReadProgramFile(argv[1]);
  std::vector<sim::KeyPress> keys;
  std::string error;
  sim::ParseKeys("d\\r", &keys, &error);

  RunFigures figures = RunOnce(image, keys);
  printf("%-44s %8llu\n", "instructions, first screen and answer d", (unsigned long long)figures.instructions);
  printf("%-44s %8zu\n", "DOS calls, first screen and answer d", figures.dos_calls);

  constexpr int kBatches = 5;
  constexpr int kRunsPerBatch = 50;
  std::vector<double> rates;
  for (int batch = 0; batch < kBatches; ++batch) {
    auto start = std::chrono::steady_clock::now();
    for (int run = 0; run < kRunsPerBatch; ++run) RunOnce(image, keys);
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    rates.push_back(kRunsPerBatch / seconds.count());
  }
  std::sort(rates.begin(), rates.end());
  printf("%-44s %8.0f (median of %d batches of %d; %.0f to %.0f)\n", "emulated runs per second",
         rates[kBatches / 2], kBatches, kRunsPerBatch, rates.front(), rates.back());
  PrintCallsUpToTheExtraction(argv[1], argv[2]);
  return 0;
}
