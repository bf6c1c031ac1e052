// The fault sweep: a whole typical run of the real TOVINST.COM on the emulated CPU (the sample
// package, answer C, started in C:\INSTALL, on into the door), then the same run again with one
// fault at each of its DOS calls in turn, every kind of fault that call can meet, and with a
// Ctrl+Break before each of them. Each faulted run is a child process forked at the faulting
// call, so it costs only the part of the run after it; drive C: is in memory, so each child
// changes only its own copy of it. With TOVIM_FAULT_SWEEP_SAMPLE=N in the
// environment (a sanitised build, where each run costs several times as much) it makes every
// Nth faulted run only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "artefact_paths.h"
#include "dos/dos_symbols.h"
#include "sim/dos/dos.h"
#include "sim/dos/drive.h"
#include "sim/pc/cpu.h"
#include "sim/system/load_program.h"
#include "sim/tool/isolated.h"
#include "sim/tool/leftovers.h"
#include "sim/tool/wire.h"
#include "startup/loader_layout.h"
#include "tests/support/child_process.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/expected_reports.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace tovim_test {
namespace {

namespace fs = std::filesystem;

const char* const kConfigurationFiles[] = {"QUORVEL.CNF", "TOVIMBRA.CNF", "TOVIMBRA.CFG"};
const std::string kDoorStarted = "Tovimbra door started: tovimbra.cnf";

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Where each of the installer's own calls stands in its script, told from what the call is
// and the calls before it, as the location of its report (expected_reports.h). Start-up calls
// stand at 0.
class ScriptPosition {
 public:
  // Moves on by the installer's next call (`path`: the one it names in DS:DX, upper case).
  int Next(uint8_t function, const std::string& path) {
    if (function == 0x47) return at_ = kAtCurrentDirectory;
    if (function == 0x39) return at_ = DirectoryLocation(path);
    if (function == 0x3B) return at_ = kAtChangeToMainDir;
    if (function == 0x4E && EndsWith(path, "\\QUORVEL.CNF")) return at_ = kAtCompanionCheck;
    if (function == 0x4E && EndsWith(path, "\\TOVIMBRA.CNF")) return at_ = kAtRewriteConfiguration;
    if (function == 0x4E && EndsWith(path, "\\TOVIMBRA.CFG")) return at_ = kAtRewriteSettings;
    if (function == 0x4E && EndsWith(path, "\\TOVIMDGO.BAT")) return at_ = kAtBatchDeletion;
    if (at_ >= kAtMakeHoldDir && at_ < kAtCompanionCheck) return at_ = kAtExtraction;
    if (at_ >= kAtCompanionCheck && at_ < kAtChangeToMainDir)
      return at_ = CompanionLocation(function);
    if (at_ >= kAtBatchDeletion) return at_ = BatchFileLocation(function);
    return at_;
  }
  int Current() const { return at_; }

