// Figures of the real TOVINST.COM on the emulated CPU, for the first screen and the drive
// question answered with d: the instructions it executes, the DOS calls it makes, and how many
// such runs the simulated PC manages per second; and for an installation into an empty drive
// up to the extraction, the installer's own DOS calls by function against the number its steps
// need; for the configuration edits of the sample package, the calls of each file's step
// against what the safe rewrite needs; and, from runs with settings files made to measure,
// the largest settings file the text store lets the installer rewrite. Printed, never
// asserted.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "installer/text.h"
#include "sim/cpu.h"
#include "sim/dos.h"
#include "sim/keys.h"
#include "sim/program.h"
#include "tests/e2e/zip_writer.h"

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

// A whole installation in the simulated PC: the real TOVINST.COM and a package archive in
// C:\INSTALL, an empty drive D:, the answer D. Keeps what a figure needs of the run.
struct Installation {
  std::vector<sim::DosCallRecord> trace;
  std::vector<std::string> screen;
};

Installation Install(const std::string& program, const std::vector<uint8_t>& package) {
  char package_name[] = "/tmp/tovim_bench_XXXXXX";
  char target_name[] = "/tmp/tovim_bench_XXXXXX";
  fs::path package_folder = mkdtemp(package_name), target_folder = mkdtemp(target_name);
  fs::create_directories(package_folder / "INSTALL");
  fs::copy_file(program, package_folder / "INSTALL/TOVINST.COM");
  FILE* zip = fopen((package_folder / "INSTALL/tovifilz.zip").c_str(), "wb");
  fwrite(package.data(), 1, package.size(), zip);
  fclose(zip);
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
  Installation run{machine.dos().Trace(), machine.ScreenRows()};
  fs::remove_all(package_folder);
  fs::remove_all(target_folder);
  return run;
}

// The installer's own calls by function in a run that makes the tree and runs the extraction:
// the start-up (two vectors, the version, two resizes), the start directory (19h, 47h), seven
// directories, the interpreter call (shrink, lend the keyboard vector, exec, regrow, take it
// back) and the end (two vectors, 4Ch). The configuration edits' file calls come on top.
const std::map<int, int> kNeededUpToTheExtraction = {
    {0x25, 6}, {0x30, 1}, {0x4A, 4}, {0x19, 1}, {0x47, 1}, {0x39, 7}, {0x4B, 1}, {0x4C, 1}};

// The DOS functions that the text-file operations use; the configuration edits' other call is
// the change of directory (3Bh).
const std::set<int> kFileFunctions = {0x1A, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                      0x41, 0x42, 0x43, 0x4E, 0x4F, 0x56, 0x59};

void PrintMadeAgainstNeeded(const char* title, const std::map<int, int>& made,
                            const std::map<int, int>& needed) {
  std::map<int, int> functions = made;
  for (const auto& [function, count] : needed) functions[function] += 0;
  printf("%s (made / needed):\n", title);
  int made_total = 0, needed_total = 0;
  for (const auto& [function, count] : functions) {
    int want = needed.count(function) ? needed.at(function) : 0;
    int have = made.count(function) ? made.at(function) : 0;
    printf("  %02Xh %38d / %d\n", function, have, want);
    made_total += have;
    needed_total += want;
  }
  printf("  %-40s %d / %d\n", "all", made_total, needed_total);
}

void PrintCallsUpToTheExtraction(const Installation& run) {
  std::map<int, int> made;
  bool extracted = false;
  for (const sim::DosCallRecord& call : run.trace) {
    if (call.process != "TOVINST.COM") continue;
    // From the first file call after the exec on, the calls are the configuration edits'.
    if (extracted && (kFileFunctions.count(call.function) || call.function == 0x3B)) continue;
    extracted |= call.function == 0x4B;
    ++made[call.function];
  }
  PrintMadeAgainstNeeded("DOS calls of the installer up to the extraction, by function", made,
                         kNeededUpToTheExtraction);
  printf("  (%zu with the interpreter's and the extractor's)\n", run.trace.size());
}

// The last component of a path in capitals, "" for none.
std::string FileName(const std::string& path) {
  std::string name = path.substr(path.find_last_of(":\\") + 1);
  for (char& c : name) c = char(toupper(static_cast<unsigned char>(c)));
  return name;
}

