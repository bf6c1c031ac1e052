#include "sim/tool/tovsim_options.h"

#include <getopt.h>
#include <stdint.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <system_error>

#include "sim/dos/drive.h"
#include "tovsim_help.h"

namespace tovsim {
namespace {

namespace fs = std::filesystem;

// What the parsing steps throw; ParseCommandLine turns it into its one-line error.
struct UsageError {
  std::string message;
};

// A fault of a drive's disk, kept until every --drive is known.
struct DriveFault {
  enum Kind { kDiskFull, kNotReady, kWriteProtect } kind;
  uint8_t drive;
  int64_t free_bytes;
};

// The parts of the command line that depend on one another, gathered before they are resolved.
struct Gathered {
  std::map<uint8_t, std::string> folders;  // by drive number
  std::string cwd;
  std::vector<std::string> environment;
  bool env_given = false;
  bool no_env = false;
  std::vector<DriveFault> drive_faults;
  std::string program;
};

// Whether `c` is an ASCII letter, of either case.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The letter of a drive number, A for 0.
char Letter(uint8_t drive) { return char('A' + drive); }

// A drive as a single letter of either case; throws with `context` in front otherwise.
uint8_t DriveNumber(const std::string& text, const std::string& context) {
  if (text.size() != 1 || !IsLetter(text[0]))
    throw UsageError{context + ": '" + text + "' is not a drive letter"};
  return uint8_t(sim::UpperCase(text)[0] - 'A');
}

// A decimal number of digits alone, at most `max`; false for anything else.
bool ParseDecimal(const std::string& text, uint64_t max, uint64_t* value) {
  const char* end = text.data() + text.size();
  uint64_t result = 0;
  auto [stop, error] = std::from_chars(text.data(), end, result);
  if (error != std::errc() || stop != end || result > max) return false;
  *value = result;
  return true;
}

// One or two hex digits of either case; false for anything else.
bool ParseHexByte(const std::string& text, int* value) {
  if (text.size() > 2) return false;
  const char* end = text.data() + text.size();
  unsigned result = 0;
  auto [stop, error] = std::from_chars(text.data(), end, result, 16);
  if (error != std::errc() || stop != end) return false;
  *value = int(result);
  return true;
}

// --drive L=DIR: the folder must exist, and each letter is mapped once.
void ParseDrive(const std::string& value, Gathered& gathered) {
  size_t equals = value.find('=');
  if (equals == std::string::npos || equals + 1 == value.size())
    throw UsageError{"--drive " + value + ": needs L=DIR"};
  uint8_t drive = DriveNumber(value.substr(0, equals), "--drive " + value);
  std::string folder = value.substr(equals + 1);
  std::error_code error;
  if (!fs::is_directory(folder, error))
    throw UsageError{"--drive " + value + ": " + folder + " is not a folder"};
  if (!gathered.folders.emplace(drive, folder).second)
    throw UsageError{std::string("--drive: drive ") + Letter(drive) + ": is mapped twice"};
}

// --dos M.N into the version DOS reports.
void ParseDos(const std::string& value, sim::MachineConfig& machine) {
  size_t dot = value.find('.');
  uint64_t minor = 0;
  bool valid = dot == 1 && value[0] >= '1' && value[0] <= '9' && value.size() >= 3 &&
               value.size() <= 4 && ParseDecimal(value.substr(2), 99, &minor);
  if (!valid)
    throw UsageError{"--dos " + value + ": needs M.N, M from 1 to 9, N of one or two digits"};
  machine.dos_major = uint8_t(value[0] - '0');
  // One digit gives tenths, as DOS versions are written: 3.3 is 3.30.
  machine.dos_minor = uint8_t(value.size() == 3 ? minor * 10 : minor);
}

// --video MODE: one of the text modes the BIOS models.
void ParseVideo(const std::string& value, sim::MachineConfig& machine) {
  if (value.size() != 1 || std::string("01237").find(value[0]) == std::string::npos)
    throw UsageError{"--video " + value + ": needs a mode of 0, 1, 2, 3 or 7"};
  machine.video_mode = uint8_t(value[0] - '0');
}

// --rows N: the rows the BIOS reports, or 0 for a BIOS that reports none over 25 rows, as
// before the EGA.
void ParseRows(const std::string& value, sim::MachineConfig& machine) {
  uint64_t rows = 0;
  if (!ParseDecimal(value, kMaxRows, &rows))
    throw UsageError{"--rows " + value + ": needs rows from 1 to " + std::to_string(kMaxRows) +
                     ", or 0 for a BIOS that reports none"};
  machine.bios_reports_rows = rows != 0;
  machine.rows = uint8_t(rows != 0 ? rows : 25);
}

// --cursor-shape HHHH: the start line in the first two hex digits, the end line in the last two.
void ParseCursorShape(const std::string& value, sim::MachineConfig& machine) {
  int start = 0, end = 0;
  if (value.size() != 4 || !ParseHexByte(value.substr(0, 2), &start) ||
      !ParseHexByte(value.substr(2), &end))
    throw UsageError{"--cursor-shape " + value +
                     ": needs four hex digits, start line then end line"};
  machine.cursor_shape = uint16_t(start << 8 | end);
}

// --type-ahead KEYS: added to the keys already waiting, which the BIOS buffer must hold.
void ParseTypeAhead(const std::string& value, sim::MachineConfig& machine) {
  std::vector<sim::KeyPress> keys;
  std::string error;
  if (!sim::ParseKeys(value, &keys, &error)) throw UsageError{"--type-ahead: " + error};
  for (const sim::KeyPress& key : keys)
    if (key.is_break())
      throw UsageError{
          "--type-ahead: a Ctrl+Break is an interrupt, not a key the BIOS buffer "
          "holds (type it with --keys)"};
  std::vector<sim::KeyPress>& waiting = machine.type_ahead;
  waiting.insert(waiting.end(), keys.begin(), keys.end());
  if (waiting.size() > kTypeAheadCapacity)
    throw UsageError{"--type-ahead: " + std::to_string(waiting.size()) +
                     " keys, the BIOS keyboard buffer holds at most " +
                     std::to_string(kTypeAheadCapacity)};
}

// The call a DOS fault strikes: "N" for the Nth INT 21h call, "fn=HH" for the first call of
// function HHh.
void ParseWhere(const std::string& where, const std::string& context, sim::DosFault& fault) {
  if (where.compare(0, 3, "fn=") == 0) {
    if (!ParseHexByte(where.substr(3), &fault.on_function))
      throw UsageError{context + ": fn= needs a function number of one or two hex digits"};
    return;
  }
  uint64_t call = 0;
  if (!ParseDecimal(where, INT32_MAX, &call) || call == 0)
    throw UsageError{context + ": after @ comes a call number from 1, or fn=HH"};
  fault.on_call = int(call);
}

// --fault FAULT: DOS faults go to the options at once, drive faults wait for the drives.
void ParseFault(const std::string& value, Options& options, Gathered& gathered) {
  const std::string context = "--fault " + value;
  size_t colon = value.find(':');
  std::string kind = value.substr(0, colon);
  std::string rest = colon == std::string::npos ? "" : value.substr(colon + 1);
  if (kind == "critical" || kind == "error") {
    bool critical = kind == "critical";
    size_t at = rest.find('@');
    if (at == std::string::npos)
      throw UsageError{context + ": needs " + kind + ":CODE@N or " + kind + ":CODE@fn=HH"};
    uint64_t code = 0;
    uint64_t highest = critical ? 15 : 255;
    if (!ParseDecimal(rest.substr(0, at), highest, &code) || (!critical && code == 0))
      throw UsageError{context + (critical ? ": a critical-error code is 0 to 15"
                                           : ": a DOS error code is 1 to 255")};
    sim::DosFault fault{critical ? sim::DosFault::kCriticalError : sim::DosFault::kDosError,
                        uint8_t(code)};
    ParseWhere(rest.substr(at + 1), context, fault);
    options.faults.push_back(fault);
    return;
  }
  if (value.compare(0, 6, "break@") == 0) {
    sim::DosFault fault{sim::DosFault::kBreak, 0};
    ParseWhere(value.substr(6), context, fault);
    options.faults.push_back(fault);
    return;
  }
  if (kind == "disk-full") {
    size_t second = rest.find(':');
    if (second == std::string::npos) throw UsageError{context + ": needs disk-full:L:BYTES"};
    uint8_t drive = DriveNumber(rest.substr(0, second), context);
    uint64_t bytes = 0;
    if (!ParseDecimal(rest.substr(second + 1), INT64_MAX, &bytes))
      throw UsageError{context + ": BYTES is a count of bytes, 0 or more"};
    gathered.drive_faults.push_back({DriveFault::kDiskFull, drive, int64_t(bytes)});
    return;
  }
  if (kind == "not-ready" || kind == "write-protect") {
    if (colon == std::string::npos) throw UsageError{context + ": needs " + kind + ":L"};
    uint8_t drive = DriveNumber(rest, context);
    gathered.drive_faults.push_back(
        {kind == "not-ready" ? DriveFault::kNotReady : DriveFault::kWriteProtect, drive, -1});
    return;
  }
  throw UsageError{context +
                   ": unknown fault (critical, error, break, disk-full, not-ready, write-protect)"};
}

// --env NAME=VALUE, each NAME once.
void ParseEnv(const std::string& value, Gathered& gathered) {
  size_t equals = value.find('=');
  if (equals == std::string::npos || equals == 0)
    throw UsageError{"--env " + value + ": needs NAME=VALUE"};
  std::string name = value.substr(0, equals + 1);
  for (const std::string& entry : gathered.environment)
    if (entry.compare(0, name.size(), name) == 0)
      throw UsageError{"--env: " + value.substr(0, equals) + " is given twice"};
  gathered.environment.push_back(value);
  gathered.env_given = true;
}

// The parts of a DOS path after "L:\", split at backslashes. An empty part (two backslashes
// in a row, or one at the end) names nothing.
std::vector<std::string> SplitDosPath(const std::string& rest, const std::string& context) {
  std::vector<std::string> parts;
  if (rest.empty()) return parts;
  size_t start = 0;
  for (;;) {
    size_t end = rest.find('\\', start);
    std::string part =
        rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty()) throw UsageError{context + ": an empty name between backslashes"};
    parts.push_back(part);
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// A DOS path "L:\A\B" taken apart: its drive, which must have a folder, and its parts.
struct DosPath {
  uint8_t drive;
  std::vector<std::string> parts;
};

// Whether the text begins with a drive letter and a colon, as a DOS path does.
bool LooksLikeDosPath(const std::string& text) {
  return text.size() >= 2 && IsLetter(text[0]) && text[1] == ':';
}

// Takes a full DOS path apart; its drive must be mapped.
DosPath SplitDrivePath(const std::string& text, const Gathered& gathered,
                       const std::string& context) {
  if (!LooksLikeDosPath(text) || text.size() < 3 || text[2] != '\\')
    throw UsageError{context + ": needs a full DOS path, L:\\..."};
  uint8_t drive = uint8_t(sim::UpperCase(text.substr(0, 1))[0] - 'A');
  if (!gathered.folders.count(drive))
    throw UsageError{context + std::string(": drive ") + Letter(drive) +
                     ": is not mapped (--drive)"};
  return DosPath{drive, SplitDosPath(text.substr(3), context)};
}

// Follows the parts of a DOS path down from its drive's folder; the last one must be a
// folder when `want_folder`, a file otherwise. Returns the host path, or "" when nothing
// of that kind is there.
std::string FindOnHost(const DosPath& path, const Gathered& gathered, bool want_folder,
                       const std::string& context) {
  sim::HostFolderDrive drive(gathered.folders.at(path.drive));
  try {
    std::string host = drive.HostPath(path.parts);
    sim::EntryKind wanted = want_folder ? sim::EntryKind::kDirectory : sim::EntryKind::kFile;
    return drive.Kind(path.parts) == wanted ? host : "";
  } catch (const sim::AmbiguousName& ambiguous) {
    throw UsageError{context + ": " + ambiguous.what()};
  }
}

// The parts in upper case, joined by backslashes, as DOS writes a path.
std::string JoinUpper(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts)
    joined += (joined.empty() ? "" : "\\") + sim::UpperCase(part);
  return joined;
}

// Where the program is on the host and on the simulated PC; maps drive C: to the program's
// folder when a host path comes without any --drive.
void ResolveProgram(Options& options, Gathered& gathered) {
  const std::string& program = gathered.program;
  std::string dos_path;
  if (LooksLikeDosPath(program)) {
    DosPath path = SplitDrivePath(program, gathered, "PROGRAM " + program);
    if (path.parts.empty())
      throw UsageError{"PROGRAM " + program + ": names a folder, not a program"};
    options.program_file = FindOnHost(path, gathered, false, "PROGRAM " + program);
    if (options.program_file.empty()) throw UsageError{"program not found: " + program};
    options.machine.current_drive = path.drive;
    dos_path = std::string(1, Letter(path.drive)) + ":\\" + JoinUpper(path.parts);
  } else {
    std::error_code error;
    if (!fs::is_regular_file(program, error)) throw UsageError{"program not found: " + program};
    options.program_file = program;
    fs::path file = fs::canonical(program, error);
    if (gathered.folders.empty()) {
      gathered.folders[2] = file.parent_path().string();
      options.machine.current_drive = 2;
      dos_path = "C:\\" + sim::UpperCase(file.filename().string());
    } else {
      for (const auto& [drive, folder] : gathered.folders) {
        fs::path relative = file.lexically_relative(fs::canonical(folder, error));
        if (relative.empty() || *relative.begin() == "..") continue;
        std::vector<std::string> parts;
        for (const fs::path& part : relative) parts.push_back(part.string());
        options.machine.current_drive = drive;
        dos_path = std::string(1, Letter(drive)) + ":\\" + JoinUpper(parts);
        break;
      }
      if (dos_path.empty())
        throw UsageError{"PROGRAM " + program + ": lies in none of the folders that --drive maps"};
    }
  }
  options.machine.program_path = dos_path;
}

// DOS hands the current directory back in a 64-byte buffer, its closing zero included.
constexpr size_t kMaxCurrentDirectory = 63;

// The drives of the machine, with the start drive and its current directory from --cwd.
void ResolveStart(Options& options, const Gathered& gathered) {
  options.machine.drives.clear();
  for (const auto& [drive, folder] : gathered.folders)
    options.machine.drives[drive].host_folder = folder;
  if (gathered.cwd.empty()) return;
  const std::string context = "--cwd " + gathered.cwd;
  DosPath path = SplitDrivePath(gathered.cwd, gathered, context);
  if (FindOnHost(path, gathered, true, context).empty())
    throw UsageError{context + ": no such folder on drive " + Letter(path.drive) + ":"};
  std::string directory = JoinUpper(path.parts);
  if (directory.size() > kMaxCurrentDirectory)
    throw UsageError{context + ": longer than the 63 characters DOS keeps after L:\\"};
  options.machine.current_drive = path.drive;
  options.machine.drives[path.drive].current_directory = directory;
}

// Puts each drive fault on its drive, adding a drive with an empty disk in memory when
// unmapped, so that the fault strikes its calls as it would on a mapped one.
void ApplyDriveFaults(Options& options, const Gathered& gathered) {
  bool disk_full_given[26] = {};
  for (const DriveFault& fault : gathered.drive_faults) {
    sim::DriveConfig& drive = options.machine.drives[fault.drive];
    if (!gathered.folders.count(fault.drive)) drive.kind = sim::DriveKind::kMemory;
    switch (fault.kind) {
      case DriveFault::kDiskFull:
        if (disk_full_given[fault.drive])
          throw UsageError{std::string("--fault: two disk-full faults for drive ") +
                           Letter(fault.drive) + ":"};
        disk_full_given[fault.drive] = true;
        drive.free_bytes = fault.free_bytes;
        break;
      case DriveFault::kNotReady: drive.not_ready = true; break;
      case DriveFault::kWriteProtect: drive.write_protected = true; break;
    }
  }
}

// The command tail from ARGS, the arguments from `first` on.
void MakeCommandTail(const std::vector<std::string>& args, size_t first, Options& options) {
  std::string tail;
  for (size_t i = first; i < args.size(); ++i) tail += " " + args[i];
  if (tail.size() > kMaxCommandTail)
    throw UsageError{"the command tail of ARGS has " + std::to_string(tail.size()) +
                     " characters, DOS holds at most 126"};
  options.command_tail = tail;
}

enum OptionCode {
  kHelp = 1,
  kBreakOn,
  kNoEnv,
  kRaw,
  kDrive,
  kCwd,
  kKeys,
  kTypeAhead,
  kEnv,
  kDos,
  kMemory,
  kVideo,
  kRows,
  kCursorShape,
  kFault,
  kTrace,
  kMaxInstructions,
  kCpu,
  kFigures
};

const option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"break-on", no_argument, nullptr, kBreakOn},
    {"no-env", no_argument, nullptr, kNoEnv},
    {"raw", no_argument, nullptr, kRaw},
    {"drive", required_argument, nullptr, kDrive},
    {"cwd", required_argument, nullptr, kCwd},
    {"keys", required_argument, nullptr, kKeys},
    {"type-ahead", required_argument, nullptr, kTypeAhead},
    {"env", required_argument, nullptr, kEnv},
    {"dos", required_argument, nullptr, kDos},
    {"memory", required_argument, nullptr, kMemory},
    {"video", required_argument, nullptr, kVideo},
    {"rows", required_argument, nullptr, kRows},
    {"cursor-shape", required_argument, nullptr, kCursorShape},
    {"fault", required_argument, nullptr, kFault},
    {"trace", required_argument, nullptr, kTrace},
    {"max-instructions", required_argument, nullptr, kMaxInstructions},
    {"cpu", required_argument, nullptr, kCpu},
    {"figures", no_argument, nullptr, kFigures},
    {nullptr, 0, nullptr, 0},
};

