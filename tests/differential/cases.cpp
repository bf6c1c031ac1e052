#include "tests/differential/cases.h"

#include "config/line_table.h"
#include "files/dos_path.h"
#include "installer/drive_question.h"
#include "installer/error_stop.h"
#include "installer/text.h"
#include "interpreter/command_line.h"

namespace {

CaseWriter out;

// ---- the table's text ----------------------------------------------------------------------

uint16_t Length(const char* text) {
  uint16_t n = 0;
  while (text[n]) ++n;
  return n;
}

void Put(const char* text) { out(text, Length(text)); }

// A text in brackets, so that blanks at its ends show.
void Put(Text text) {
  out("[", 1);
  out(text.bytes, text.length);
  out("]", 1);
}

void PutDecimal(uint32_t value) {
  char digits[10];
  uint8_t n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n != 0) out(&digits[--n], 1);
}

// Hexadecimal, `digits` of them, after a blank.
void PutHex(uint32_t value, uint8_t digits) {
  char text[9];
  text[0] = ' ';
  for (uint8_t i = digits; i != 0; --i) {
    text[i] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  }
  out(text, uint16_t(digits + 1));
}

void EndLine() { out("\r\n", 2); }

Text Of(const char* text) { return Text{text, Length(text)}; }

// `count` letters of the alphabet from `first`, starting again after the 26th.
void AppendAlphabet(Text& text, char first, uint16_t count) {
  for (uint8_t letter = 0; count != 0; --count) {
    AppendByte(text, char(first + letter));
    letter = letter == 25 ? 0 : uint8_t(letter + 1);
  }
}

// ---- the system's functions -----------------------------------------------------------------

void NumberTexts() {
  static const int32_t kValues[] = {
      0,     1,     -1,     9,     10,     -10,        32767,           -32768,     32768,
      65535, 65536, -65536, 99999, 100000, 2147483647, -2147483647 - 1, 1999999999, -100000000};
  for (int32_t value : kValues) {
    char text[12];
    uint8_t n = NumberText(value, text);
    Put("NumberText ");
    PutDecimal(n);
    Put(Text{text, n});
    EndLine();
  }
}

void ErrorTables() {
  static const uint8_t kVersions[] = {2, 3, 5};
  for (uint8_t major : kVersions) {
    SetDosVersion(major);
    Put("DosErrorNumber DOS ");
    PutDecimal(major);
    for (uint16_t code = 0; code < 40; ++code) PutHex(DosErrorNumber(code), 2);
    PutHex(DosErrorNumber(0x1234), 2);
    EndLine();
  }
  Put("CriticalErrorNumber");
  for (uint8_t code = 0; code < 16; ++code) PutHex(CriticalErrorNumber(code), 2);
  EndLine();
}

void DriveAnswers() {
  static const char* const kLines[] = {"",       "c",       "  d",  "\t e:\\x", "\"f:\\q r\",s",
                                       "\"open", "a,b,c",   " , x", "\"\"",     "zz,",
                                       "Z  ",    "h \"i\"", "\t"};
  for (const char* line : kLines) {
    Text item = TakeItem(Of(line));
    Put("TakeItem ");
    Put(Of(line));
    Put(item);
    InstallPaths paths = BuildInstallPaths(item);
    Put(paths.main_dir);
    Put(paths.temp_dir);
    for (Text work : paths.work_dir) Put(work);
    Put(paths.hold_dir);
    EndLine();
  }
}

void Concatenations() {
  static const char* const kTexts[] = {"", " ", "  a  ", "abc", "x y ", " lead", "trail  "};
  for (const char* first : kTexts) {
    for (const char* second : kTexts) {
      Text both = Concat(Of(first), Of(second));
      Put("Concat ");
      Put(both);
      PutDecimal(both.length);
      Put(TrimLeft(both));
      Put(TrimRight(both));
      Put(Left(both, 3));
      Put(Left(both, 0));
      EndLine();
    }
  }
  Text grown = BeginText();
  AppendAlphabet(grown, 'A', 300);
  char* bytes;
  Text reserved = ReserveText(5, &bytes);
  for (uint8_t i = 0; i < 5; ++i) bytes[i] = char('0' + i);
  Put("AppendByte ");
  PutDecimal(grown.length);
  Put(Left(grown, 40));
  Put(reserved);
  Put(CopyText("copy", 4));
  EndLine();
}

