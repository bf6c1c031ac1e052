// The machine as the DOS build meets it: the program's own segment, far memory, buffers that
// DOS reads in place, the handlers of handlers.S and the text store at the top of memory.
// Compiled like the rest of the system; what needs the processor's own instructions is in
// the assembly routines declared here.
#include "platform/machine.h"

#include "platform/memory.h"
#include "platform/platform.h"
#include "platform/text_store.h"

extern "C" {
void KeyboardHandler();
void CriticalErrorHandler();
void TerminateGuard();
void BreakNoticeHandler();
void InterruptWithRegisters(uint8_t number, platform::Registers* r);  // interrupt.S
uint8_t ReadFarByte(uint16_t segment, uint16_t offset);               // far_memory.S
uint16_t ReadFarWord(uint16_t segment, uint16_t offset);
void WriteFarWord(uint16_t segment, uint16_t offset, uint16_t value);
void FillFarWords(uint16_t segment, uint16_t offset, uint16_t count, uint16_t value);
void CopyFarWordsDown(uint16_t segment, uint16_t to, uint16_t from, uint16_t count);
uint16_t ProgramSegmentOfCode();  // crt0.S
[[noreturn]] void EnterRunOnOwnStack(void (*run)());
[[noreturn]] void Halt();
[[noreturn]] void CopyOverProgramAndContinueAt(
    const platform::Continuation* next);  // loader_entry.S
// The linker script's count of paragraphs up to the end of the text store, an absolute
// symbol: its address is the number.
extern char __memory_paragraphs[];

// In a section of its own, which the linker script puts above the stack. Its bytes are never
// read before they are written, so the start-up code does not clear them.
[[gnu::section(".top_of_memory")]] alignas(2) char TextStore[kTextStoreBytes];
}

namespace platform {

void Interrupt(uint8_t number, Registers& r) { InterruptWithRegisters(number, &r); }

uint16_t ProgramSegment() { return ProgramSegmentOfCode(); }

uint8_t PeekByte(uint16_t segment, uint16_t offset) { return ReadFarByte(segment, offset); }

uint16_t PeekWord(uint16_t segment, uint16_t offset) { return ReadFarWord(segment, offset); }

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  WriteFarWord(segment, offset, value);
}

void FillWords(uint16_t segment, uint16_t offset, uint16_t count, uint16_t value) {
  FillFarWords(segment, offset, count, value);
}

void CopyWordsDown(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) {
  CopyFarWordsDown(segment, to, from, count);
}

// The program's bytes lie in its own segment, where DOS reads and writes them directly.
FarAddress CallBuffers::Lend(const void* bytes, uint16_t) {
  return FarAddress{uint16_t(uintptr_t(bytes)), ProgramSegment()};
}

void CallBuffers::TakeBack(FarAddress, void*, uint16_t) {}

FarAddress HandlerAddress(Handler handler) {
  void (*code)() = handler == Handler::kKeyboard        ? KeyboardHandler
                   : handler == Handler::kCriticalError ? CriticalErrorHandler
                   : handler == Handler::kBreakNotice   ? BreakNoticeHandler
                                                        : TerminateGuard;
  return FarAddress{uint16_t(uintptr_t(code)), ProgramSegment()};
}

void EnterRun(void (*run)()) { EnterRunOnOwnStack(run); }

// loader_entry.S reads the fields at these offsets.
static_assert(sizeof(void*) == 2 && offsetof(Continuation, count) == 2 &&
                  offsetof(Continuation, offset) == 4 && offsetof(Continuation, code) == 6 &&
                  offsetof(Continuation, stack) == 10,
              "the copy routine finds the fields where it looks");

void CopyOverProgramAndContinue(const Continuation& next) { CopyOverProgramAndContinueAt(&next); }

uint16_t RequiredParagraphs() { return uint16_t(uintptr_t(__memory_paragraphs)); }

uint16_t TextStoreOffset() { return uint16_t(uintptr_t(TextStore)); }

void Unreachable(const char*) { Halt(); }

}  // namespace platform