// Whether `arg` is the option `code` as it is spelled whole: getopt_long also takes a
// prefix of a name and a value after "=", which the command line does not.
bool SpelledWhole(const std::string& arg, int code) {
  for (const option& known : kOptions)
    if (known.val == code) return arg == std::string("--") + known.name;
  return false;
}

// Carries out one option with its value (empty for those that take none).
void TakeOption(int code, const std::string& value, Options& options, Gathered& gathered) {
  switch (code) {
    case kBreakOn: options.machine.break_on = true; break;
    case kNoEnv: gathered.no_env = true; break;
    case kRaw: options.raw_screen = true; break;
    case kDrive: ParseDrive(value, gathered); break;
    case kCwd:
      if (!gathered.cwd.empty()) throw UsageError{"--cwd is given twice"};
      if (value.empty()) throw UsageError{"--cwd needs L:\\PATH"};
      gathered.cwd = value;
      break;
    case kKeys: {
      std::vector<sim::KeyPress> keys;
      std::string error;
      if (!sim::ParseKeys(value, &keys, &error)) throw UsageError{"--keys: " + error};
      options.keys.insert(options.keys.end(), keys.begin(), keys.end());
      break;
    }
    case kTypeAhead: ParseTypeAhead(value, options.machine); break;
    case kEnv: ParseEnv(value, gathered); break;
    case kDos: ParseDos(value, options.machine); break;
    case kMemory: {
      uint64_t kb = 0;
      if (!ParseDecimal(value, 640, &kb) || kb < 64)
        throw UsageError{"--memory " + value + ": needs KB from 64 to 640"};
      options.machine.memory_kb = unsigned(kb);
      break;
    }
    case kVideo: ParseVideo(value, options.machine); break;
    case kRows: ParseRows(value, options.machine); break;
    case kCursorShape: ParseCursorShape(value, options.machine); break;
    case kFault: ParseFault(value, options, gathered); break;
    case kTrace:
      if (value.empty()) throw UsageError{"--trace needs a file name"};
      options.trace_file = value;
      break;
    case kMaxInstructions: {
      uint64_t limit = 0;
      if (!ParseDecimal(value, UINT64_MAX, &limit) || limit == 0)
        throw UsageError{"--max-instructions " + value + ": needs a count from 1"};
      options.max_instructions = limit;
      break;
    }
    case kCpu:
      if (value == "8086") {
        options.cpu = sim::CpuModel::k8086;
      } else if (value == "386") {
        options.cpu = sim::CpuModel::k386;
      } else {
        throw UsageError{"--cpu " + value + ": needs 8086 or 386"};
      }
      break;
    case kFigures: options.figures = true; break;
  }
}

