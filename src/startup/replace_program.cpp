#include "replace_program.h"

#include "config/text_file.h"
#include "fsprep/command_line.h"
#include "installer/console.h"
#include "installer/error_stop.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "startup/loader_layout.h"

extern "C" {
// The loader's code and the fixed part of its exec parameter block (resident_loader.S).
extern const uint8_t ResidentLoaderCode[];
extern const uint8_t ResidentLoaderCodeEnd[];
}

namespace {

// The loader as it is put into memory. Built here, in the program's data, and copied into
// place in one piece: in TOVINST.COM its place is the start of the program's own code.
struct LoaderImage {
  uint8_t bytes[LOADER_BYTES];
};
LoaderImage image;

// The part of a loader that another installer writes when it hands over: the program's path
// and its command tail, which lie next to each other.
constexpr uint16_t kCommandFieldsStart = LOADER_PROGRAM_PATH;
constexpr uint16_t kCommandFieldsEnd = LOADER_TAIL_BUFFER + LOADER_TAIL_BUFFER_BYTES;
static_assert(sizeof(CommandTail) == LOADER_TAIL_BUFFER_BYTES, "a command tail fills the tail buffer");
static_assert(LOADER_PROGRAM_PATH + LOADER_PROGRAM_PATH_BYTES == LOADER_TAIL_BUFFER &&
                  kCommandFieldsEnd <= LOADER_STACK_TOP && (kCommandFieldsEnd - kCommandFieldsStart) % 2 == 0,
              "the path and the tail are one even-sized run of bytes below the loader's stack");

void SetImageWord(uint16_t offset, uint16_t value) { memcpy(image.bytes + offset, &value, 2); }

// A clear image holding the interpreter's path, with a zero byte after it, and the tail.
void WriteCommandFields(Text interpreter, const CommandTail& tail) {
  image = LoaderImage{};
  memcpy(image.bytes + LOADER_PROGRAM_PATH, interpreter.bytes, interpreter.length);
  memcpy(image.bytes + LOADER_TAIL_BUFFER, tail.bytes, sizeof tail.bytes);
}

// Everything the installer took over, given back as it found it: the console left where the
// next character would go, in its start-up shape and shown, over the installer's last screen.
void PutMachineBack() {
  CloseOpenFile();
  platform::RestoreHandlers();
  ShowCursor();
}

// The segment of a resident loader that answers the probe and can take one more command, or
// 0. A loader that already holds a handed-over command has room for no other.
uint16_t LoaderToHandOverTo() {
  platform::FarAddress vector = platform::MultiplexVector();
  if (vector.offset == 0 && vector.segment == 0) return 0;
  uint16_t loader;
  if (platform::CallMultiplex(LOADER_PROBE_KEY, LOADER_SIGNATURE_1, LOADER_SIGNATURE_2, &loader) !=
      LOADER_ANSWER)
    return 0;
  return platform::FarWord(loader, LOADER_PENDING_RUNS) == 1 ? loader : 0;
}

[[noreturn]] void HandOver(uint16_t loader) {
  for (uint16_t at = kCommandFieldsStart; at < kCommandFieldsEnd; at = uint16_t(at + 2)) {
    uint16_t word;
    memcpy(&word, image.bytes + at, 2);
    platform::SetFarWord(loader, at, word);
  }
  platform::SetFarWord(loader, LOADER_PENDING_RUNS,
                       uint16_t(platform::FarWord(loader, LOADER_PENDING_RUNS) + 1));
  platform::EndProcess();
}

[[noreturn]] void InstallLoader() {
  memcpy(image.bytes, ResidentLoaderCode, size_t(ResidentLoaderCodeEnd - ResidentLoaderCode));
  platform::FarAddress previous = platform::MultiplexVector();
  SetImageWord(LOADER_EXEC_TAIL_SEGMENT, uint16_t(platform::ProgramSegment() + LOADER_PSP_PARAGRAPHS));
  SetImageWord(LOADER_PREVIOUS_VECTOR, previous.offset);
  SetImageWord(LOADER_PREVIOUS_VECTOR + 2, previous.segment);
  SetImageWord(LOADER_KEY, LOADER_PROBE_KEY);
  SetImageWord(LOADER_PENDING_RUNS, 1);
  platform::EnterResidentLoader(image.bytes);
}

}  // namespace

void ReplaceProgram(Text command) {
  Text interpreter = FindInterpreter();
  // The loader's path field takes 83 characters and the zero byte; a longer path would run
  // another program, or none, so it counts as no interpreter at all.
  if (interpreter.length >= LOADER_PROGRAM_PATH_BYTES) Fail(kErrNoInterpreter);
  WriteCommandFields(interpreter, MakeCommandTail(command));
  PutMachineBack();
  if (uint16_t loader = LoaderToHandOverTo()) HandOver(loader);
  InstallLoader();
}
