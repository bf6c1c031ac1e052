#include "dosboxx_runner.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "host_files.h"
#include "sim/dos/drive.h"
#include "sim/pc/keys.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

extern char** environ;

namespace e2e {
namespace {

constexpr int kMostRestarts = 3;
// This build cannot suspend itself inside DOS's break test (it runs INT 23h from a console
// write, in code the build cannot unwind through), and it suspends itself whenever its host
// time slice is up: when that falls inside the test, it traps in DOS's console write. The
// busier the host, the more often (up to a third of the runs that break pkunzip on a loaded
// machine); such an attempt says nothing of the program under test and is made again.
constexpr int kMostBreakTrapRestarts = 6;
const char kConsoleWrite[] = "device_CON::Write(";
// The placeholder file that keeps an empty directory on the emulator's disk.
const char kPlaceholder[] = "STAGE.DEL";

// ---- keys as the emulator's key events -----------------------------------------------------

// The emulator's key codes (those of GLFW) for the PC keys by their make code.
struct KeyCode {
  uint8_t scan;
  int code;
};
constexpr KeyCode kKeyCodes[] = {
    {0x01, 256}, {0x02, 49},  {0x03, 50},  {0x04, 51},  {0x05, 52},  {0x06, 53},  {0x07, 54},
    {0x08, 55},  {0x09, 56},  {0x0A, 57},  {0x0B, 48},  {0x0C, 45},  {0x0D, 61},  {0x0E, 259},
    {0x0F, 258}, {0x10, 81},  {0x11, 87},  {0x12, 69},  {0x13, 82},  {0x14, 84},  {0x15, 89},
    {0x16, 85},  {0x17, 73},  {0x18, 79},  {0x19, 80},  {0x1A, 91},  {0x1B, 93},  {0x1C, 257},
    {0x1E, 65},  {0x1F, 83},  {0x20, 68},  {0x21, 70},  {0x22, 71},  {0x23, 72},  {0x24, 74},
    {0x25, 75},  {0x26, 76},  {0x27, 59},  {0x28, 39},  {0x29, 96},  {0x2B, 92},  {0x2C, 90},
    {0x2D, 88},  {0x2E, 67},  {0x2F, 86},  {0x30, 66},  {0x31, 78},  {0x32, 77},  {0x33, 44},
    {0x34, 46},  {0x35, 47},  {0x39, 32},  {0x3B, 290}, {0x3C, 291}, {0x3D, 292}, {0x3E, 293},
    {0x3F, 294}, {0x40, 295}, {0x41, 296}, {0x42, 297}, {0x43, 298}, {0x44, 299}, {0x47, 268},
    {0x48, 265}, {0x4B, 263}, {0x4D, 262}, {0x4F, 269}, {0x50, 264}, {0x53, 261},
};
constexpr int kScrollLock = 281, kPause = 284;
constexpr KeyCode kModifiers[] = {
    {sim::kLeftShift, 340}, {sim::kRightShift, 344}, {sim::kCtrl, 341}, {sim::kAlt, 342}};

int KeyCodeOf(const sim::KeyPress& press) {
  // Scan code 46h is Scroll Lock, and with Ctrl held Break, which the Pause key gives.
  if (press.scan == 0x46) return press.shift_flags & sim::kCtrl ? kPause : kScrollLock;
  for (const KeyCode& key : kKeyCodes)
    if (key.scan == press.scan) return key.code;
  return -1;
}

// The key events, as a JSON list of [code, pressed] pairs, that type `keys`: the modifiers
// held down around each key's press and release.
bool KeyEvents(const std::string& keys, std::string* json, std::string* problem) {
  std::vector<sim::KeyPress> presses;
  std::string error;
  if (!sim::ParseKeys(keys, &presses, &error)) {
    *problem = "bad key text: " + error;
    return false;
  }
  std::vector<std::pair<int, bool>> events;
  for (const sim::KeyPress& press : presses) {
    const int code = KeyCodeOf(press);
    if (code < 0) {
      *problem = "no key of DOSBox-X types " + keys;
      return false;
    }
    for (const KeyCode& modifier : kModifiers)
      if (press.shift_flags & modifier.scan) events.push_back({modifier.code, true});
    events.push_back({code, true});
    events.push_back({code, false});
    for (const KeyCode& modifier : kModifiers)
      if (press.shift_flags & modifier.scan) events.push_back({modifier.code, false});
  }
  *json = "[";
  for (size_t i = 0; i < events.size(); ++i)
    *json += (i ? ",[" : "[") + std::to_string(events[i].first) +
             (events[i].second ? ",true]" : ",false]");
  *json += "]";
  return true;
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// ---- the disk ------------------------------------------------------------------------------

// Copies every directory and file below `from` to `to`.
bool CopyTree(const std::string& from, const std::string& to) {
  if (!MakeDirectories(to)) return false;
  std::error_code error;
  std::filesystem::copy(
      from, to,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
      error);
  return !error;
}

// Puts a placeholder into every empty directory below `folder` (itself included) and adds its
// DOS path on drive `letter` to *placeholders.
void PlaceHolders(const std::string& folder, const std::string& dos_path,
                  std::vector<std::string>* placeholders) {
  bool empty = true;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    empty = false;
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(error) && !entry.is_symlink(error))
      PlaceHolders(entry.path().string(), dos_path + sim::UpperCase(name) + "\\", placeholders);
  }
  if (!empty) return;
  WriteFile(folder + "/" + kPlaceholder, "", 0);
  placeholders->push_back(dos_path + kPlaceholder);
}

// ---- the session ---------------------------------------------------------------------------

std::string BatchFile(const std::string& key_words, const DosRun& run, const std::string& program) {
  // The last line writes the marker that ends the run.
  return BatchFileRun(key_words, run, program) + "goto end\r\n" +
         ":nokeys\r\necho KEYS.COM failed > \\NOKEYS.TXT\r\n" + ":end\r\necho end> C:\\END.TXT\r\n";
}

std::string Config(const std::vector<DosMount>& mounts, const std::string& stage_line,
                   const DosRun& run) {
  std::string conf =
      "[dosbox]\n"
      "machine=svga_s3\n"
      "memsize=16\n"
      "[cpu]\n"
      "cycles=" +
      Cycles(run) + "\n" + (run.cpu_type.empty() ? "" : "cputype=" + run.cpu_type + "\n") +
      "[autoexec]\n"
      "mount c ./c\n";
  for (const DosMount& mount : mounts)
    conf += std::string("mount ") + mount.letter + " ./" + char(tolower(mount.letter)) + "\n";
  conf += stage_line + "\n";
  // A read-only drive is mounted writable first, for STAGE.COM to take its placeholders away.
  for (const DosMount& mount : mounts) {
    if (!mount.read_only) continue;
    conf += std::string("mount -u ") + mount.letter + "\n";
    conf += std::string("mount ") + mount.letter + " ./" + char(tolower(mount.letter)) + " -ro\n";
  }
  conf += "c:\n";
  for (const std::string& line : run.before) conf += line + "\n";
  conf += "RUN.BAT\n";
  return conf;
}

std::string Job(const DosboxXPaths& host, const std::string& disk,
                const std::vector<DosMount>& mounts, const std::string& conf,
                const std::string& live, const std::string& attempt, const DosRun& run) {
  std::string drives = "{\"c\":" + JsonString(disk + "/c");
  for (const DosMount& mount : mounts) {
    const std::string letter(1, char(tolower(mount.letter)));
    drives += ",\"" + letter + "\":" + JsonString(disk + "/" + letter);
  }
  drives += "}";
  return "{\"dist\":" + JsonString(host.dist) + ",\"conf\":" + JsonString(conf) +
         ",\"drives\":" + drives +
         ",\"started\":\"c/DOSVER.TXT\",\"end\":\"c/END.TXT\",\"font\":\"c/FONT.BIN\"" +
         ",\"live\":" + live + ",\"out\":" + JsonString(attempt + "/out") +
         ",\"status\":" + JsonString(attempt + "/status.json") +
         ",\"time_limit_ms\":" + std::to_string(run.time_limit_seconds * 1000) + "}";
}

// The value of `"name":` in the status file's JSON, up to the next comma or brace ("" when
// missing); strings keep their quotes.
std::string StatusField(const std::string& status, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  size_t at = status.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  size_t end = at;
  if (status[at] == '"') {
    for (end = at + 1; end < status.size() && status[end] != '"'; ++end)
      if (status[end] == '\\') ++end;
    return status.substr(at, end + 1 - at);
  }
  return status.substr(at, status.find_first_of(",}", at) - at);
}

// The texts of the status's "typed" list.
std::vector<std::string> TypedTexts(const std::string& status, const DosRun& run) {
  std::vector<std::string> typed;
  const size_t at = status.find("\"typed\":[");
  if (at == std::string::npos) return typed;
  const std::string list = status.substr(at, status.find(']', at) - at);
  for (const KeysOnText& keys : run.keys_when_shown)
    if (list.find(JsonString(keys.text)) != std::string::npos) typed.push_back(keys.text);
  return typed;
}

struct Attempt {
  bool ran = false;  // ended on its marker
  bool lost_before_start = false;
  bool lost_in_break_test = false;  // after a typed Ctrl+Break, in DOS's console write
  std::string problem;
  std::string log;
  std::string status;
};

// Whether the keys typed before the status was written held a Ctrl+Break.
bool TypedABreak(const std::string& status, const DosRun& run) {
  for (const std::string& text : TypedTexts(status, run))
    for (const KeysOnText& keys : run.keys_when_shown)
      if (keys.text == text && keys.keys.find("{ctrl-break}") != std::string::npos) return true;
  return false;
}

Attempt RunAttempt(const DosboxXPaths& host, const std::string& job_path, const DosRun& run,
                   const std::string& attempt, double* seconds) {
  const int limit_seconds = run.time_limit_seconds;
  Attempt result;
  MakeDirectories(attempt + "/out");
  tovim_test::ChildRun child;
  child.args = {host.node, host.script, job_path};
  child.env = tovim_test::OwnEnvironment();
  child.log_path = attempt + "/node.log";
  // The script keeps its own limit and copies the disk out at it; this one is for a node that
  // hangs.
  child.limit_seconds = limit_seconds + 30;
  const tovim_test::ChildEnd end = tovim_test::RunChild(child);
  *seconds = end.seconds;
  result.problem = end.problem;
  result.log = tovim_test::HostFileText(attempt + "/out/console.log") +
               tovim_test::HostFileText(child.log_path);
  if (!end.ended) return result;
  result.status = tovim_test::HostFileText(attempt + "/status.json");
  const std::string state = StatusField(result.status, "state");
  if (state == "\"ended\"") {
    result.ran = true;
  } else if (state == "\"lost\"") {
    result.lost_before_start = StatusField(result.status, "started") == "false";
    result.lost_in_break_test = TypedABreak(result.status, run) &&
                                StatusField(result.status, "trap_in").find(kConsoleWrite) == 1;
    const std::string in = StatusField(result.status, "trap_in");
    result.problem =
        "DOSBox-X trapped " + std::string(result.lost_before_start ? "before" : "after") +
        " the program under test started" + (in.size() > 2 ? " in " + in : std::string()) + ": " +
        StatusField(result.status, "error");
  } else if (state == "\"timeout\"") {
    result.problem = "DOSBox-X did not finish within " + std::to_string(limit_seconds) +
                     " s; the program probably waited for a key it never got, or ran away";
  } else {
    result.problem = "node ended with " + std::to_string(end.status) + " and no outcome";
  }
  return result;
}

// Makes the disk's folders: drive C: with the program and the helpers, and each further drive.
bool MakeDisk(const DosboxXPaths& host, const DosRun& run, const std::string& disk,
              const std::string& program, std::vector<DosMount>* mounts, std::string* problem) {
  const std::string c = disk + "/c";
  const std::string start = HostPath(c, run.start_directory);
  MakeDirectories(start);
  for (const std::string& directory : run.directories) MakeDirectories(HostPath(c, directory));
  if ((!run.program_path.empty() && !CopyFile(run.program_path, start + "/" + program)) ||
      !CopyFile(host.keys_com, c + "/KEYS.COM") ||
      !CopyFile(host.rundump_com, c + "/RUNDUMP.COM") ||
      !CopyFile(host.stage_com, c + "/STAGE.COM")) {
    *problem = "cannot copy the program and the DOS helpers to " + c;
    return false;
  }
  for (const DosFile& file : run.files) {
    if (!PutFile(c, file)) {
      *problem = "cannot put " + file.path + " on drive C: in " + c;
      return false;
    }
  }
  for (const DosMount& mount : run.mounts) {
    const std::string folder = disk + "/" + char(tolower(mount.letter));
    if (!(mount.folder.empty() ? MakeDirectories(folder) : CopyTree(mount.folder, folder))) {
      *problem = "cannot copy " + mount.folder + " to " + folder;
      return false;
    }
    mounts->push_back({char(toupper(mount.letter)), mount.folder, mount.read_only});
  }
  return true;
}

// STAGE.COM's line: the font file, then every placeholder of every drive.
bool StageLine(const std::string& disk, const std::vector<DosMount>& mounts, std::string* line,
               std::string* problem) {
  std::vector<std::string> placeholders;
  PlaceHolders(disk + "/c", "C:\\", &placeholders);
  for (const DosMount& mount : mounts)
    PlaceHolders(disk + "/" + char(tolower(mount.letter)), std::string(1, mount.letter) + ":\\",
                 &placeholders);
  *line = "C:\\STAGE.COM C:\\FONT.BIN";
  for (const std::string& placeholder : placeholders) *line += " " + placeholder;
  // DOS passes a program at most 126 bytes of command tail.
  if (line->size() - strlen("C:\\STAGE.COM") > 126) {
    *problem = "too many empty directories for STAGE.COM's command line";
    return false;
  }
  return true;
}

// Gives a caller's folder the drive as the run left it.
void CopyBack(const std::string& from, const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    RemoveTree(entry.path().string());
  CopyTree(from, folder);
}

// Runs the program in DOSBox-X with the disk, drives and batch file of `run` made in the
// folder `root`, each attempt in a folder of its own there, and reads back what the last
// attempt left into *result.
void RunInFolder(const DosboxXPaths& host, const DosRun& run, const std::string& key_words,
                 const std::string& live, const std::string& root, DosRunResult* result) {
  const std::string program =
      run.program.empty() ? sim::UpperCase(BaseName(run.program_path)) : run.program;
  const std::string disk = root + "/disk";
  std::vector<DosMount> mounts;
  std::string stage_line;
  if (!MakeDisk(host, run, disk, program, &mounts, &result->problem) ||
      !StageLine(disk, mounts, &stage_line, &result->problem) ||
      !WriteText(disk + "/c/RUN.BAT", BatchFile(key_words, run, program)))
    return;
  const std::string conf = Config(mounts, stage_line, run);

  Attempt attempt;
  std::string folder;
  for (int number = 1;; ++number) {
    folder = root + "/attempt-" + std::to_string(number);
    MakeDirectories(folder);
    WriteText(folder + "/job.json", Job(host, disk, mounts, conf, live, folder, run));
    double seconds = 0;
    attempt = RunAttempt(host, folder + "/job.json", run, folder, &seconds);
    result->seconds += seconds;
    const bool again = (attempt.lost_before_start && number <= kMostRestarts) ||
                       (attempt.lost_in_break_test && number <= kMostBreakTrapRestarts);
    if (!again) break;
    result->restarts.push_back("attempt " + std::to_string(number) + ": " + attempt.problem);
    fprintf(stderr, "[ DOSBox-X ] attempt %d was lost %s; started again\n", number,
            attempt.lost_before_start ? "before the program started" : "in DOS's break test");
  }
  result->log = attempt.log;
  result->typed = TypedTexts(attempt.status, run);
  const std::string out = folder + "/out";
  std::vector<DosMount> out_mounts;
  for (const DosMount& mount : mounts)
    out_mounts.push_back({mount.letter, out + "/" + char(tolower(mount.letter)), false});
  ReadBack(out + "/c", out_mounts, result);
  for (const DosMount& mount : mounts)
    if (!mount.folder.empty()) CopyBack(out + "/" + char(tolower(mount.letter)), mount.folder);
  if (attempt.ran)
    ReadRecord(out + "/c", result);
  else
    result->problem = attempt.problem;
}

}  // namespace

DosRunResult RunInDosboxX(const DosboxXPaths& host, const DosRun& run) {
  DosRunResult result;
  std::string key_words, live = "[";
  if (!KeyWords(run.keys, &key_words, &result.problem)) return result;
  for (const KeysOnText& keys : run.keys_when_shown) {
    std::string events;
    if (!KeyEvents(keys.keys, &events, &result.problem)) return result;
    live += (live.size() > 1 ? "," : "") + std::string("{\"text\":") + JsonString(keys.text) +
            ",\"keys\":" + events + "}";
  }
  live += "]";
  struct stat st;
  if (stat((host.dist + "/emulators.js").c_str(), &st) != 0) {
    result.problem = "no " + host.dist + "/emulators.js: scripts/setup installs it";
    return result;
  }

  tovim_test::TempFolder root("e2ex");
  if (root.path().empty()) {
    result.problem = "cannot make a folder for the run";
    return result;
  }
  RunInFolder(host, run, key_words, live, root.path(), &result);
  if (!result.ok) result.problem += " (files kept in " + root.Keep() + ")";
  return result;
}

}  // namespace e2e