// Reads the options up to PROGRAM with getopt_long, which stops at the first argument that
// is not an option ("+") and after "--", and reports a missing value apart (":"); then
// resolves what depends on all of them together.
void Parse(const std::vector<std::string>& args, Options& options) {
  std::vector<std::string> copies = args;
  copies.insert(copies.begin(), "tovsim");
  std::vector<char*> argv;
  for (std::string& copy : copies) argv.push_back(&copy[0]);
  argv.push_back(nullptr);
  const int argc = int(copies.size());
  Gathered gathered;
  optind = 0;  // a fresh scan, whatever an earlier call left
  opterr = 0;
  for (;;) {
    const int at = optind == 0 ? 1 : optind;
    // A lone dash is no program name here, as getopt_long would take it.
    if (at < argc && copies[size_t(at)] == "-") throw UsageError{"unknown option -"};
    const int code = getopt_long(argc, argv.data(), "+:", kOptions, nullptr);
    if (code == -1) break;
    const std::string& arg = copies[size_t(at)];
    if (code == '?' || !SpelledWhole(arg, code == ':' ? optopt : code))
      throw UsageError{"unknown option " + arg};
    if (code == ':') throw UsageError{arg + " needs a value"};
    if (code == kHelp) {
      options.help = true;
      return;
    }
    TakeOption(code, optarg ? optarg : "", options, gathered);
  }
  const size_t i = size_t(optind - 1);
  if (gathered.env_given && gathered.no_env)
    throw UsageError{"--env and --no-env exclude each other"};
  if (i == args.size()) throw UsageError{"no PROGRAM given (tovsim --help tells the usage)"};
  gathered.program = args[i];
  MakeCommandTail(args, i + 1, options);
  ResolveProgram(options, gathered);
  ResolveStart(options, gathered);
  ApplyDriveFaults(options, gathered);
  if (gathered.env_given || gathered.no_env) options.machine.environment = gathered.environment;
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* error) {
  Options parsed;
  try {
    Parse(args, parsed);
  } catch (const UsageError& usage) {
    *error = usage.message;
    return false;
  }
  *options = std::move(parsed);
  return true;
}

const char* HelpText() { return kTovsimHelp; }

}  // namespace tovsim
