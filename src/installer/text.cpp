#include "text.h"

#include "error_stop.h"
#include "platform/memory.h"

namespace {

char store[kTextStoreBytes];
uint16_t store_used;

char* Allocate(uint16_t length) {
  if (length > kTextStoreBytes - store_used) Fail(kErrTextStoreFull);
  char* bytes = store + store_used;
  store_used += length;
  return bytes;
}

}  // namespace

void ResetTextStore() { store_used = 0; }

Text CopyText(const char* bytes, uint16_t length) {
  char* copy = Allocate(length);
  memcpy(copy, bytes, length);
  return Text{copy, length};
}

Text ReserveText(uint16_t length, char** bytes) {
  if (length > kMaxTextLength) Fail(kErrTextTooLong);
  *bytes = Allocate(length);
  return Text{*bytes, length};
}

Text Concat(Text first, Text second) {
  if (uint32_t(first.length) + second.length > kMaxTextLength) Fail(kErrTextTooLong);
  uint16_t length = first.length + second.length;
  char* bytes = Allocate(length);
  memcpy(bytes, first.bytes, first.length);
  memcpy(bytes + first.length, second.bytes, second.length);
  return Text{bytes, length};
}

Text Left(Text text, uint16_t count) {
  return Text{text.bytes, text.length < count ? text.length : count};
}

Text TrimRight(Text text) {
  while (text.length > 0 && text.bytes[text.length - 1] == ' ') --text.length;
  return text;
}

Text TrimLeft(Text text) {
  while (text.length > 0 && text.bytes[0] == ' ') {
    ++text.bytes;
    --text.length;
  }
  return text;
}

bool Equal(Text first, Text second) {
  return first.length == second.length && memcmp(first.bytes, second.bytes, first.length) == 0;
}
