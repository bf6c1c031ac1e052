// 29h's parser (file_name_parser.h).
#include "sim/dos/file_name_parser.h"

namespace sim {
namespace {

// AL's bits: skip separators before the name; keep the FCB's drive, name or extension when
// the text has none.
constexpr uint8_t kSkipSeparators = 0x01;
constexpr uint8_t kKeepDrive = 0x02;
constexpr uint8_t kKeepName = 0x04;
constexpr uint8_t kKeepExtension = 0x08;

// Where the fields lie in the FCB, and their widths.
constexpr size_t kNameField = 1, kNameWidth = 8;
constexpr size_t kExtensionField = 9, kExtensionWidth = 3;

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }
bool IsSeparator(uint8_t c) { return std::string(":.;,=+").find(char(c)) != std::string::npos; }
// What ends a name: blanks, separators, the characters no name holds, control codes.
bool EndsName(uint8_t c) {
  return c < ' ' || IsBlank(c) ||
         std::string(":.;,=+<>|/\\\"[]").find(char(c)) != std::string::npos;
}
uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

// The text as the parser reads it: a zero past its end.
class Cursor {
 public:
  explicit Cursor(const std::string& text) : text_(text) {}
  uint8_t At(size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? uint8_t(text_[at_ + ahead]) : 0;
  }
  void Skip(size_t count = 1) { at_ += count; }
  size_t taken() const { return at_; }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

void Blank(FcbName& fcb, size_t field, size_t width) {
  for (size_t i = 0; i < width; ++i) fcb[field + i] = ' ';
}

// Fills `width` bytes of the FCB from the text up to what ends the field; a * makes the rest
// of it ?. Returns false when the text has no field there, leaving the bytes alone.
bool ParseField(Cursor& text, FcbName& fcb, size_t field, size_t width, bool* wildcards) {
  if (EndsName(text.At()) && text.At() != '*') return false;
  size_t filled = 0;
  for (uint8_t c; !EndsName(c = text.At()); text.Skip()) {
    if (filled == width) continue;  // DOS skips what does not fit
    if (c == '*') {
      while (filled < width) fcb[field + filled++] = '?';
      *wildcards = true;
      continue;
    }
    if (c == '?') *wildcards = true;
    fcb[field + filled++] = Upper(c);
  }
  while (filled < width) fcb[field + filled++] = ' ';
  return true;
}

}  // namespace

ParsedFileName ParseFileName(const std::string& source, uint8_t flags, const FcbName& before,
                             const std::function<bool(uint8_t drive)>& has_drive) {
  FcbName fcb = before;
  Cursor text(source);
  while (IsBlank(text.At())) text.Skip();
  if (flags & kSkipSeparators) {
    if (IsSeparator(text.At())) text.Skip();
    while (IsBlank(text.At())) text.Skip();
  }
  uint8_t result = 0;
  uint8_t letter = Upper(text.At());
  if (letter >= 'A' && letter <= 'Z' && text.At(1) == ':') {
    uint8_t drive = uint8_t(letter - 'A');
    if (!has_drive(drive)) result = 0xFF;
    fcb[0] = uint8_t(drive + 1);
    text.Skip(2);
  } else if (!(flags & kKeepDrive)) {
    fcb[0] = 0;
  }
  bool wildcards = false;
  if (!ParseField(text, fcb, kNameField, kNameWidth, &wildcards) && !(flags & kKeepName))
    Blank(fcb, kNameField, kNameWidth);
  // A dot with nothing after it gives a blank extension whatever AL says.
  if (text.At() == '.') {
    text.Skip();
    if (!ParseField(text, fcb, kExtensionField, kExtensionWidth, &wildcards))
      Blank(fcb, kExtensionField, kExtensionWidth);
  } else if (!(flags & kKeepExtension)) {
    Blank(fcb, kExtensionField, kExtensionWidth);
  }
  if (result == 0 && wildcards) result = 1;
  return ParsedFileName{fcb, result, text.taken()};
}

}  // namespace sim
