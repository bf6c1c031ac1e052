// 29h: a file name at DS:SI taken apart into the drive, name and extension fields of a file
// control block at ES:DI, as COMMAND.COM does for the two FCBs of a program's PSP.
#include "sim/dos/dos.h"

namespace sim {
namespace {

// AL's bits: skip separators before the name; keep the FCB's drive, name or extension when
// the text has none.
constexpr uint8_t kSkipSeparators = 0x01;
constexpr uint8_t kKeepDrive = 0x02;
constexpr uint8_t kKeepName = 0x04;
constexpr uint8_t kKeepExtension = 0x08;

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }
bool IsSeparator(uint8_t c) { return std::string(":.;,=+").find(char(c)) != std::string::npos; }
// What ends a name: blanks, separators, the characters no name holds, control codes.
bool EndsName(uint8_t c) {
  return c < ' ' || IsBlank(c) ||
         std::string(":.;,=+<>|/\\\"[]").find(char(c)) != std::string::npos;
}
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

}  // namespace

// Fills `width` bytes of the FCB from the text at `at` up to what ends the field; a * makes
// the rest of it ?. Returns false when the text has no field there, leaving the bytes alone.
bool Dos::ParseField(uint32_t& at, uint32_t field, size_t width, bool* wildcards) {
  if (EndsName(memory_.Read8(at)) && memory_.Read8(at) != '*') return false;
  size_t filled = 0;
  for (uint8_t c; !EndsName(c = memory_.Read8(at)); ++at) {
    if (filled == width) continue;  // DOS skips what does not fit
    if (c == '*') {
      while (filled < width) memory_.Write8(field + uint32_t(filled++), '?');
      *wildcards = true;
      continue;
    }
    if (c == '?') *wildcards = true;
    memory_.Write8(field + uint32_t(filled++), Upper(c));
  }
  while (filled < width) memory_.Write8(field + uint32_t(filled++), ' ');
  return true;
}

void Dos::ParseFileName(Regs& r) {
  uint8_t flags = r.al();
  uint32_t start = Memory::Linear(r.ds, r.si);
  uint32_t at = start;
  uint32_t fcb = Memory::Linear(r.es, r.di);
  while (IsBlank(memory_.Read8(at))) ++at;
  if (flags & kSkipSeparators) {
    if (IsSeparator(memory_.Read8(at))) ++at;
    while (IsBlank(memory_.Read8(at))) ++at;
  }
  uint8_t result = 0;
  uint8_t letter = Upper(memory_.Read8(at));
  if (letter >= 'A' && letter <= 'Z' && memory_.Read8(at + 1) == ':') {
    uint8_t drive = uint8_t(letter - 'A');
    if (!DriveAt(drive)) result = 0xFF;
    memory_.Write8(fcb, uint8_t(drive + 1));
    at += 2;
  } else if (!(flags & kKeepDrive)) {
    memory_.Write8(fcb, 0);
  }
  auto blank = [&](uint32_t field, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) memory_.Write8(field + i, ' ');
  };
  bool wildcards = false;
  if (!ParseField(at, fcb + 1, 8, &wildcards) && !(flags & kKeepName)) blank(fcb + 1, 8);
  // A dot with nothing after it gives a blank extension whatever AL says.
  if (memory_.Read8(at) == '.') {
    ++at;
    if (!ParseField(at, fcb + 9, 3, &wildcards)) blank(fcb + 9, 3);
  } else if (!(flags & kKeepExtension)) {
    blank(fcb + 9, 3);
  }
  if (result == 0 && wildcards) result = 1;
  r.set_al(result);
  r.si = uint16_t(r.si + (at - start));
}

}  // namespace sim
