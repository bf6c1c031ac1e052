#include "replace_program.h"

#include <stddef.h>

#include "installer/console.h"
#include "installer/error_stop.h"
#include "installer/run_end.h"
#include "interpreter/command_line.h"
#include "platform/memory.h"
#include "platform/platform.h"
#include "startup/loader_layout.h"

extern "C" {
// The loader's code and the fixed part of its exec parameter block (resident_loader.S).
extern const uint8_t ResidentLoaderCode[];
extern const uint8_t ResidentLoaderCodeEnd[];
// The loader's tail below its stack: its message and its install entry.
extern const uint8_t ResidentLoaderTail[];
extern const uint8_t ResidentLoaderTailEnd[];
}

namespace {

// The loader as it is put into memory, its fields at the offsets of loader_layout.h. Built
// here, in the program's data, and copied into place in one piece: in TOVINST.COM its place is
// the start of the program's own code.
struct [[gnu::packed]] LoaderImage {
  uint8_t code_head[LOADER_EXEC_TAIL_SEGMENT];
  uint16_t tail_segment;
  uint8_t code[LOADER_PROGRAM_PATH - LOADER_EXEC_TAIL_SEGMENT - 2];
  // The command that another installer hands over: the program's path, then its tail.
  char program_path[LOADER_PROGRAM_PATH_BYTES];
  CommandTail tail;
  // The message, the install entry and the stack's room.
  uint8_t tail_and_stack[LOADER_STACK_TOP - LOADER_MESSAGE];
  platform::FarAddress previous_vector;
  uint16_t key;
  uint16_t pending_runs;
  platform::FarAddress parent_return;
};
static_assert(sizeof(LoaderImage) == LOADER_BYTES &&
                  offsetof(LoaderImage, program_path) == LOADER_PROGRAM_PATH &&
                  offsetof(LoaderImage, tail) == LOADER_TAIL_BUFFER &&
                  offsetof(LoaderImage, tail_and_stack) == LOADER_MESSAGE &&
                  offsetof(LoaderImage, previous_vector) == LOADER_PREVIOUS_VECTOR &&
                  offsetof(LoaderImage, key) == LOADER_KEY &&
                  offsetof(LoaderImage, pending_runs) == LOADER_PENDING_RUNS &&
                  offsetof(LoaderImage, parent_return) == LOADER_PARENT_RETURN,
              "the image's fields lie where the loader and other installers expect them");
LoaderImage image;

// The path and the tail, which a hand-over copies as one run of words.
constexpr uint16_t kCommandFieldsEnd = LOADER_TAIL_BUFFER + LOADER_TAIL_BUFFER_BYTES;
static_assert(kCommandFieldsEnd % 2 == 0, "the command fields copy as whole words");

// A clear image holding the interpreter's path, with a zero byte after it, and the tail.
void WriteCommandFields(Text interpreter, const CommandTail& tail) {
  image = LoaderImage{};
  memcpy(image.program_path, interpreter.bytes, interpreter.length);
  image.tail = tail;
}

// Everything the installer took over, given back as it found it: the console left where the
// next character would go, in its start-up shape and shown, over the installer's last screen.
void PutMachineBack() {
  LetGoOfFiles();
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
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&image);
  for (uint16_t at = LOADER_PROGRAM_PATH; at < kCommandFieldsEnd; at = uint16_t(at + 2))
    platform::SetFarWord(loader, at, uint16_t(bytes[at] | bytes[at + 1] << 8));
  platform::SetFarWord(loader, LOADER_PENDING_RUNS,
                       uint16_t(platform::FarWord(loader, LOADER_PENDING_RUNS) + 1));
  platform::EndProcess();
}

[[noreturn]] void InstallLoader() {
  memcpy(&image, ResidentLoaderCode, size_t(ResidentLoaderCodeEnd - ResidentLoaderCode));
  memcpy(image.tail_and_stack, ResidentLoaderTail,
         size_t(ResidentLoaderTailEnd - ResidentLoaderTail));
  uint16_t psp = platform::ProgramSegment();
  image.tail_segment = uint16_t(psp + LOADER_PSP_PARAGRAPHS);
  image.previous_vector = platform::MultiplexVector();
  image.parent_return = {platform::FarWord(psp, PSP_TERMINATE_ADDRESS),
                         platform::FarWord(psp, PSP_TERMINATE_ADDRESS + 2)};
  image.key = LOADER_PROBE_KEY;
  image.pending_runs = 1;
  platform::CopyOverProgramAndContinue({reinterpret_cast<const uint8_t*>(&image),
                                        LOADER_BYTES,
                                        LOADER_PSP_PARAGRAPHS * 16,
                                        {LOADER_INSTALL_ENTRY, image.tail_segment},
                                        {LOADER_STACK_TOP, image.tail_segment}});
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
