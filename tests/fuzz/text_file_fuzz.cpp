// Fuzzes the text line format through read and rewrite: a file of arbitrary bytes, C:\IN.TXT
// on a drive of the simulated PC, rewritten by RewriteFile with a rule that keeps every line.
// The lines the rule is given, the file afterwards and the error reported are compared with
// the format and the limits written out again here: the text ends at the first Ctrl-Z; a
// carriage return ends a line, with one line feed right after it; a last line without a line
// end counts when it holds a byte; every line is written back with CR LF. A line over 32,750
// bytes stops the run with 15, a store that cannot take the next byte or table entry with 14,
// and a stopped run leaves the file as it was.
//
// The input's first byte says how the file is made from the rest, so that short inputs reach
// the limits, and reach them exactly: below 80h the file is the rest as it is; from 80h on the
// next two bytes and the first byte's low bit give a length of up to 17 bits (low byte first),
// and the file is what follows repeated over that length.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/line_table.h"
#include "fuzz_pc.h"
#include "installer/error_stop.h"
#include "installer/run_end.h"
#include "installer/text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace {

namespace fs = std::filesystem;
using tovim_fuzz::Require;

constexpr uint16_t kLocation = 90;
// Each line's entry in the store's table: its offset and its length, two bytes each.
constexpr size_t kEntryBytes = 4;
// The two names in the file's directory that the rewrite makes, "C:\" and a name of 8.3.
constexpr size_t kSiblingNameBytes = 3 + 12;
constexpr char kCtrlZ = 0x1A;

std::string MakeFile(const uint8_t* data, size_t size) {
  if (size == 0) return "";
  if (data[0] < 0x80) return std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  if (size <= 3) return "";
  size_t length = data[1] | data[2] << 8 | (data[0] & 1u) << 16;
  std::string file(length, '\0');
  for (size_t i = 0; i < length; ++i) file[i] = char(data[3 + i % (size - 3)]);
  return file;
}

std::vector<std::string> ModelLines(const std::string& file) {
  std::string text = file.substr(0, file.find(kCtrlZ));
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\r', at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
    if (at < text.size() && text[at] == '\n') ++at;
  }
  return lines;
}

// What the rewrite should end with.
struct Expected {
  int error = 0;        // 0: the file is rewritten
  std::string content;  // the new content
};

// The store fills from its start with the lines read so far and from its end with their
// entries; the two names follow once every line is in. The first limit met decides the error.
Expected ModelRewrite(const std::vector<std::string>& lines) {
  Expected expected;
  for (const std::string& line : lines) expected.content += line + "\r\n";
  size_t used = 0;
  for (const std::string& line : lines) {
    if (line.size() > kMaxTextLength) {
      expected.error =
          used + kMaxTextLength > kTextStoreBytes ? kErrTextStoreFull : kErrTextTooLong;
      return expected;
    }
    used += line.size() + kEntryBytes;
    if (used > kTextStoreBytes) {
      expected.error = kErrTextStoreFull;
      return expected;
    }
  }
  // The new copy's name, then, once it is written, the aside name: a store that cannot take
  // the second stops the run after the copy was written, and the stopped run deletes it.
  if (used + 2 * kSiblingNameBytes > kTextStoreBytes) expected.error = kErrTextStoreFull;
  return expected;
}

std::vector<std::string> rule_lines;

Text KeepLine(uint16_t number, Text line, const InstallPaths&) {
  Require(number == rule_lines.size() + 1, "the rule is given the lines in order, from 1");
  rule_lines.emplace_back(line.bytes, line.length);
  return line;
}

void RewriteKeeping() {
  SetLocation(kLocation);
  ResetLineTable();
  RewriteFile(Literal("C:\\IN.TXT"), KeepLine, InstallPaths{});
  EndRun();
}

std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The host folder of drive C, one for the whole fuzzing run and emptied for every input.
fs::path DriveFolder() {
  static const tovim_test::TempFolder folder("fuzz-text");
  return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path folder = DriveFolder();
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
  std::string before = MakeFile(data, size);
  std::ofstream(folder / "IN.TXT", std::ios::binary) << before;

  sim::MachineConfig config;
  config.drives[2].host_folder = folder;
  rule_lines.clear();
  tovim_fuzz::PieceEnd end = tovim_fuzz::RunPiece(RewriteKeeping, config);
  Require(end.fault.empty(), end.fault.c_str());
  Require(end.process_ended && end.exit_code == 0, "the rewrite ends the run with exit code 0");

  std::vector<std::string> lines = ModelLines(before);
  Expected expected = ModelRewrite(lines);
  int number = 0, location = 0;
  bool reported = tovim_fuzz::ReportedError(end, &number, &location);
  Require(reported == (expected.error != 0), "an error is reported exactly when a limit is met");
  if (reported) {
    Require(number == expected.error && location == kLocation, "the limit's error number");
    Require(tovim_test::HostFileText(folder / "IN.TXT") == before,
            "a stopped rewrite leaves the file as it was");
    Require(FileNames(folder) == std::vector<std::string>{"IN.TXT"},
            "nothing but the file is left");
    return 0;
  }
  Require(rule_lines == lines, "the rule is given every line with its bytes");
  Require(tovim_test::HostFileText(folder / "IN.TXT") == expected.content,
          "every line kept and ended in CR LF");
  Require(FileNames(folder) == std::vector<std::string>{"IN.TXT"}, "nothing but the file is left");
  return 0;
}