// The installer's calls after the extraction, grouped by the file each step works on: a call
// that names one of the three files begins (or goes on with) that file's group; the calls on
// a handle and those that name the temporary file belong to the group in progress; a set-DTA
// call belongs with the search it prepares, which comes next.
std::map<std::string, std::map<int, int>> CallsByFile(const Installation& run) {
  std::map<std::string, std::map<int, int>> groups;
  std::string group;
  bool extracted = false;
  int pending_dta = 0;
  for (const sim::DosCallRecord& call : run.trace) {
    if (call.process != "TOVINST.COM") continue;
    if (!extracted) {
      extracted = call.function == 0x4B;
      continue;
    }
    if (call.function == 0x3B) group = "current directory";
    // The temporary and the aside copy belong with the file whose rewrite names them.
    std::string name = call.takes_path ? FileName(call.path) : "";
    if (call.takes_path && call.function != 0x3B && name != "TOVIMNEW.$$$" && name != "TOVIMOLD.$$$")
      group = name;
    if (call.function == 0x1A) {
      ++pending_dta;
      continue;
    }
    if (group.empty() || !(kFileFunctions.count(call.function) || call.function == 0x3B)) continue;
    groups[group][0x1A] += pending_dta;
    pending_dta = 0;
    ++groups[group][call.function];
  }
  for (auto& [name, calls] : groups)
    if (calls[0x1A] == 0) calls.erase(0x1A);
  return groups;
}

// A file's lines in the text line format, and how many of them are empty.
struct LineFigures {
  int lines = 0;
  int empty = 0;
};

LineFigures LinesOf(const std::string& bytes) {
  LineFigures figures;
  size_t at = 0, end = bytes.find('\x1A');
  if (end == std::string::npos) end = bytes.size();
  while (at < end) {
    size_t cr = bytes.find('\r', at);
    if (cr == std::string::npos || cr > end) cr = end;
    ++figures.lines;
    figures.empty += cr == at;
    at = cr + 1;
    if (at < end && bytes[at] == '\n') ++at;
  }
  return figures;
}

// What the safe rewrite of a file of these bytes needs: the look at its attributes (a
// read-only file is refused before anything is written), the open, a 128-byte read for each
// block up to the Ctrl-Z or the end and one more that finds nothing (none after a Ctrl-Z),
// the close; the create of the temporary file, the text and the CR LF of each line (the
// CR LF alone for an empty one), its close; the deletion of an aside copy an earlier run may
// have left (one delete, which finds none, and the extended error of that); the rename of
// the old file aside and of the new one into its place; the deletion of the aside copy (set
// the DTA, find first, delete, find next).
std::map<int, int> NeededForARewrite(const std::string& bytes) {
  LineFigures lines = LinesOf(bytes);
  size_t ctrl_z = bytes.find('\x1A');
  int reads = ctrl_z == std::string::npos ? int(bytes.size() / 128) + 1 + (bytes.size() % 128 != 0)
                                          : int(ctrl_z / 128) + 1;
  return {{0x3D, 1}, {0x3F, reads}, {0x3E, 2}, {0x3C, 1}, {0x40, 2 * lines.lines - lines.empty},
          {0x1A, 1}, {0x4E, 1},     {0x41, 2}, {0x4F, 1}, {0x56, 2}, {0x59, 1}, {0x43, 1}};
}

// The companion file is written, not rewritten: deletion, an open that finds no file, the
// create, the move to its end, its one line in two writes, the close.
const std::map<int, int> kNeededForTheCompanion = {{0x1A, 1}, {0x4E, 1}, {0x41, 1}, {0x4F, 1},
                                                   {0x3D, 1}, {0x3C, 1}, {0x42, 1}, {0x40, 2},
                                                   {0x3E, 1}};

std::string HostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PrintCallsOfTheEdits(const Installation& run, const std::string& package_dir) {
  std::map<std::string, std::map<int, int>> groups = CallsByFile(run);
  PrintMadeAgainstNeeded("DOS calls writing QUORVEL.CNF, by function", groups["QUORVEL.CNF"],
                         kNeededForTheCompanion);
  PrintMadeAgainstNeeded("DOS calls making MAINDIR current", groups["current directory"],
                         {{0x3B, 1}});
  for (const char* name : {"TOVIMBRA.CNF", "TOVIMBRA.CFG"}) {
    std::string lower = name;
    for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    std::string bytes = HostFile(package_dir + "/" + lower);
    LineFigures lines = LinesOf(bytes);
    std::string title = std::string("DOS calls rewriting ") + name + " (" +
                        std::to_string(bytes.size()) + " bytes, " + std::to_string(lines.lines) +
                        " lines), by function";
    PrintMadeAgainstNeeded(title.c_str(), groups[name], NeededForARewrite(bytes));
  }
}