void TextTables() {
  static const char* const kEntries[] = {"line one", "", "  second  ", "third line is longer", "x"};
  for (uint8_t round = 0; round < 3; ++round) {
    StartTextTable();
    for (const char* entry : kEntries)
      AppendToTextTable(Concat(Of(entry), Of(round == 1 ? "!" : "")));
    AppendToTextTable(Literal("literal"));
    Put("TextTable ");
    PutDecimal(TextTableSize());
    Put(" ");
    PutDecimal(TextStoreBytesInUse());
    for (uint16_t i = 0; i < TextTableSize(); ++i) Put(TextTableEntry(i));
    ClearTextTable();
    Put(" cleared ");
    PutDecimal(TextTableSize());
    Put(" ");
    PutDecimal(TextStoreBytesInUse());
    EndLine();
  }
  ResetLineTable();
  Put("LineCount ");
  PutDecimal(LineCount());
  EndLine();
}

void CommandTails() {
  static const char* const kCommands[] = {
      "", "x", "pkunzip a.zip d:\\tovim",
      ("0123456789012345678901234567890123456789012345678901234567890123456789"
       "01234567890123456789012345678901234567890123456789012345678901234567890")};
  for (const char* command : kCommands) {
    CommandTail tail = MakeCommandTail(Of(command));
    Put("CommandTail");
    // The count, the text and the carriage return; the bytes after them are not the tail's.
    for (uint16_t i = 0; i < tail.bytes[0] + 2u; ++i) PutHex(tail.bytes[i], 2);
    EndLine();
  }
}

void DosPaths() {
  static const char* const kPaths[] = {"", "c:\\tovim\\temp", "D:\\*.ZIP", "abc?def",
                                       "MiXeD{}~z`a"};
  for (const char* path : kPaths) {
    DosPath dos;
    MakeDosPath(Of(path), dos);
    Put("DosPath ");
    Put(dos.bytes);
    Put(dos.has_wildcard ? " wildcard" : " plain");
    EndLine();
  }
  Text long_path = BeginText();
  AppendAlphabet(long_path, 'a', 300);
  DosPath dos;
  MakeDosPath(long_path, dos);
  Put("DosPath of 300 bytes ");
  PutDecimal(Length(dos.bytes));
  EndLine();
}

// ---- the compiled code's arithmetic ---------------------------------------------------------
// Each rule is a function of its own that the optimiser keeps as a call, over values it reads
// from volatile tables, so that it cannot work the results out while compiling.

volatile uint16_t kWords[] = {0,      1,      2,      0x7F,   0x80,   0xFF,  0x100,
                              0x7FFE, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF};
