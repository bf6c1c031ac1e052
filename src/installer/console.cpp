#include "console.h"

#include "platform/out_of_line.h"

namespace {

// The cursor's cell counted from 0. After a character in the last column of the bottom row
// the cursor stays on that cell with `pending_wrap` set: the move to the next row, and the
// scroll it needs, wait for the next character or NewLine.
struct Console {
  uint8_t width;
  uint8_t height;
  uint8_t row;
  uint8_t column;
  bool pending_wrap;
  uint16_t startup_shape;
};

Console console;

// Bit 5 of the start line turns the cursor off on every adapter the system runs on.
constexpr uint16_t kHiddenCursor = 0x2000;
constexpr uint16_t kCursorOffBits = 0x6000;

constexpr uint16_t kBlank = uint16_t(kNormalAttribute << 8 | ' ');

void BlankRow(uint8_t row) { platform::FillCells(row, 0, console.width, kBlank); }

void ScrollUp() {
  platform::MoveRowsUp(console.height);
  BlankRow(console.height - 1);
}

// Goes to column 1 of the next row, scrolling on the bottom row.
void NextRow() {
  if (console.row + 1 < console.height)
    ++console.row;
  else
    ScrollUp();
  console.column = 0;
}

// Writes as much of `bytes` as fits on the cursor's row from the cursor on, and moves the
// cursor past it; returns how many bytes that was. A row filled to its last column moves
// the cursor to the next row, or, on the bottom row, leaves it there with the wrap pending.
uint16_t WriteOnRow(const char* bytes, uint16_t count) {
  if (console.pending_wrap) {
    console.pending_wrap = false;
    NextRow();
  }
  uint16_t room = uint16_t(console.width - console.column);
  uint16_t written = count < room ? count : room;
  platform::WriteChars(console.row, console.column, bytes, written, kNormalAttribute);
  if (written < room) {
    console.column = uint8_t(console.column + written);
  } else if (console.row + 1 < console.height) {
    NextRow();
  } else {
    console.column = uint8_t(console.width - 1);
    console.pending_wrap = true;
  }
  return written;
}

}  // namespace

void StartConsole(const platform::VideoState& video) {
  console.width = video.columns;
  console.height = video.rows != 0 ? video.rows : 25;
  console.row = video.cursor_row < console.height ? video.cursor_row : console.height - 1;
  console.column = video.cursor_column < console.width ? video.cursor_column : console.width - 1;
  console.pending_wrap = false;
  console.startup_shape = video.cursor_shape;
  HideCursor();
}

void ClearScreen() {
  platform::FillCells(0, 0, uint16_t(uint16_t(console.width) * console.height), kBlank);
  console.row = 0;
  console.column = 0;
  console.pending_wrap = false;
}

void WriteText(Text text) {
  for (uint16_t done = 0; done < text.length;)
    done = uint16_t(done + WriteOnRow(text.bytes + done, uint16_t(text.length - done)));
}

void FitOnRow(uint16_t length) {
  // In the pending-wrap state the next character starts a new row anyway, so every text
  // up to the screen width fits there.
  bool fits = console.pending_wrap || console.column + length <= console.width;
  if (!fits && length <= console.width) NewLine();
}

void NewLine() {
  if (console.pending_wrap) {
    console.pending_wrap = false;
    ScrollUp();
  }
  NextRow();
}

bool EraseBack() {
  if (console.pending_wrap) {
    console.pending_wrap = false;
  } else if (console.column > 0) {
    --console.column;
  } else if (console.row > 0) {
    --console.row;
    console.column = console.width - 1;
  } else {
    return false;
  }
  platform::FillCells(console.row, console.column, 1, kBlank);
  return true;
}

void PlaceHardwareCursor() { platform::SetCursorPosition(console.row, console.column); }

TOVIM_OUT_OF_LINE void ShowCursor() {
  PlaceHardwareCursor();
  RestoreStartupCursorShape();
}

void HideCursor() { platform::SetCursorShape(kHiddenCursor); }

void RestoreStartupCursorShape() {
  platform::SetCursorShape(console.startup_shape & ~kCursorOffBits);
}