 private:
  static int DirectoryLocation(const std::string& path) {
    if (EndsWith(path, "\\HOLD")) return kAtMakeHoldDir;
    for (int k = 0; k <= 4; ++k)
      if (EndsWith(path, "\\" + std::to_string(k) + "TEMP")) return kAtMakeWorkDir0 + k;
    return kAtMakeMainDir;
  }
  int CompanionLocation(uint8_t function) const {
    if (function == 0x3C) return kAtCompanionNewCopy;
    if (function == 0x40 && at_ <= kAtCompanionLine) return kAtCompanionLine;
    if (function == 0x3E && at_ == kAtCompanionLine) return kAtCompanionClose;
    return kAtCompanionReplace;
  }
  int BatchFileLocation(uint8_t function) {
    if (function == 0x3D || function == 0x3C || function == 0x42) return kAtBatchOpen;
    if (function == 0x40) return kAtBatchLine1 + writes_++ / 2;  // each line: its text, then CR LF
    if (function == 0x3E && at_ < kAtBatchClose) return kAtBatchClose;
    return at_ == kAtBatchDeletion || at_ == kAtBatchOpen ? at_ : kAtReplaceProgram;
  }
  int at_ = 0;
  int writes_ = 0;
};

// The copy a rewrite writes first, and the old file it moves aside.
const char* const kNewCopy = "TOVIMNEW.$$$";
const char* const kOldCopy = "TOVIMOLD.$$$";
// The locations at which a failure may leave the old file aside: the deletion of the aside
// copy is the last call of a replacement, after the new file took its place.
bool MayLeaveOldCopy(int location) {
  return location == kAtCompanionReplace || location == kAtRewriteConfiguration ||
         location == kAtRewriteSettings;
}

// The DOS error codes each function can return, on DOS 2.x; 3.0 and later add a sharing
// violation (32) to the calls that open, delete or rename a file.
const std::map<uint8_t, std::vector<int>> kFunctionErrors = {
    {0x39, {3, 5}},
    {0x3A, {3, 5, 16}},
    {0x3B, {3}},
    {0x3C, {3, 4, 5}},
    {0x3D, {2, 3, 4, 5, 12}},
    {0x3E, {6}},
    {0x3F, {5, 6}},
    {0x40, {5, 6}},
    {0x41, {2, 3, 5}},
    {0x42, {1, 6}},
    {0x43, {1, 2, 3, 5}},
    {0x47, {15}},
    {0x4A, {7, 8, 9}},
    {0x4B, {1, 2, 3, 4, 5, 8, 10, 11}},
    {0x4E, {2, 3, 18}},
    {0x4F, {18}},
    {0x56, {2, 3, 5, 17}},
};

std::vector<int> ErrorsOf(uint8_t function, int major) {
  auto found = kFunctionErrors.find(function);
  if (found == kFunctionErrors.end()) return {};
  std::vector<int> codes = found->second;
  if (major >= 3 && (function == 0x3D || function == 0x41 || function == 0x56)) codes.push_back(32);
  return codes;
}

// Handles 0 to 4 are the standard devices; a handle call on a higher one works on a file.
bool OnFileHandle(const sim::Regs& r) { return r.bx >= 5; }

// Whether a call reads or writes a disk, where a critical error can strike it.
bool TouchesDrive(const sim::Regs& r) {
  switch (r.ah()) {
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x41:
    case 0x43:
    case 0x47:
    case 0x4B:
    case 0x4E:
    case 0x4F:
    case 0x56: return true;
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x42: return OnFileHandle(r);
    default: return false;
  }
}

// One fault of the sweep.
struct Fault {
  enum Kind { kCritical, kDosError, kDiskFull, kBreak } kind;
  int code = 0;
  std::string Name() const {
    switch (kind) {
      case kCritical: return "critical error " + std::to_string(code);
      case kDosError: return "DOS error " + std::to_string(code);
      case kDiskFull: return "disk full";
      default: return "Ctrl+Break";
    }
  }
};

// Every fault a call can meet, and a Ctrl+Break before it. Critical errors come in all 16
// codes at the first call of each function in each process (`first`), and elsewhere as write
// protection (0) and a drive not ready (2) alone: every handler of the run (the installer's,
// which keeps the code's low four bits and answers Ignore, the loader's, which answers Fail,
// and DOS's own) and the DOS model answer every code alike, so the code changes no more than
// the number the table gives, which the first calls check for every code.
std::vector<Fault> FaultsFor(const sim::Regs& r, int major, bool first) {
  std::vector<Fault> faults;
  if (TouchesDrive(r))
    for (int code = 0; code <= 15; ++code)
      if (first || code == 0 || code == 2) faults.push_back({Fault::kCritical, code});
  for (int code : ErrorsOf(r.ah(), major)) faults.push_back({Fault::kDosError, code});
  if (r.ah() == 0x40 && OnFileHandle(r) && r.cx > 0) faults.push_back({Fault::kDiskFull, 0});
  faults.push_back({Fault::kBreak, 0});
  return faults;
}

// A fault that the installer takes as an answer, not as a failure: no file for a search to
// find (the deletion of an old batch file or copy), the end of a search, and no file to open
// for appending, which is then made.
bool IsAnswer(uint8_t function, const Fault& fault) {
  if (fault.kind != Fault::kDosError) return false;
  if (function == 0x3D) return fault.code == 2;
  if (function == 0x4E) return fault.code == 2 || fault.code == 18;
  if (function == 0x4F) return fault.code == 18;
  return function == 0x41 && fault.code == 2;
}

// What the whole run without a fault showed at each call: the screen and the files on the
// disk (names and sizes) just before it, and its function.
struct Moment {
  uint8_t function;
  std::string screen;
  std::string files;
};

std::string Join(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

std::string LastRow(const std::vector<std::string>& rows) {
  for (auto row = rows.rbegin(); row != rows.rend(); ++row)
    if (!row->empty()) return *row;
  return "";
}

// Whether `rows` show what `screen` showed and nothing after it: the same rows, the last one
// shown perhaps only in part (a prompt whose answer is not typed yet), none below.
bool ShowsNoMoreThan(std::vector<std::string> rows, const std::string& screen) {
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string shown = Join(rows);
  if (shown.empty()) return true;
  shown.pop_back();
  return screen.compare(0, shown.size(), shown) == 0;
}

// The location of the report on the screen, 0 without one.
int ReportedLocation(const std::vector<std::string>& rows) {
  const std::string marker = kAtLocation + " ";
  for (const std::string& row : rows) {
    size_t at = row.find(marker);
    if (row.rfind(kErrorWord + " ", 0) == 0 && at != std::string::npos)
      return atoi(row.c_str() + at + marker.size());
  }
  return 0;
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(tolower(static_cast<unsigned char>(c)));
  return text;
}

// The zero-ended path a call names in DS:DX, upper case; empty for a call that names none.
std::string PathOf(const sim::Machine& machine, const sim::Regs& r) {
  switch (r.ah()) {
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x41:
    case 0x43:
    case 0x4B:
    case 0x4E:
    case 0x56: break;
    default: return "";
  }
  std::string path;
  for (uint32_t at = sim::Memory::Linear(r.ds, r.dx); path.size() < 256; ++at) {
    char c = char(machine.memory().Read8(at));
    if (c == 0) break;
    path += c;
  }
  return sim::UpperCase(path);
}

// Drive C: of the run, whose disk is in memory.
sim::Drive& DiskOf(sim::Machine& machine) { return *machine.dos().DriveAt(2); }

// A file of drive C:, empty when there is none.
std::string ReadOnDisk(sim::Machine& machine, const sim::PathParts& path) {
  std::vector<uint8_t> bytes;
  DiskOf(machine).ReadFile(path, &bytes);
  return std::string(bytes.begin(), bytes.end());
}
bool OnDisk(sim::Machine& machine, const sim::PathParts& path) {
  return DiskOf(machine).Kind(path) != sim::EntryKind::kNone;
}

// The files and directories of drive C: below `directory`, each with its size, one a line.
std::string Listing(const sim::Drive& drive, const sim::PathParts& directory = {}) {
  std::string text;
  for (const sim::DirectoryEntry& entry : drive.List(directory)) {
    sim::PathParts path = directory;
    path.push_back(entry.name);
    std::string name;
    for (const std::string& part : path) name += (name.empty() ? "" : "/") + part;
    if (entry.kind == sim::EntryKind::kDirectory)
      text += name + "/\n" + Listing(drive, path);
    else
      text += name + " " + std::to_string(entry.size) + "\n";
  }
  return text;
}

// The machine of the run: drive C: in memory, a copy of `disk`, started in C:\INSTALL, on a
// DOS of `major`. A faulted run, a forked child, changes only its own copy of the drive.
sim::MachineConfig MachineFor(const fs::path& disk, int major) {
  sim::MachineConfig config;
  config.dos_major = uint8_t(major);
  config.drives = {
      {2, sim::DriveConfig{disk.string(), "INSTALL", false, false, -1, sim::DriveKind::kMemory}}};
  config.program_path = "C:\\INSTALL\\TOVINST.COM";
  return config;
}

void PreparePackage(const TempFolder& disk) {
  fs::create_directories(disk / "INSTALL");
  fs::copy_file(TOVIFILZ_ZIP_PATH, disk / "INSTALL/TOVIFILZ.ZIP");
}

// Runs the installation in `machine` to its end; `on_call` sees every DOS call first.
// Returns the exit status, or -1 with `problem` set when the run broke down.
struct Ended {
  int exit_code = -1;
  int termination = -1;
  std::string problem;
};

Ended RunInstallation(sim::Machine& machine, sim::Cpu& cpu, uint16_t psp) {
  Ended ended;
  try {
    sim::RunComProgram(machine, cpu, psp);
  } catch (const sim::ProcessEnded& end) {
    ended.exit_code = end.exit_code;
    ended.termination = end.termination;
  } catch (const sim::MachineFault& fault) {
    ended.problem = fault.what();
  }
  return ended;
}

// What the run without faults gives the sweep to compare with.
struct Baseline {
  std::vector<Moment> moments;  // by call number less one
  std::map<std::string, std::string> new_contents;
  std::string door;  // the door's program as the extractor unpacked it
  uint64_t instructions = 0;
};

Baseline RecordBaseline(int major) {
  TempFolder disk;
  PreparePackage(disk);
  sim::Machine machine(MachineFor(disk.path(), major));
  sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
  uint16_t psp = sim::LoadComProgram(machine, sim::ReadProgramFile(TOVINST_COM_PATH), "");
  std::vector<sim::KeyPress> keys;
  std::string error;
  sim::ParseKeys("C\r", &keys, &error);
  machine.Type(keys);
  Baseline baseline;
  machine.dos().OnCall([&](sim::Regs& r, int) {
    baseline.moments.push_back({r.ah(), Join(machine.ScreenRows()), Listing(DiskOf(machine))});
  });
  Ended ended = RunInstallation(machine, cpu, psp);
  if (ended.exit_code != 0)
    throw sim::MachineFault("the run without faults failed: " + ended.problem);
  for (const char* name : kConfigurationFiles)
    baseline.new_contents[name] = ReadOnDisk(machine, {"TOVIM", name});
  baseline.door = ReadOnDisk(machine, {"TOVIM", "TOVIMBRA.EXE"});
  baseline.instructions = cpu.instructions();
  return baseline;
}

// What the sweep found: the counts, and one line for each faulted run that went wrong.
struct Findings {
  int calls = 0;
  int faults = 0;  // the faulted runs there are, every one made unless sampled
  int runs = 0;
  std::map<std::string, int> by_kind;
  std::vector<std::string> failures;
};

// The checks of one faulted run that has ended, in the child that ran it. Empty when all hold.
std::vector<std::string> CheckRun(const Ended& ended, sim::Machine& machine,
                                  const sim::MachinePicture& before, const Baseline& baseline,
                                  const Fault& fault, int call, const std::string& process,
                                  int location, bool after_install, int major,
                                  const std::vector<sim::DosCallRecord>& trace) {
  std::vector<std::string> wrong;
  // A fault inside the extractor while it writes the door's program leaves a damaged program,
  // which the interpreter then runs; what that does is no part of the installation.
  bool door_damaged =
      process == "PKUNZIP.EXE" && ReadOnDisk(machine, {"TOVIM", "TOVIMBRA.EXE"}) != baseline.door;
  if (!ended.problem.empty()) {
    if (door_damaged) return {};
    return {"broke down: " + ended.problem};
  }
  // Once the loader is in place, a critical error or a break goes to the handler found before
  // the installer ran, here DOS's own: it asks, is answered Abort and ends the process that
  // made the call, the loader's own included.
  bool loader_call = after_install && process == "TOVINST.COM";
  if (ended.exit_code != 0 || (ended.termination != 0 && !loader_call))
    wrong.push_back("ended with exit code " + std::to_string(ended.exit_code) + ", termination " +
                    std::to_string(ended.termination));
  if (machine.dos().CriticalErrorQuestions() != 0 && !after_install)
    wrong.push_back("DOS asked about a critical error");
  for (const std::string& line : sim::Leftovers(before, machine)) wrong.push_back(line);
  const std::vector<std::string> rows = machine.ScreenRows();
  // A fault inside the extractor may leave it a file cut short; what the installer then makes
  // of that file is checked by the runs that strike the installer's own calls.
  for (const char* name : kConfigurationFiles) {
    if (process == "PKUNZIP.EXE") break;
    if (!OnDisk(machine, {"TOVIM", name})) continue;
    std::string content = ReadOnDisk(machine, {"TOVIM", name});
    bool whole = content == baseline.new_contents.at(name) ||
                 content == HostFileText(fs::path(TOVIM_PACKAGE_DIR) / Lower(name));
    if (!whole) wrong.push_back(std::string(name) + " holds neither its old nor its new content");
  }
  // A failed run deletes the new copy it was writing; a fault at the deletion of the old file,
  // the replacement's last call, leaves that aside, by design: the next replacement deletes
  // it first.
  if (OnDisk(machine, {"TOVIM", kNewCopy})) wrong.push_back(std::string("left ") + kNewCopy);
  if (OnDisk(machine, {"TOVIM", kOldCopy}) && !MayLeaveOldCopy(location))
    wrong.push_back(std::string("left ") + kOldCopy);

  std::string last = LastRow(rows);
  bool installer = process == "TOVINST.COM" && location != 0 && !after_install;
  if (fault.kind == Fault::kBreak) {
    if (!installer || location == kAtReplaceProgram) return wrong;
    // The run goes as the run without faults up to the check point where it stops, and then
    // makes only the calls that end it: handlers given back, an open file closed, the end.
    size_t same = size_t(call - 1);
    while (same < trace.size() && same < baseline.moments.size() &&
           trace[same].function == baseline.moments[same].function)
      ++same;
    for (size_t i = same; i < trace.size(); ++i)
      if (trace[i].function != 0x25 && trace[i].function != 0x3E && trace[i].function != 0x4C)
        wrong.push_back("after the break: " + sim::Dos::Describe(trace[i]));
    if (same < baseline.moments.size()) {
      // Silent: the screen as it was at the check point, the files as they were.
      if (!ShowsNoMoreThan(rows, baseline.moments[same].screen))
        wrong.push_back("screen after the break:\n" + Join(rows));
      if (Listing(DiskOf(machine)) != baseline.moments[same].files)
        wrong.push_back("files after the break:\n" + Listing(DiskOf(machine)));
    }
    return wrong;
  }
  if (!installer) {
    if (ReportedLocation(rows) != 0 && after_install)
      wrong.push_back("a report after the door's start: " + last);
    if (last.rfind(kErrorWord, 0) == 0 && last.find(kAtLocation) == std::string::npos)
      wrong.push_back("report without a location: " + last);
    return wrong;
  }
  // Memory that DOS cannot give is error 7, whatever the code of the refusal.
  uint8_t function = trace[size_t(call - 1)].function;
  int number = fault.kind == Fault::kCritical   ? ExpectedNumberForCriticalError(fault.code)
               : fault.kind == Fault::kDiskFull ? kDiskFullNumber
               : function == 0x4A               ? kNoMemoryNumber
                                                : ExpectedNumberForDosError(fault.code, major);
  std::string report = ExpectedReport(number, location);
  // After the interpreter has run, the report starts at the installer's own position, over
  // whatever the interpreter and its programs printed there.
  bool reported = false;
  for (const std::string& row : rows) reported |= row.rfind(report, 0) == 0;
  // At the program replacement the loader's own ends are designed ones too.
  bool went_on =
      last == kDoorStarted || (location == kAtReplaceProgram && last == kCannotLoadComspec);
  bool passes = IsAnswer(function, fault) || location == kAtReplaceProgram ||
                (function == 0x4A && location == kAtExtraction);
  if (!(reported || (passes && went_on)))
    wrong.push_back("shows \"" + last + "\", not \"" + report + "\"");
  return wrong;
}

// The sweep over every call of the run on a DOS of `major` version, in this process: the run
// goes on call by call, and at each call a child is forked for every fault, runs to its end
// with that fault and reports what went wrong through a pipe.
// The N of TOVIM_FAULT_SWEEP_SAMPLE: 1, every faulted run, when it is not set.
int SampleStride() {
  const char* sample = getenv("TOVIM_FAULT_SWEEP_SAMPLE");
  int stride = sample ? atoi(sample) : 1;
  return stride > 1 ? stride : 1;
}

// A faulted run takes a fraction of a second; one that has not answered in this time hangs.
constexpr int kFaultedRunSeconds = 30;

Findings Sweep(int major) {
  Baseline baseline = RecordBaseline(major);
  const int stride = SampleStride();
  TempFolder disk;
  PreparePackage(disk);
  sim::Machine machine(MachineFor(disk.path(), major));
  sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
  cpu.set_instruction_limit(baseline.instructions * 4);
  sim::MachinePicture before = sim::TakePicture(machine);
  uint16_t psp = sim::LoadComProgram(machine, sim::ReadProgramFile(TOVINST_COM_PATH), "");
  std::vector<sim::KeyPress> keys, ctrl_break;
  std::string error;
  sim::ParseKeys("C\r", &keys, &error);
  sim::ParseKeys("{ctrl-break}", &ctrl_break, &error);
  machine.Type(keys);

  Findings findings;
  // Set in a child: the fault it carries and where it struck.
  struct Child {
    bool is = false;
    ForkedCopy copy;
    Fault fault{};
    int call = 0;
    std::string process;
    int location = 0;
    bool after_install = false;
  } child;
  std::set<std::string> seen;  // the functions each process has called
  ScriptPosition position;
  bool installed = false;  // the loader is in place: its calls come from its own segment
  machine.dos().OnCall([&](sim::Regs& r, int call) {
    if (child.is) return;
    ++findings.calls;
    std::string process = machine.dos().ProcessName(machine.dos().CurrentPsp());
    bool installer = process == "TOVINST.COM";
    installed |= installer && r.ds == psp + LOADER_PSP_PARAGRAPHS;
    int location =
        installer && !installed ? position.Next(r.ah(), PathOf(machine, r)) : position.Current();
    bool after_install = installed || (location == kAtReplaceProgram && !installer);
    bool first = seen.insert(process + sim::Hex(r.ah())).second;
    for (const Fault& fault : FaultsFor(r, major, first)) {
      if (findings.faults++ % stride != 0) continue;
      const ForkedCopy copy = ForkCopy();
      if (copy.pid == 0) {
        child = Child{true, copy, fault, call, process, location, after_install};
        if (fault.kind == Fault::kCritical)
          machine.dos().AddFault({sim::DosFault::kCriticalError, uint8_t(fault.code), -1, call});
        if (fault.kind == Fault::kDosError)
          machine.dos().AddFault({sim::DosFault::kDosError, uint8_t(fault.code), -1, call});
        if (fault.kind == Fault::kDiskFull) machine.Faults(2).SetFreeBytes(r.cx / 2);
        if (fault.kind == Fault::kBreak) machine.PressKey(ctrl_break[0]);
        return;
      }
      const std::string answer = CollectCopy(copy, kFaultedRunSeconds);
      ++findings.runs;
      ++findings.by_kind[fault.kind == Fault::kCritical ? "critical error" : fault.Name()];
      if (!answer.empty())
        findings.failures.push_back("call " + std::to_string(call) + " (" + process + " " +
                                    sim::Hex(r.ah()) + ", at " + std::to_string(location) +
                                    ") with " + fault.Name() + ":\n" + answer);
    }
  });
  Ended ended = RunInstallation(machine, cpu, psp);
  if (child.is) {
    std::string answer;
    for (const std::string& line :
         CheckRun(ended, machine, before, baseline, child.fault, child.call, child.process,
                  child.location, child.after_install, major, machine.dos().Trace()))
      answer += "  " + line + "\n";
    AnswerOriginal(child.copy, answer);
  }
  if (ended.exit_code != 0) findings.failures.push_back("the run itself: " + ended.problem);
  return findings;
}

std::string Encode(const Findings& findings) {
  sim::WireWriter wire;
  wire.Put(findings.calls);
  wire.Put(findings.faults);
  wire.Put(findings.runs);
  wire.Put(int64_t(findings.by_kind.size()));
  for (const auto& [kind, count] : findings.by_kind) {
    wire.Put(kind);
    wire.Put(count);
  }
  wire.Put(findings.failures);
  return wire.text();
}

Findings Decode(const std::string& text) {
  sim::WireReader wire(text);
  Findings findings;
  findings.calls = int(wire.Number());
  findings.faults = int(wire.Number());
  findings.runs = int(wire.Number());
  for (int64_t kinds = wire.Number(); kinds > 0; --kinds) {
    std::string kind = wire.Text();
    findings.by_kind[kind] = int(wire.Number());
  }
  findings.failures = wire.Texts();
  return findings;
}

class FaultSweep : public testing::TestWithParam<int> {};

// Every fault at every call of the whole run, and a Ctrl+Break before each: one report with
// the table's number and the failing call's location, or the run going on as designed; no
// question from DOS, exit code 0, nothing left, every configuration file whole.
TEST_P(FaultSweep, EveryFaultAtEveryCallEndsTheRunCleanly) {
  auto start = std::chrono::steady_clock::now();
  sim::IsolatedResult result = sim::RunIsolated([&] { return Encode(Sweep(GetParam())); });
  ASSERT_TRUE(result.ok) << result.problem;
  Findings findings = Decode(result.output);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("fault sweep on DOS %d: %d calls, %d runs (", GetParam(), findings.calls, findings.runs);
  for (const auto& [kind, count] : findings.by_kind) printf("%s %d; ", kind.c_str(), count);
  printf("), %zu failures, %.1f s", findings.failures.size(), seconds);
  if (findings.runs < findings.faults) printf(", a sample of the %d faulted runs", findings.faults);
  printf("\n");
  EXPECT_GT(findings.faults, findings.calls);
  EXPECT_EQ(findings.runs, (findings.faults + SampleStride() - 1) / SampleStride());
  for (size_t i = 0; i < findings.failures.size(); ++i) ADD_FAILURE() << findings.failures[i];
  EXPECT_EQ(findings.failures.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Versions, FaultSweep, testing::Values(2, 5),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Dos" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace tovim_test
