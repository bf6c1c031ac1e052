// Figures of the real TOVINST.COM on the emulated CPU, for the first screen and the drive
// question answered with d: the instructions it executes, the DOS calls it makes, and how many
// such runs the simulated PC manages per second; and for an installation into an empty drive
// up to the extraction, the installer's own DOS calls by function against the number its steps
// need; for the configuration edits of the sample package, the calls of each file's step
// against what the safe rewrite needs; and, from runs with settings files made to measure,
// the largest settings file the text store lets the installer rewrite; and for a whole run
// into the door (answer C), the bytes the installer keeps resident while the door runs and the
// DOS calls of each process against what their steps need, and the 8088 cycles of that run on
// the emulated CPU as an 8086. Printed, never asserted.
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

#include "bench/resident.h"
#include "installer/text.h"
#include "sim/dos/dos.h"
#include "sim/dos/drive.h"
#include "sim/pc/cpu.h"
#include "sim/pc/keys.h"
#include "sim/system/load_program.h"
#include "tests/support/door_log.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/system_texts.h"
#include "tools/zip_writer.h"

namespace {

struct RunFigures {
  uint64_t instructions;
  size_t dos_calls;
};

RunFigures RunOnce(const std::vector<uint8_t>& image, const std::vector<sim::KeyPress>& keys) {
  sim::Machine machine{sim::MachineConfig{}};
  sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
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
// C:\INSTALL, an empty drive D:, the answer typed. Keeps what a figure needs of the run: its
// calls, the screen, and the door's DOOR.LOG when the door ran (answer C).
struct Installation {
  std::vector<sim::DosCallRecord> trace;
  std::vector<std::string> screen;
  std::vector<uint8_t> door_log;
  uint64_t instructions;  // of the real code: the installer, the loader and the door
  uint64_t cycles = 0;    // 8088 cycles of that code, on the 8086 only
  uint64_t execution_cycles = 0;
  std::string fault;  // the machine fault that ended the run, if one did
};

// The rewrite of the largest settings file the text store holds takes about 3.2 million
// instructions, more than a CPU allows by default: an installation here may run ten times that.
constexpr uint64_t kMostInstructionsOfAnInstallation = 32'000'000;

Installation Install(const std::string& program, const std::vector<uint8_t>& package,
                     const std::string& answer = "D",
                     sim::CpuModel model = tovim_test::kEmulatedCpu) {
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
  sim::Cpu cpu(machine, model);
  cpu.set_instruction_limit(kMostInstructionsOfAnInstallation);
  std::vector<sim::KeyPress> keys;
  std::string error;
  sim::ParseKeys(answer + "\\r", &keys, &error);
  machine.Type(keys);
  uint16_t psp = sim::LoadComProgram(machine, sim::ReadProgramFile(program), "");
  std::string fault;
  try {
    sim::RunComProgram(machine, cpu, psp);
  } catch (const sim::ProcessEnded&) {
  } catch (const sim::MachineFault& stop) {
    fault = stop.what();
  }
  Installation run{machine.dos().Trace(), machine.ScreenRows(),   {},   cpu.instructions(),
                   cpu.cycles(),          cpu.execution_cycles(), fault};
  const fs::path door_log = package_folder / "TOVIM/DOOR.LOG";
  if (std::ifstream in{door_log, std::ios::binary})
    run.door_log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  fs::remove_all(package_folder);
  fs::remove_all(target_folder);
  return run;
}

// The installer's own calls by function in a run that makes the tree and runs the extraction:
// the start-up (two vectors, the version, two resizes), the start directory (19h, 47h), seven
// directories, the interpreter call (shrink, the break notice put on INT 1Bh and the keyboard
// vector lent, exec, regrow, both taken back) and the handlers given back at the door's start
// (two vectors). The configuration edits' and the door's start's file calls come on top; the
// installer does not end its process itself, the resident loader does.
const std::map<int, int> kNeededUpToTheExtraction = {{0x25, 8}, {0x30, 1}, {0x4A, 4}, {0x19, 1},
                                                     {0x47, 1}, {0x39, 7}, {0x4B, 1}};

// The installer's prefix: DS of its first call.
uint16_t InstallerPsp(const Installation& run) {
  for (const sim::DosCallRecord& call : run.trace)
    if (call.process == "TOVINST.COM") return call.in.ds;
  return 0;
}

// Which calls of the run the resident loader made in the installer's process: its first comes
// with DS on the loader segment, 10h paragraphs past the installer's prefix; the installer's
// code runs no more after it, so every later call of that process is the loader's too (its
// last, the end, comes with DS on the vector table it has just read).
std::vector<bool> LoaderCalls(const Installation& run) {
  const uint16_t loader_segment = uint16_t(InstallerPsp(run) + 0x10);
  std::vector<bool> loaders;
  bool loader_runs = false;
  for (const sim::DosCallRecord& call : run.trace) {
    bool installers_process = call.process == "TOVINST.COM";
    loader_runs |= installers_process && call.in.ds == loader_segment;
    loaders.push_back(loader_runs && installers_process);
  }
  return loaders;
}

// The DOS functions that the text-file operations use; the configuration edits' other call is
// the change of directory (3Bh).
const std::set<int> kFileFunctions = {0x1A, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41,
                                      0x42, 0x43, 0x4E, 0x4F, 0x56, 0x59};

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
  const std::vector<bool> loaders = LoaderCalls(run);
  for (size_t i = 0; i < run.trace.size(); ++i) {
    const sim::DosCallRecord& call = run.trace[i];
    if (call.process != "TOVINST.COM" || loaders[i]) continue;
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
  return sim::UpperCase(path.substr(path.find_last_of(":\\") + 1));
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
    if (call.takes_path && call.function != 0x3B && name != "TOVIMNEW.$$$" &&
        name != "TOVIMOLD.$$$")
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

// What the safe rewrite of a file of these bytes needs: the search its deletion would make (set
// the DTA, find first; no normal file, or a read-only one, is refused before anything is
// written), the open, a 128-byte read for each
// block up to the Ctrl-Z or the end and one more that finds nothing (none after a Ctrl-Z),
// the close; the create of the temporary file, the text and the CR LF of each line (the
// CR LF alone for an empty one), its close; the deletion of an aside copy an earlier run may
// have left (one delete, which finds none); the rename of
// the old file aside and of the new one into its place; the deletion of the aside copy (set
// the DTA, find first, delete, find next).
std::map<int, int> NeededForARewrite(const std::string& bytes) {
  LineFigures lines = LinesOf(bytes);
  size_t ctrl_z = bytes.find('\x1A');
  int reads = ctrl_z == std::string::npos ? int(bytes.size() / 128) + 1 + (bytes.size() % 128 != 0)
                                          : int(ctrl_z / 128) + 1;
  return {{0x3D, 1}, {0x3F, reads}, {0x3E, 2}, {0x3C, 1}, {0x40, 2 * lines.lines - lines.empty},
          {0x1A, 2}, {0x4E, 2},     {0x41, 2}, {0x4F, 1}, {0x56, 2}};
}

// The companion file is written anew, not rewritten, but through a new copy like the rewrites:
// the check that the old one is there as a normal file and writable (set the DTA, find first),
// the new copy's create, its one line in two writes, the close; then the replacement: the
// deletion of a stale copy aside (none there), the two renames, the deletion of the old copy
// aside.
const std::map<int, int> kNeededForTheCompanion = {{0x3C, 1}, {0x40, 2}, {0x3E, 1}, {0x41, 2},
                                                   {0x56, 2}, {0x1A, 2}, {0x4E, 2}, {0x4F, 1}};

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

// The sample package with its settings file replaced by lines of the given lengths. The
// start-up batch file is there too, so that a rewritten settings file is followed by no error.
std::vector<uint8_t> PackageWithSettings(const std::string& package_dir,
                                         const std::vector<int>& lengths) {
  std::string settings;
  for (int length : lengths) settings += std::string(size_t(length), 'x') + "\r\n";
  std::vector<e2e::ZipEntry> entries;
  for (const char* name : {"QUORVEL.CNF", "TOVIMBRA.CNF", "TOVIMDGO.BAT"}) {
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
  std::vector<std::string> screen =
      Install(program, PackageWithSettings(package_dir, lengths)).screen;
  if (screen.empty() || screen[0] != tovim_test::kModifyingSettings) return false;
  for (const std::string& row : screen)
    if (row.rfind(tovim_test::kErrorWord + " ", 0) == 0) return false;
  return true;
}

// The most lines of `length` bytes that a settings file can have and still be rewritten,
// found by halving: a file of `known_good` lines is rewritten, one of `known_bad` is not.
int MostLines(const std::string& program, const std::string& package_dir, int length,
              int known_good, int known_bad) {
  while (known_bad - known_good > 1) {
    int middle = known_good + (known_bad - known_good) / 2;
    (RewritesSettings(program, package_dir, std::vector<int>(size_t(middle), length)) ? known_good
                                                                                      : known_bad) =
        middle;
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

// ---- a whole run into the door ------------------------------------------------------------

// What the installer's block and environment hold while the door runs, from the chain the
// door recorded.
void PrintResidentWhileTheDoorRuns(const Installation& run) {
  e2e::DoorLog log;
  std::string error;
  if (!e2e::ParseDoorLog(run.door_log, &log, &error)) {
    printf("bytes resident while the door runs: no DOOR.LOG (%s)\n", error.c_str());
    return;
  }
  bench::PrintResident("simulated PC", bench::ResidentOf(log));
}

// The steps of the door's start, after the edits: the start-up batch file deleted (set the
// DTA, find first, delete, find next), the open that finds none, its create, the move to its
// end, its four lines each in two writes (the text, then CR LF), the close; then the two
// handlers given back. The COMSPEC lookup reads the environment and the loader is installed
// through the vector table, neither with a DOS call; the installer does not end itself, the
// loader ends its process.
const std::map<int, int> kNeededForTheDoorsStart = {{0x1A, 1}, {0x4E, 1}, {0x41, 1},
                                                    {0x4F, 1}, {0x3D, 1}, {0x3C, 1},
                                                    {0x42, 1}, {0x40, 8}, {0x3E, 1}};

// The loader: the installer's block cut down to its 31h paragraphs, the exec, the end.
const std::map<int, int> kNeededByTheLoader = {{0x4A, 1}, {0x4B, 1}, {0x4C, 1}};

// The interpreter model, twice: it shrinks its block, then tries the command in the current
// directory and along PATH as .COM, .EXE and .BAT until one loads, and ends. For pkunzip that
// is three tries in C:\INSTALL (two execs and an open of the batch name) and two on Z:\, the
// second loading; the door is named with its extension and loads at the first try.
const std::map<int, int> kNeededByTheInterpreter = {{0x4A, 2}, {0x4B, 5}, {0x3D, 1}, {0x4C, 2}};

// The extractor stand-in: it shrinks its block, opens the archive, reads it in 16 KiB pieces
// (one holds the whole sample, one more finds the end), closes it, and for each of the five
// entries prints its line, creates the file, writes it in one piece and closes it; then its
// summary line and the end.
const std::map<int, int> kNeededByTheExtractor = {{0x4A, 1}, {0x3D, 1},  {0x3F, 2}, {0x3E, 6},
                                                  {0x3C, 5}, {0x40, 11}, {0x4C, 1}};

// The door: its start line in three writes (the words, the tail, CR LF), the current drive,
// the INT 2Fh vector, the current directory, the first memory block, the create of DOOR.LOG,
// its three parts (the fixed part, the screen, the blocks), the close, the end.
const std::map<int, int> kNeededByTheDoor = {{0x40, 6}, {0x19, 1}, {0x35, 1}, {0x47, 1},
                                             {0x52, 1}, {0x3C, 1}, {0x3E, 1}, {0x4C, 1}};

// `more` added into `into`, function by function.
void Add(std::map<int, int>& into, const std::map<int, int>& more) {
  for (const auto& [function, count] : more) into[function] += count;
}

// What the installer's steps need over a whole run of the sample package into the door.
std::map<int, int> NeededByTheInstaller(const std::string& package_dir) {
  std::map<int, int> needed = kNeededUpToTheExtraction;
  Add(needed, kNeededForTheCompanion);
  Add(needed, {{0x3B, 1}});
  for (const char* name : {"tovimbra.cnf", "tovimbra.cfg"})
    Add(needed, NeededForARewrite(HostFile(package_dir + "/" + name)));
  Add(needed, kNeededForTheDoorsStart);
  return needed;
}

// Each process's calls by function, the loader's apart from the installer's.
std::map<std::string, std::map<int, int>> CallsByProcess(const Installation& run) {
  std::map<std::string, std::map<int, int>> made;
  const std::vector<bool> loaders = LoaderCalls(run);
  for (size_t i = 0; i < run.trace.size(); ++i)
    ++made[loaders[i] ? "loader" : run.trace[i].process][run.trace[i].function];
  return made;
}

void PrintCallsOfTheWholeRun(const Installation& run, const std::string& package_dir) {
  std::map<std::string, std::map<int, int>> made = CallsByProcess(run);
  const std::pair<const char*, std::map<int, int>> processes[] = {
      {"TOVINST.COM", NeededByTheInstaller(package_dir)},
      {"loader", kNeededByTheLoader},
      {"COMMAND.COM", kNeededByTheInterpreter},
      {"PKUNZIP.EXE", kNeededByTheExtractor},
      {"TOVIMBRA.EXE", kNeededByTheDoor}};
  printf("DOS calls of a whole run into the door (answer C), by process (made / needed):\n");
  int made_total = 0, needed_total = 0;
  for (const auto& [process, needed] : processes) {
    int have = 0, want = 0;
    for (const auto& [function, count] : made[process]) have += count;
    for (const auto& [function, count] : needed) want += count;
    printf("  %-40s %d / %d\n", process, have, want);
    made_total += have;
    needed_total += want;
  }
  printf("  %-40s %d / %d\n", "all", made_total, needed_total);
  PrintMadeAgainstNeeded("DOS calls of the installer in that run, by function", made["TOVINST.COM"],
                         NeededByTheInstaller(package_dir));
}

// The size the installer gives its block for the interpreter call: the last resize before its
// first exec.
void PrintKeptDuringTheInterpreterCall(const Installation& run) {
  uint16_t kept = 0;
  for (const sim::DosCallRecord& call : run.trace) {
    if (call.process != "TOVINST.COM") continue;
    if (call.function == 0x4A) kept = call.in.bx;
    if (call.function == 0x4B) break;
  }
  printf("%-44s %8d paragraphs (%d bytes)\n", "installer's block while the interpreter runs", kept,
         kept * 16);
}

}  // namespace

// The 8088 cycles of a whole run into the door on the emulated CPU as an 8086, or why that
// run is no figure: the first instruction the 8086 lacks, or an end before the door.
void Print8088Cycles(const Installation& run) {
  const char* label = "8088 cycles, a whole run into the door";
  if (!run.fault.empty()) {
    printf("%-44s none: %s\n", label, run.fault.c_str());
  } else if (run.door_log.empty()) {
    printf("%-44s none: the run ended before the door, on \"%s\"\n", label,
           run.screen.empty() ? "" : run.screen.front().c_str());
  } else {
    printf("%-44s %8llu (%.2f s at 4.77 MHz; execution unit alone %llu)\n", label,
           (unsigned long long)run.cycles, double(run.cycles) / 4.77e6,
           (unsigned long long)run.execution_cycles);
  }
}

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
  printf("%-44s %8llu\n", "instructions, first screen and answer d",
         (unsigned long long)figures.instructions);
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
  Installation whole = Install(argv[1], sim::ReadProgramFile(argv[2]), "C");
  // The interpreter model and the extractor stand-in are native models, not real code.
  printf("%-44s %8llu\n", "instructions, a whole run into the door",
         (unsigned long long)whole.instructions);
  Print8088Cycles(Install(argv[1], sim::ReadProgramFile(argv[2]), "C", sim::CpuModel::k8086));
  PrintKeptDuringTheInterpreterCall(whole);
  PrintResidentWhileTheDoorRuns(whole);
  PrintCallsOfTheWholeRun(whole, argv[3]);
  PrintLargestSettingsFile(argv[1], argv[3]);
  return 0;
}
