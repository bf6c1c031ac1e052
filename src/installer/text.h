// Text values: byte strings of 0 to 32,750 bytes kept in one store of fixed size. A text is
// a view of bytes that never change once written, so views of views are free and copying
// happens only when a new value is made.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr uint16_t kMaxTextLength = 32750;
// The same in both builds, so that memory runs out at the same point natively and on DOS.
constexpr uint16_t kTextStoreBytes = 36 * 1024;

struct Text {
  const char* bytes;
  uint16_t length;
};

// A text over a string literal; takes no room in the store.
template <size_t N>
constexpr Text Literal(const char (&literal)[N]) {
  return Text{literal, uint16_t(N - 1)};
}

// Empties the store; every text made from it is gone.
void ResetTextStore();

// A new text holding a copy of `length` bytes. Ends the run with error 14 when the store is full.
Text CopyText(const char* bytes, uint16_t length);

// Room for a new text of `length` bytes, for the caller to fill before it makes any other
// text. Ends the run with error 15 when `length` is over kMaxTextLength, with error 14 when
// the store is full.
Text ReserveText(uint16_t length, char** bytes);

// The bytes of `first` followed by those of `second`. Ends the run with error 15 when the
// result would be longer than kMaxTextLength, with error 14 when the store is full.
Text Concat(Text first, Text second);

// The first `count` bytes of `text`, or all of it when it is shorter.
Text Left(Text text, uint16_t count);

// `text` without its trailing, respectively leading, spaces (20h only).
Text TrimRight(Text text);
Text TrimLeft(Text text);

// Same length and the same bytes.
bool Equal(Text first, Text second);
