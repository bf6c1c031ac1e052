#include "text.h"

#include "error_stop.h"
#include "platform/memory.h"
#include "platform/out_of_line.h"
#include "platform/text_store.h"

namespace {

// A table entry: where the text starts in the store, and its length. Offsets rather than
// pointers, so that an entry takes the same room in both builds.
struct TableEntry {
  uint16_t offset;
  uint16_t length;
};

constexpr uint16_t kNoTableMark = 0xFFFF;

// The texts fill the store from its start, the table's entries from its end downward.
char* const store = TextStore;
uint16_t store_used;
uint16_t table_size;
uint16_t table_mark = kNoTableMark;

// The table grows down from the store's end. Its entries are reached by subtracting from this
// pointer, not by a negative index: with a 16-bit int a uint16_t promotes to unsigned, and its
// negation is a large positive index.
TableEntry* Table() { return reinterpret_cast<TableEntry*>(store + kTextStoreBytes); }

uint16_t FreeBytes() {
  return uint16_t(kTextStoreBytes - store_used - table_size * sizeof(TableEntry));
}

char* Allocate(uint16_t length) {
  if (length > FreeBytes()) Fail(kErrTextStoreFull);
  char* bytes = store + store_used;
  store_used += length;
  return bytes;
}

bool InStore(Text text) {
  uintptr_t at = uintptr_t(text.bytes);
  return at >= uintptr_t(store) && at < uintptr_t(store + kTextStoreBytes);
}

}  // namespace

static_assert(kTextStoreBytes % sizeof(TableEntry) == 0, "table entries are aligned");

void ResetTextStore() {
  store_used = 0;
  table_size = 0;
  table_mark = kNoTableMark;
}

void StartTextTable() {
  if (table_mark != kNoTableMark) store_used = table_mark;
  table_mark = store_used;
  table_size = 0;
}

uint16_t TextTableSize() { return table_size; }

void AppendToTextTable(Text text) {
  if (!InStore(text)) text = CopyText(text.bytes, text.length);
  if (FreeBytes() < sizeof(TableEntry)) Fail(kErrTextStoreFull);
  ++table_size;
  *(Table() - table_size) = TableEntry{uint16_t(text.bytes - store), text.length};
}

Text TextTableEntry(uint16_t index) {
  TableEntry entry = *(Table() - 1 - index);
  return Text{store + entry.offset, entry.length};
}

void ClearTextTable() { table_size = 0; }

uint16_t TextStoreBytesInUse() { return table_size == 0 ? store_used : kTextStoreBytes; }

Text BeginText() { return Text{store + store_used, 0}; }

void AppendByte(Text& text, char byte) {
  if (text.length == kMaxTextLength) Fail(kErrTextTooLong);
  *Allocate(1) = byte;
  ++text.length;
}

TOVIM_OUT_OF_LINE Text CopyText(const char* bytes, uint16_t length) {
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
