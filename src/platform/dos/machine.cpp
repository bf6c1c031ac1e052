// The machine as the DOS build meets it: the program's own segment, far memory through FS
// (the compiled code relies on DS = ES = SS), buffers that DOS reads in place, and the
// handlers of handlers.S.
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/platform.h"

extern "C" {
void KeyboardHandler();
void CriticalErrorHandler();
void TerminateGuard();
void BreakNoticeHandler();
// INT `number` with the registers at `r` (interrupt.S).
void InterruptWithRegisters(uint8_t number, platform::Registers* r);
[[noreturn]] void RunOnOwnStack(void (*run)());
[[noreturn]] void CopyOverProgramAndContinueAt(const platform::Continuation* next);  // loader_entry.S
extern char __memory_end[];
}

namespace platform {

void Interrupt(uint8_t number, Registers& r) { InterruptWithRegisters(number, &r); }

uint16_t ProgramSegment() {
  uint16_t segment;
  asm("mov %%cs, %0" : "=r"(segment));
  return segment;
}

uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(uint32_t(offset))
               : "memory");
  return value;
}

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("mov %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(value)
               : "r"(segment), "r"(uint32_t(offset))
               : "memory");
  return value;
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("mov %w0, %%fs\n\tmovw %w1, %%fs:(%2)"
               :
               : "r"(segment), "r"(value), "r"(uint32_t(offset))
               : "memory");
}

// ES (and DS for the copy) point at `segment` for the string instruction only: the compiled
// code relies on DS = ES = SS everywhere else.
void FillWords(uint16_t segment, uint16_t offset, uint16_t count, uint16_t value) {
  asm volatile("push %%es\n\tmov %w3, %%es\n\trep stosw %%ax, %%es:(%%di)\n\tpop %%es"
               : "+D"(offset), "+c"(count)
               : "a"(value), "r"(segment)
               : "memory");
}

void CopyWordsDown(uint16_t segment, uint16_t to, uint16_t from, uint16_t count) {
  asm volatile(
      "push %%ds\n\tpush %%es\n\tmov %w3, %%ds\n\tmov %w3, %%es\n\t"
      "rep movsw %%ds:(%%si), %%es:(%%di)\n\tpop %%es\n\tpop %%ds"
      : "+D"(to), "+S"(from), "+c"(count)
      : "r"(segment)
      : "memory");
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

void EnterRun(void (*run)()) { RunOnOwnStack(run); }

// loader_entry.S reads the fields at these offsets; a near pointer is 4 bytes in this build.
static_assert(offsetof(Continuation, count) == 4 && offsetof(Continuation, offset) == 6 &&
                  offsetof(Continuation, code) == 8 && offsetof(Continuation, stack) == 12,
              "the copy routine finds the fields where it looks");

void CopyOverProgramAndContinue(const Continuation& next) { CopyOverProgramAndContinueAt(&next); }

uint16_t RequiredParagraphs() { return uint16_t((uintptr_t(__memory_end) + 15) >> 4); }

uint16_t TextStoreOffset() { return uint16_t(uintptr_t(TextStore)); }

void Unreachable(const char*) {
  for (;;) asm volatile("hlt");
}

}  // namespace platform
