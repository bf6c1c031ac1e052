// A text: a view of bytes that never change once written, so views of views are free and
// copying happens only when a new value is made (in the store of text.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Text {
  const char* bytes;
  uint16_t length;
};

// A text over a string literal; takes no room in the store.
template <size_t N>
constexpr Text Literal(const char (&literal)[N]) {
  return Text{literal, uint16_t(N - 1)};
}
