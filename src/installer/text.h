// Text values: byte strings of 0 to 32,750 bytes kept in one store of fixed size, each seen
// through a Text (text_view.h).
#pragma once

#include <stdint.h>

#include "platform/text_store.h"
#include "text_view.h"

constexpr uint16_t kMaxTextLength = 32750;
static_assert(kTextStoreBytes >= kMaxTextLength + 2048,
              "the longest line fits beside a run's texts");

// Empties the store and its table; every text made from it is gone.
void ResetTextStore();

// The store keeps one table of texts at its far end, growing toward the texts, so that the
// table and its strings share the store's room and only the store's size bounds them.

// Gives back every text made since the last call of this run (the first call gives back
// nothing) and empties the table. The texts made before that call stay.
void StartTextTable();

// The number of entries in the table.
uint16_t TextTableSize();

// Adds `text` as the table's next entry, copying its bytes into the store when they lie
// elsewhere. Ends the run with error 14 when the store is full.
void AppendToTextTable(Text text);

// Entry `index` (counted from 0, below TextTableSize).
Text TextTableEntry(uint16_t index);

// Empties the table; the strings of its entries stay in the store until StartTextTable.
void ClearTextTable();

// The bytes of the store, from its start, that hold texts or the table: the texts made so far
// while the table is empty, else the whole store.
uint16_t TextStoreBytesInUse();

// An empty text at the store's end, for AppendByte to grow.
Text BeginText();

// Adds `byte` to `text`, which must be the text most recently made. Ends the run with error
// 15 when it would grow beyond kMaxTextLength, with error 14 when the store is full.
void AppendByte(Text& text, char byte);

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
