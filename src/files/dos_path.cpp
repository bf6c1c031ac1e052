#include "dos_path.h"

namespace {

constexpr uint16_t kMaxDosPath = 255;

}  // namespace

DosPath dos_path;

void MakeDosPath(Text path, DosPath& dos) {
  dos.has_wildcard = false;
  uint16_t length = path.length < kMaxDosPath ? path.length : kMaxDosPath;
  for (uint16_t i = 0; i < length; ++i) {
    char c = path.bytes[i];
    dos.has_wildcard |= c == '*' || c == '?';
    dos.bytes[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  }
  dos.bytes[length] = 0;
}
