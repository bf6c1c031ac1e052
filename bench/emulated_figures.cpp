// Figures of the real TOVINST.COM on the emulated CPU, for the first screen and the drive
// question answered with d: the instructions it executes, the DOS calls it makes, and how many
// such runs the simulated PC manages per second. Printed, never asserted.
#include <stdio.h>

#include <algorithm>
#include <chrono>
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s TOVINST.COM\n", argv[0]);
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
  return 0;
}