volatile uint32_t kLongs[] = {0,          1,          0xFFFF,     0x10000,   0x12345678,
                              0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
constexpr uint8_t kWordCount = sizeof kWords / sizeof kWords[0];
constexpr uint8_t kLongCount = sizeof kLongs / sizeof kLongs[0];

// Each comparison of two words as a bit, unsigned then signed.
[[gnu::noinline]] uint16_t CompareWords(uint16_t a, uint16_t b) {
  int16_t sa = int16_t(a), sb = int16_t(b);
  return uint16_t((a == b) | (a != b) << 1 | (a < b) << 2 | (a <= b) << 3 | (a > b) << 4 |
                  (a >= b) << 5 | (sa < sb) << 6 | (sa <= sb) << 7 | (sa > sb) << 8 |
                  (sa >= sb) << 9);
}

[[gnu::noinline]] uint16_t CompareLongs(uint32_t a, uint32_t b) {
  int32_t sa = int32_t(a), sb = int32_t(b);
  return uint16_t((a == b) | (a < b) << 1 | (a > b) << 2 | (sa < sb) << 3 | (sa > sb) << 4 |
                  (sa <= sb) << 5);
}

// A branch on each comparison with 0, as a loop's end test makes it.
[[gnu::noinline]] uint8_t CompareWithZero(int16_t value) {
  uint8_t bits = 0;
  if (value < 0) bits |= 1;
  if (value <= 0) bits |= 2;
  if (value > 0) bits |= 4;
  if (value >= 0) bits |= 8;
  if (value == 0) bits |= 16;
  return bits;
}

[[gnu::noinline]] uint32_t AddLongs(uint32_t a, uint32_t b) { return a + b; }
[[gnu::noinline]] uint32_t SubtractLongs(uint32_t a, uint32_t b) { return a - b; }
[[gnu::noinline]] uint32_t MultiplyLongs(uint32_t a, uint32_t b) { return a * b; }
[[gnu::noinline]] uint32_t DivideLongs(uint32_t a, uint32_t b) { return a / b; }
// Unsigned: two uint16_t promote to a 32-bit int natively, where their product can overflow.
[[gnu::noinline]] uint16_t MultiplyWords(uint16_t a, uint16_t b) {
  return uint16_t(unsigned(a) * b);
}

// The bytes' own arithmetic, which wraps at 256, and a signed byte widened.
[[gnu::noinline]] uint32_t ByteOperations(uint8_t a, uint8_t b) {
  uint8_t sum = uint8_t(a + b), difference = uint8_t(a - b);
  uint8_t mixed = uint8_t((a & b) ^ uint8_t(a | 0x21));
  int16_t widened = int8_t(a);
  return uint32_t(sum) | uint32_t(difference) << 8 | uint32_t(mixed) << 16 |
         uint32_t(uint8_t(widened >> 8)) << 24;
}

// Shifts by a constant count, as the system's code makes them.
template <uint8_t kCount>
[[gnu::noinline]] uint32_t WordShifts(uint16_t value) {
  uint16_t left = uint16_t(value << kCount), right = value >> kCount;
  uint16_t arithmetic = uint16_t(int16_t(value) >> kCount);
  return uint32_t(left) << 16 | uint32_t(right ^ arithmetic);
}

template <uint8_t kCount>
[[gnu::noinline]] uint32_t LongShifts(uint32_t value) {
  return (value << kCount) ^ (value >> kCount) ^ uint32_t(int32_t(value) >> kCount) << 1;
}

struct Mixed {
  uint8_t byte;
  uint16_t word;
  uint32_t longword;
};

[[gnu::noinline]] Mixed MakeMixed(uint16_t seed) {
  return Mixed{uint8_t(seed + 1), uint16_t(seed ^ 0xA5A5), uint32_t(seed) * 65537u};
}

uint16_t Twice(uint16_t value) { return uint16_t(2 * value); }
uint16_t Complement(uint16_t value) { return uint16_t(~value); }
uint16_t Swapped(uint16_t value) { return uint16_t(value << 8 | value >> 8); }
uint16_t (*const kOperations[])(uint16_t) = {Twice, Complement, Swapped};

// Enough dense cases that a compiler may make a jump table of them.
[[gnu::noinline]] uint16_t Chosen(uint16_t which) {
  switch (which) {
    case 0: return 0x1111;
    case 1: return 0x2222;
    case 2: return 0x3334;
    case 3: return 0x4448;
    case 4: return 0x5550;
    case 5: return 0x6660;
    case 6: return 0x7780;
    case 7: return 0x8800;
    default: return 0xFFFF;
  }
}

void WordRules() {
  for (uint8_t i = 0; i < kWordCount; ++i) {
    uint16_t a = kWords[i];
    Put("Word");
    PutHex(a, 4);
    PutHex(CompareWithZero(int16_t(a)), 2);
    for (uint8_t j = 0; j < kWordCount; ++j) PutHex(CompareWords(a, kWords[j]), 3);
    for (uint8_t j = 0; j < kWordCount; ++j) PutHex(MultiplyWords(a, kWords[j]), 4);
    const uint32_t word_shifts[] = {WordShifts<1>(a), WordShifts<4>(a), WordShifts<7>(a),
                                    WordShifts<8>(a), WordShifts<15>(a)};
    for (uint32_t shifted : word_shifts) PutHex(shifted, 8);
    for (uint8_t j = 0; j < kWordCount; ++j)
      PutHex(ByteOperations(uint8_t(a), uint8_t(kWords[j])), 8);
    Mixed mixed = MakeMixed(a);
    PutHex(mixed.byte, 2);
    PutHex(mixed.word, 4);
    PutHex(mixed.longword, 8);
    for (auto operation : kOperations) PutHex(operation(a), 4);
    PutHex(Chosen(uint16_t(a & 0xF)), 4);
    EndLine();
  }
}

void LongRules() {
  for (uint8_t i = 0; i < kLongCount; ++i) {
    uint32_t a = kLongs[i];
    Put("Long");
    PutHex(a, 8);
    for (uint8_t j = 0; j < kLongCount; ++j) {
      uint32_t b = kLongs[j];
      PutHex(CompareLongs(a, b), 2);
      PutHex(AddLongs(a, b), 8);
      PutHex(SubtractLongs(a, b), 8);
      PutHex(MultiplyLongs(a, b), 8);
      if (b != 0) PutHex(DivideLongs(a, b), 8);
    }
    const uint32_t long_shifts[] = {LongShifts<1>(a),  LongShifts<8>(a),  LongShifts<15>(a),
                                    LongShifts<16>(a), LongShifts<17>(a), LongShifts<31>(a)};
    for (uint32_t shifted : long_shifts) PutHex(shifted, 8);
    EndLine();
  }
}

}  // namespace

void WriteCases(CaseWriter write) {
  out = write;
  ResetTextStore();
  NumberTexts();
  ErrorTables();
  DriveAnswers();
  Concatenations();
  TextTables();
  CommandTails();
  DosPaths();
  WordRules();
  LongRules();
  Put("end");
  EndLine();
}
