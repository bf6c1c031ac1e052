// 29h: a file name taken apart into the drive, name and extension fields of a file control
// block, as COMMAND.COM does for the two FCBs of a program's PSP.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <string>

namespace sim {

// The first twelve bytes of an FCB: the drive (0 the current one, else counted from 1), the
// name and the extension, both filled with blanks.
using FcbName = std::array<uint8_t, 12>;

struct ParsedFileName {
  FcbName fcb;
  // 0, 1 when the name or extension holds a wildcard, FFh when the drive is none of the
  // machine's.
  uint8_t result;
  size_t consumed;  // the characters of the text taken, separators and blanks included
};

// Parses the name at the start of `text` (which ends at its first zero byte, if not before)
// into `fcb` as the flags of AL say: bit 0 skips a separator before the name, bits 1 to 3
// keep the FCB's drive, name or extension when the text has none.
ParsedFileName ParseFileName(const std::string& text, uint8_t flags, const FcbName& fcb,
                             const std::function<bool(uint8_t drive)>& has_drive);

}  // namespace sim
