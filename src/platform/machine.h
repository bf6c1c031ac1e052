// The few things the platform's services need of the machine itself, and all that differs
// between the two builds: one routine that makes an interrupt with a set of registers, far
// memory, the buffers a call hands DOS, and where the platform's own handlers are. The DOS
// build answers these with the real machine (platform/dos/), the native build with the
// simulated PC (platform/sim/). Only the platform's own files include this header.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace platform {

// The registers an interrupt takes and gives back. The DOS build's interrupt routine reads
// and writes them by these offsets, which the static_asserts below pin.
struct Registers {
  uint16_t ax, bx, cx, dx, si, di, bp, ds, es;
  uint16_t flags;  // the low byte as the interrupt left it (carry, zero); ignored on the way in

  uint8_t al() const { return uint8_t(ax); }
  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  bool carry() const { return flags & 0x0001; }
  bool zero() const { return flags & 0x0040; }
};

static_assert(__builtin_offsetof(Registers, ax) == 0 && __builtin_offsetof(Registers, bx) == 2 &&
                  __builtin_offsetof(Registers, cx) == 4 &&
                  __builtin_offsetof(Registers, dx) == 6 &&
                  __builtin_offsetof(Registers, si) == 8 &&
                  __builtin_offsetof(Registers, di) == 10 &&
                  __builtin_offsetof(Registers, bp) == 12 &&
                  __builtin_offsetof(Registers, ds) == 14 &&
                  __builtin_offsetof(Registers, es) == 16 &&
                  __builtin_offsetof(Registers, flags) == 18 && sizeof(Registers) == 20,
              "the interrupt routine of the DOS build relies on this layout");

// INT `number` with the registers of `r`; `r` comes back holding what the interrupt left in
// them, its flags included. Every DOS and BIOS call of the platform goes through here.
void Interrupt(uint8_t number, Registers& r);

// Bytes and words anywhere in the first megabyte of memory.
uint8_t PeekByte(uint16_t segment, uint16_t offset);
uint16_t PeekWord(uint16_t segment, uint16_t offset);
void PokeWord(uint16_t segment, uint16_t offset, uint16_t value);
// `count` words of `value` from segment:offset on, in one go (the DOS build's `rep stosw`).
void FillWords(uint16_t segment, uint16_t offset, uint16_t count, uint16_t value);
// `count` words from segment:from to segment:to, lowest first: `to` below `from`, so that an
// overlap is copied before it is overwritten (the DOS build's `rep movsw`).
void CopyWordsDown(uint16_t segment, uint16_t to, uint16_t from, uint16_t count);

// The buffers one DOS call reads or writes, each at an address DOS can reach. The DOS build
// hands DOS the program's own bytes; the native build copies them into a scratch area of the
// simulated memory that nothing else uses, and back out again after the call.
class CallBuffers {
 public:
  // An address holding `count` bytes of `bytes` for the call.
  FarAddress Lend(const void* bytes, uint16_t count);
  // Copies what the call left at `at` back into `bytes`.
  void TakeBack(FarAddress at, void* bytes, uint16_t count);

 private:
  [[maybe_unused]] uint16_t used_ = 0;  // the scratch bytes lent so far; the DOS build lends none
};

// The platform's interrupt handlers, wherever the build keeps them.
enum class Handler { kKeyboard, kCriticalError, kTerminateGuard, kBreakNotice };
FarAddress HandlerAddress(Handler handler);

// Forgets the DOS version asked, so that the next start asks again (the native build starts
// the program many times in one process).
void ForgetDosVersion();

// Where control must never come, such as past the end of the process. The DOS build stops
// there; the native build reports a fault of the machine.
[[noreturn]] void Unreachable(const char* what);

// Where the text store begins in the DOS program's segment: past the image, the data and the
// stack.
uint16_t TextStoreOffset();

}  // namespace platform

// The vectors the handlers replaced, kept where the handlers find them: they pass every key
// that is not the installer's on to the saved keyboard vector, the break notice passes every
// Ctrl+Break on to the saved INT 1Bh vector, and the terminate guard puts the saved vectors
// back.
extern "C" {
extern platform::FarAddress SavedKeyboardVector;
extern platform::FarAddress SavedCriticalVector;
extern platform::FarAddress SavedTerminateAddress;
extern platform::FarAddress SavedBreakVector;
}
