// Figures of the real TOVINST.COM in DOSBox, for a whole run of the sample package into the
// door (answer C, started in C:\INSTALL): the bytes the installer keeps resident while the door
// runs, from the chain of memory blocks the door recorded, and the time of the run against
// DOSBox running a program that does nothing, each pair run back to back so that a drift of
// the machine's speed touches both. Printed, never asserted.
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "bench/resident.h"
#include "tests/e2e/dosbox_runner.h"
#include "tests/support/door_log.h"

namespace {

const e2e::HostPaths kHost = {TOVIM_E2E_DOSBOX, KEYS_COM_PATH, RUNDUMP_COM_PATH};

// The pairs timed; the median of each figure is printed.
constexpr int kPairs = 7;

std::vector<uint8_t> HostBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

e2e::DosRun WholeRun() {
  e2e::DosRun run;
  run.program_path = TOVINST_COM_PATH;
  run.start_directory = "INSTALL";
  run.path = "C:\\TOOLS;Z:\\";
  run.files = {{"INSTALL\\TOVIFILZ.ZIP", HostBytes(TOVIFILZ_ZIP_PATH)},
               {"TOOLS\\PKUNZIP.COM", HostBytes(PKUNZIP_COM_PATH)}};
  run.keys = "C\r";
  run.time_limit_seconds = 60;
  return run;
}

// A .COM program of one RET, which ends it through the INT 20h at offset 0 of its prefix.
e2e::DosRun EmptyRun() {
  e2e::DosRun run;
  run.program = "EMPTY.COM";
  run.files = {{"EMPTY.COM", {0xC3}}};
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::vector<double> whole, empty, ratios;
  e2e::DosRunResult last;
  for (int pair = 0; pair < kPairs; ++pair) {
    last = e2e::RunInDosbox(kHost, WholeRun());
    e2e::DosRunResult nothing = e2e::RunInDosbox(kHost, EmptyRun());
    if (!last.ok || !nothing.ok) {
      fprintf(stderr, "a DOSBox run failed: %s%s\n", last.problem.c_str(), nothing.problem.c_str());
      return 1;
    }
    whole.push_back(last.seconds);
    empty.push_back(nothing.seconds);
    ratios.push_back(last.seconds / nothing.seconds);
  }

  e2e::DoorLog log;
  std::string error;
  auto found = last.files.find("TOVIM\\DOOR.LOG");
  if (found == last.files.end() || !e2e::ParseDoorLog(found->second, &log, &error)) {
    fprintf(stderr, "the door left no readable DOOR.LOG: %s\n", error.c_str());
    return 1;
  }
  bench::PrintResident("DOSBox", bench::ResidentOf(log));
  printf("%-44s %6.2f s (median of %d; %.2f to %.2f)\n", "DOSBox, a whole run into the door",
         Median(whole), kPairs, *std::min_element(whole.begin(), whole.end()),
         *std::max_element(whole.begin(), whole.end()));
  printf("%-44s %6.2f s (median of %d; %.2f to %.2f)\n", "DOSBox, a program that does nothing",
         Median(empty), kPairs, *std::min_element(empty.begin(), empty.end()),
         *std::max_element(empty.begin(), empty.end()));
  printf("%-44s %6.2f (median of the %d pairs' ratios; %.2f to %.2f)\n",
         "DOSBox time, whole run / empty program", Median(ratios), kPairs,
         *std::min_element(ratios.begin(), ratios.end()),
         *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
