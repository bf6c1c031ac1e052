#include "drive_question.h"

#include "console.h"
#include "line_editor.h"
#include "print.h"
#include "run_end.h"

namespace {

bool IsBlank(char byte) { return byte == ' ' || byte == '\t' || byte == '\n'; }

// The position of the first `wanted` byte from `start` on, or the text's length.
uint16_t Find(Text text, uint16_t start, char wanted) {
  while (start < text.length && text.bytes[start] != wanted) ++start;
  return start;
}

Text Slice(Text text, uint16_t start, uint16_t end) {
  return Text{text.bytes + start, uint16_t(end - start)};
}

// The tails of the paths below the main directory, in the order of InstallPaths, each ended
// by a zero byte.
constexpr char kTailsBelowMainDir[] = "\\temp\0\\0temp\0\\1temp\0\\2temp\0\\3temp\0\\4temp\0\\hold";

}  // namespace

Text TakeItem(Text line) {
  uint16_t start = 0;
  while (start < line.length && IsBlank(line.bytes[start])) ++start;
  if (start < line.length && line.bytes[start] == '"') {
    ++start;
    return Slice(line, start, Find(line, start, '"'));
  }
  return Slice(line, start, Find(line, start, ','));
}

InstallPaths BuildInstallPaths(Text prefix) {
  Text paths[8];
  paths[0] = Concat(prefix, Literal("\\tovim"));
  const char* tail = kTailsBelowMainDir;
  for (uint8_t i = 1; i < 8; ++i) {
    uint16_t length = 0;
    while (tail[length] != 0) ++length;
    paths[i] = Concat(paths[0], Text{tail, length});
    tail += length + 1;
  }
  // InstallPaths is these eight texts in this order.
  return __builtin_bit_cast(InstallPaths, paths);
}

DriveChoice AskDrive() {
  WriteText(Literal("Which DRIVE to use for your Tovimbra CDRom Door, e.g., C "));
  WriteText(Literal("?"));
  WriteText(Literal(" "));
  Text typed = EditLine();
  NewLine();
  Text answer = TakeItem(typed);
  if (answer.length == 0) {
    PrintMessage("You must specify your DRIVE where I am to make the TOVIM");
    PrintMessage("subdirectories.  Thanks!");
    EndRun();
  }
  // Only the first character counts; whatever it is becomes the drive letter, and a bad
  // drive shows only when DOS refuses the first directory.
  DriveChoice choice;
  choice.drive_answer = TrimLeft(TrimRight(Concat(Left(answer, 1), Literal(":"))));
  choice.paths = BuildInstallPaths(choice.drive_answer);
  return choice;
}