// ---- the largest settings file ------------------------------------------------------------

// The sample package with its settings file replaced by lines of the given lengths.
std::vector<uint8_t> PackageWithSettings(const std::string& package_dir,
                                         const std::vector<int>& lengths) {
  std::string settings;
  for (int length : lengths) settings += std::string(size_t(length), 'x') + "\r\n";
  std::vector<e2e::ZipEntry> entries;
  for (const char* name : {"QUORVEL.CNF", "TOVIMBRA.CNF"}) {
    e2e::ZipEntry entry;
    entry.name = name;
    std::string lower = name;
    for (char& c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    entry.data = HostFile(package_dir + "/" + lower);
    entries.push_back(entry);
  }
  e2e::ZipEntry cfg;
  cfg.name = "TOVIMBRA.CFG";
  cfg.data = settings;
  entries.push_back(cfg);
  return e2e::ZipArchive(entries);
}

// True when the installation went through the settings file's rewrite: its message is on the
// screen, and no error report below it.
bool RewritesSettings(const std::string& program, const std::string& package_dir,
                      const std::vector<int>& lengths) {
  std::vector<std::string> screen = Install(program, PackageWithSettings(package_dir, lengths)).screen;
  if (screen.empty() || screen[0] != "Modifying TOVIMBRA.CFG...") return false;
  for (const std::string& row : screen)
    if (row.compare(0, 6, "Error ") == 0) return false;
  return true;
}

// The most lines of `length` bytes that a settings file can have and still be rewritten,
// found by halving: a file of `known_good` lines is rewritten, one of `known_bad` is not.
int MostLines(const std::string& program, const std::string& package_dir, int length,
              int known_good, int known_bad) {
  while (known_bad - known_good > 1) {
    int middle = known_good + (known_bad - known_good) / 2;
    (RewritesSettings(program, package_dir, std::vector<int>(size_t(middle), length))
         ? known_good
         : known_bad) = middle;
  }
  return known_good;
}

// The longest line the installer holds.
constexpr int kLongestLine = 32750;

// Each stored line costs its bytes and a 4-byte table entry, so the room the settings file
// may take is the store less what the run keeps before the table; the table's 200-line limit
// of the fixed design is gone. The figures come from runs of the real program.
void PrintLargestSettingsFile(const std::string& program, const std::string& package_dir) {
  printf("largest settings file rewritten (runs of TOVINST.COM, lines of one length):\n");
  printf("  %12s %8s %12s %22s\n", "line bytes", "lines", "file bytes", "store bytes (+4/line)");
  int room = 0;
  for (int length : {0, 150, 32750}) {
    int most = MostLines(program, package_dir, length, 0, 36 * 1024 / (length + 4) + 2);
    printf("  %12d %8d %12d %22d\n", length, most, most * (length + 2), most * (length + 4));
    if (length == 0) room = most * 4;
  }
  // Every line costs 2 bytes more in the store than on the disk, so the largest file has the
  // fewest lines: one of the longest length and one that takes the rest of the room. The run
  // of empty lines leaves the room known to 4 bytes; the second line's length pins it down.
  int good = room - (kLongestLine + 4) - 4, bad = good + 4;
  while (bad - good > 1) {
    int middle = (good + bad) / 2;
    (RewritesSettings(program, package_dir, {kLongestLine, middle}) ? good : bad) = middle;
  }
  printf("  room for the table and its lines: %d bytes of the %d-byte store\n",
         kLongestLine + 4 + good + 4, int(kTextStoreBytes));
  printf("  largest file: a line of %d bytes and one of %d, %d bytes with their CR LFs\n",
         kLongestLine, good, kLongestLine + good + 4);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s TOVINST.COM tovifilz.zip PACKAGE-FOLDER\n", argv[0]);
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
  Installation sample = Install(argv[1], sim::ReadProgramFile(argv[2]));
  PrintCallsUpToTheExtraction(sample);
  PrintCallsOfTheEdits(sample, argv[3]);
  PrintLargestSettingsFile(argv[1], argv[3]);
  return 0;
}
