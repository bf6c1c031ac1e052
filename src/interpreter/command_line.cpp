#include "command_line.h"

#include "installer/console.h"
#include "installer/error_stop.h"
#include "installer/run_end.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {

constexpr uint16_t kMaxCommand = 124;
constexpr uint8_t kCarriageReturn = 0x0D;
// DOS keeps an environment in at most 32 KiB; a block without its closing empty entry is not
// searched beyond that.
constexpr uint16_t kEnvironmentLimit = 0x8000;

constexpr char kName[] = "COMSPEC";
constexpr uint16_t kNameLength = sizeof kName - 1;

bool EntryIsComspec(uint16_t entry) {
  for (uint16_t i = 0; i < kNameLength; ++i)
    if (platform::EnvironmentByte(uint16_t(entry + i)) != uint8_t(kName[i])) return false;
  uint8_t after = platform::EnvironmentByte(uint16_t(entry + kNameLength));
  return after == '=' || after == ' ' || after == 0;
}

uint16_t EndOfEntry(uint16_t at) {
  while (at < kEnvironmentLimit && platform::EnvironmentByte(at) != 0) ++at;
  return at;
}

// The value of the entry at `entry`, which EntryIsComspec accepted.
Text ComspecValue(uint16_t entry) {
  uint16_t at = uint16_t(entry + kNameLength);
  if (platform::EnvironmentByte(at) != 0) ++at;
  while (at < kEnvironmentLimit && platform::EnvironmentByte(at) == ' ') ++at;
  uint16_t end = EndOfEntry(at);
  char* bytes;
  Text value = ReserveText(uint16_t(end - at), &bytes);
  for (uint16_t i = 0; i < value.length; ++i)
    bytes[i] = char(platform::EnvironmentByte(uint16_t(at + i)));
  return value;
}

}  // namespace

CommandTail MakeCommandTail(Text command) {
  CommandTail tail;
  Text cut = Left(command, kMaxCommand);
  uint8_t count = 0;
  if (cut.length != 0) {
    memcpy(tail.bytes + 1, "/C ", 3);
    memcpy(tail.bytes + 4, cut.bytes, cut.length);
    count = uint8_t(cut.length + 3);
  }
  tail.bytes[0] = count;
  tail.bytes[1 + count] = kCarriageReturn;
  tail.bytes[2 + count] = 0;
  return tail;
}

Text FindInterpreter() {
  for (uint16_t entry = 0; entry < kEnvironmentLimit && platform::EnvironmentByte(entry) != 0;
       entry = uint16_t(EndOfEntry(entry) + 1)) {
    if (EntryIsComspec(entry)) return ComspecValue(entry);
  }
  Fail(kErrNoInterpreter);
}

void RunCommandLine(Text command) {
  Text interpreter = Concat(FindInterpreter(), Text{"", 1});
  CommandTail tail = MakeCommandTail(command);
  // The block keeps what the run uses: its code, data and stack, and the texts made so far at
  // the start of the store. A block that cannot shrink leaves the interpreter less room; DOS
  // then refuses to load it for want of memory, which the rule below reports.
  platform::ShrinkMemoryBlock(TextStoreBytesInUse());
  platform::LendKeyboardVector();
  ShowCursor();
  platform::DosResult result = platform::RunProgram(interpreter.bytes, tail.bytes);
  uint8_t number = DosCallErrorNumber(result);
  // A block that cannot grow back (a program the interpreter ran stayed resident in the memory
  // above it) no longer holds the rest of the store, which the next steps need: the run stops
  // before anything uses it.
  bool regrown = !platform::RegrowMemoryBlock().failed;
  platform::TakeKeyboardVectorBack();
  HideCursor();
  PlaceHardwareCursor();
  if (number == 0 && !regrown) number = kErrOutOfMemory;
  if (number != 0) Fail(number);
  // A Ctrl+Break while the interpreter ran may have had DOS end the extractor part-way (with
  // BREAK ON): the run ends here, silently, before the next step deletes a file of the package
  // or stops at one the extractor never wrote.
  CheckBreak();
}
