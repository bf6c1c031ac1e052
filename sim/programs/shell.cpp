// The command interpreter model: carries out the command of a "/C" tail, and the lines of a
// batch file, finding programs as an interpreter does: a word with a drive or a backslash is a
// path; any other word is looked up in the current directory and then along PATH, with .COM,
// .EXE and .BAT tried in that order where the word has no extension of its own. It has no
// prompt to give, so a tail without "/C" ends it at once. Its exit code is always 0, as that of
// the interpreter DOSBox runs, whatever the program it ran gave.
#include <string>
#include <vector>

#include "sim/dos/dos.h"
#include "sim/programs/builtin.h"

namespace sim {
namespace {

// A batch file's text ends at the first Ctrl+Z, as DOS editors leave one at the end.
constexpr char kEndOfText = 0x1A;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimLeft(const std::string& text) {
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return text.substr(start);
}

std::string Trim(const std::string& text) {
  std::string trimmed = TrimLeft(text);
  while (!trimmed.empty() && IsBlank(trimmed.back())) trimmed.pop_back();
  return trimmed;
}

// The command of a tail: the text after "/C" and its blanks; "" for a tail without "/C".
std::string CommandOfTail(const std::string& tail) {
  std::string text = TrimLeft(tail);
  if (text.size() < 2 || text[0] != '/' || (text[1] != 'C' && text[1] != 'c')) return "";
  return TrimLeft(text.substr(2));
}

// Whether a program word names a place of its own (a drive or a directory).
bool IsPath(const std::string& word) { return word.find_first_of(":\\") != std::string::npos; }

// Whether the last name of a path has an extension.
bool HasExtension(const std::string& path) {
  size_t name = path.find_last_of(":\\");
  return path.find('.', name == std::string::npos ? 0 : name + 1) != std::string::npos;
}

bool IsBatchFile(const std::string& path) {
  return path.size() >= 4 && UpperCase(path.substr(path.size() - 4)) == ".BAT";
}

// `name` in the directory `directory` as PATH gives it, with or without a closing backslash.
std::string InDirectory(const std::string& directory, const std::string& name) {
  char last = directory.back();
  return directory + (last == '\\' || last == ':' ? "" : "\\") + name;
}

// The directories of a PATH value, in their order, without empty ones.
std::vector<std::string> PathDirectories(const std::string& value) {
  std::vector<std::string> directories;
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] != ';') continue;
    std::string directory = Trim(value.substr(start, i - start));
    if (!directory.empty()) directories.push_back(directory);
    start = i + 1;
  }
  return directories;
}

// The lines of a batch file's text, without their line ends.
std::vector<std::string> BatchLines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines(1);
  for (uint8_t byte : bytes) {
    char c = char(byte);
    if (c == kEndOfText) break;
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r') {
      lines.back().push_back(c);
    }
  }
  return lines;
}

class Interpreter {
 public:
  explicit Interpreter(BuiltinProcess& process) : process_(process) {}

  // Carries out one command line. Returns true when it started a batch file, which takes the
  // place of the rest of a batch file that ran the line.
  bool RunLine(const std::string& line);

 private:
  enum class Outcome { kNotFound, kRan, kRanBatch };

  bool RunBuiltinCommand(const std::string& word, const std::string& argument);
  // Finds the program of `word` and runs it with `tail`; says so when there is none.
  bool RunProgram(const std::string& word, const std::string& tail);
  // Runs the program at exactly `path`, if there is one.
  Outcome TryProgram(const std::string& path, const std::string& tail);
  Outcome TryBatchFile(const std::string& path);
  void RunBatch(const std::vector<uint8_t>& text);
  // The prompt an echoed batch line comes after: the current drive and directory and ">".
  std::string Prompt();

  BuiltinProcess& process_;
  bool echo_ = true;
};

bool Interpreter::RunLine(const std::string& line) {
  std::string text = TrimLeft(line);
  if (text.empty()) return false;
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  std::string word = text.substr(0, end);
  std::string tail = text.substr(end);
  if (RunBuiltinCommand(UpperCase(word), Trim(tail))) return false;
  return RunProgram(word, tail);
}

