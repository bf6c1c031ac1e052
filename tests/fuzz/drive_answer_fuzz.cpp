// Fuzzes the drive answer: the item TakeItem cuts from any line, and, for lines the line
// editor can take, the whole question typed on the simulated keyboard. Both are compared with
// the rules written out again here: after leading blanks (space, tab, line feed) the item is
// the text inside a double quote (up to the next one or the line's end) or the text up to the
// first comma; an empty item refuses the answer, any other gives its first byte and a colon,
// without the spaces around them, and the eight paths are that answer with their fixed tails.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz_pc.h"
#include "installer/drive_question.h"
#include "installer/run_end.h"
#include "sim/pc/keys.h"
#include "tests/support/system_texts.h"

namespace {

using tovim_fuzz::Require;

constexpr size_t kLongestLine = 0xFFFF;  // a Text's length is 16 bits
constexpr size_t kEditorBytes = 255;     // the line editor keeps the first 255 bytes typed
// Lines up to this long are also typed; the bytes past 255 show that the editor drops them.
constexpr size_t kLongestTyped = 300;

std::string ModelItem(const std::string& line) {
  size_t start = line.find_first_not_of(" \t\n");
  if (start == std::string::npos) return "";
  if (line[start] == '"') {
    size_t end = line.find('"', start + 1);
    return line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
  }
  return line.substr(start, line.find(',', start) - start);
}

// The drive answer of an item, empty for a refused one.
std::string ModelAnswer(const std::string& item) {
  if (item.empty()) return "";
  return item[0] == ' ' ? ":" : std::string(1, item[0]) + ":";
}

std::vector<std::string> ModelPaths(const std::string& answer) {
  std::vector<std::string> paths = {answer + "\\tovim", answer + "\\tovim\\temp"};
  for (char digit = '0'; digit <= '4'; ++digit)
    paths.push_back(answer + "\\tovim\\" + digit + "temp");
  paths.push_back(answer + "\\tovim\\hold");
  return paths;
}

// TakeItem over the line in a buffer of exactly its size, so that AddressSanitizer sees any
// read beyond it; the item must be a part of the line.
void CheckTakeItem(const std::string& line) {
  std::unique_ptr<char[]> bytes(new char[line.size()]);
  line.copy(bytes.get(), line.size());
  Text item = TakeItem(Text{bytes.get(), uint16_t(line.size())});
  Require(item.bytes >= bytes.get() && item.bytes + item.length <= bytes.get() + line.size(),
          "the item lies inside the line");
  Require(std::string(item.bytes, item.length) == ModelItem(line), "the item as the rules cut it");
}

std::string ToString(Text text) { return std::string(text.bytes, text.length); }

// The keys that type `line` and then Enter: every byte as its character code.
std::vector<sim::KeyPress> KeysFor(const std::string& line) {
  std::string notation;
  for (unsigned char byte : line) {
    char escape[8];
    snprintf(escape, sizeof escape, "\\x%02X", byte);
    notation += escape;
  }
  notation += "\\r";
  std::vector<sim::KeyPress> keys;
  std::string error;
  Require(sim::ParseKeys(notation, &keys, &error), "the keys parse");
  return keys;
}

std::string typed_answer;
std::vector<std::string> typed_paths;

// The answer and paths AskDrive gives, kept before the piece ends its run.
void AskAndKeep() {
  DriveChoice choice = AskDrive();
  typed_answer = ToString(choice.drive_answer);
  typed_paths = {ToString(choice.paths.main_dir), ToString(choice.paths.temp_dir)};
  for (Text work : choice.paths.work_dir) typed_paths.push_back(ToString(work));
  typed_paths.push_back(ToString(choice.paths.hold_dir));
  EndRun();
}

bool ShowsRefusal(const std::vector<std::string>& rows) {
  for (size_t i = 0; i + 1 < rows.size(); ++i)
    if (rows[i] == tovim_test::kNoAnswer1 && rows[i + 1] == tovim_test::kNoAnswer2) return true;
  return false;
}

// Types `line` at the drive question in the simulated PC and checks the answer and the paths,
// or the refusal, against the rules.
void CheckQuestion(const std::string& line) {
  std::string answer = ModelAnswer(ModelItem(line.substr(0, kEditorBytes)));
  typed_answer.clear();
  typed_paths.clear();
  sim::MachineConfig config;
  std::vector<sim::KeyPress> keys = KeysFor(line);
  tovim_fuzz::PieceEnd end =
      tovim_fuzz::RunPiece(AskAndKeep, config, [&](sim::Machine& machine) { machine.Type(keys); });
  Require(end.fault.empty(), end.fault.c_str());
  Require(end.process_ended && end.exit_code == 0, "the question ends the run with exit code 0");
  if (answer.empty()) {
    Require(typed_paths.empty(), "a refused answer makes no paths");
    Require(ShowsRefusal(end.rows), "a refused answer shows the two refusal lines");
  } else {
    Require(typed_answer == answer, "the drive answer as the rules give it");
    Require(typed_paths == ModelPaths(answer), "the eight paths of the answer");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size < kLongestLine ? size : kLongestLine);
  CheckTakeItem(line);
  if (line.size() <= kLongestTyped && line.find_first_of("\r\b\x1b") == std::string::npos)
    CheckQuestion(line);
  return 0;
}