bool Interpreter::RunBuiltinCommand(const std::string& word, const std::string& argument) {
  if (word == "REM") return true;
  if (word == "ECHO") {
    std::string setting = UpperCase(argument);
    if (setting == "OFF" || setting == "ON")
      echo_ = setting == "ON";
    else
      process_.Print(argument + "\r\n");
    return true;
  }
  if ((word == "CD" || word == "CHDIR") && !argument.empty()) {
    if (!process_.ChangeDirectory(argument).ok()) process_.Print("Invalid directory\r\n");
    return true;
  }
  if (word.size() == 2 && word[1] == ':' && word[0] >= 'A' && word[0] <= 'Z' && argument.empty()) {
    uint8_t drive = uint8_t(word[0] - 'A');
    if (process_.SelectDrive(drive) != drive) process_.Print("No such drive\r\n");
    return true;
  }
  return false;
}

bool Interpreter::RunProgram(const std::string& word, const std::string& tail) {
  std::vector<std::string> places{word};
  if (!IsPath(word))
    for (const std::string& directory : PathDirectories(process_.Environment("PATH")))
      places.push_back(InDirectory(directory, word));
  for (const std::string& place : places) {
    std::vector<std::string> candidates{place};
    if (!HasExtension(place)) candidates = {place + ".COM", place + ".EXE", place + ".BAT"};
    for (const std::string& candidate : candidates) {
      Outcome outcome = TryProgram(candidate, tail);
      if (outcome != Outcome::kNotFound) return outcome == Outcome::kRanBatch;
    }
  }
  process_.Print("Bad command or file name\r\n");
  return false;
}

Interpreter::Outcome Interpreter::TryProgram(const std::string& path, const std::string& tail) {
  if (IsBatchFile(path)) return TryBatchFile(path);
  // Exec itself tells whether the program is there: a missing file or directory is the one
  // answer that sends the search on.
  DosResult exec = process_.Exec(path, tail);
  if (exec.error == dos_error::kFileNotFound || exec.error == dos_error::kPathNotFound)
    return Outcome::kNotFound;
  if (exec.error == dos_error::kInsufficientMemory)
    process_.Print("Program too big to fit in memory\r\n");
  else if (!exec.ok())
    process_.Print("Cannot run " + path + " (DOS error " + std::to_string(exec.error) + ")\r\n");
  return Outcome::kRan;
}

Interpreter::Outcome Interpreter::TryBatchFile(const std::string& path) {
  DosResult open = process_.Open(path);
  if (open.error == dos_error::kFileNotFound || open.error == dos_error::kPathNotFound)
    return Outcome::kNotFound;
  if (!open.ok()) {
    process_.Print("Cannot read " + path + " (DOS error " + std::to_string(open.error) + ")\r\n");
    return Outcome::kRan;
  }
  std::vector<uint8_t> text;
  for (DosResult read = process_.Read(open.value, &text); read.ok() && read.value != 0;)
    read = process_.Read(open.value, &text);
  process_.Close(open.value);
  RunBatch(text);
  return Outcome::kRanBatch;
}

void Interpreter::RunBatch(const std::vector<uint8_t>& text) {
  for (const std::string& line : BatchLines(text)) {
    std::string command = TrimLeft(line);
    if (command.empty()) continue;
    if (command[0] == '@') {
      command = command.substr(1);
    } else if (echo_) {
      process_.Print(Prompt() + command + "\r\n");
    }
    if (RunLine(command)) return;
  }
}

std::string Interpreter::Prompt() {
  uint8_t drive = process_.CurrentDrive();
  return std::string(1, char('A' + drive)) + ":\\" + process_.CurrentDirectory() + ">";
}

}  // namespace

uint8_t RunShell(BuiltinProcess& process) {
  process.ShrinkBlock();
  Interpreter(process).RunLine(CommandOfTail(process.CommandTail()));
  return 0;
}

}  // namespace sim
