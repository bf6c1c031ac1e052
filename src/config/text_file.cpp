#include "text_file.h"

#include "fsprep/dos_path.h"
#include "installer/error_stop.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t kErrFileNotFound = 2;  // the DOS code, not an error number
constexpr uint8_t kNumberFileNotFound = 53;  // the error number the DOS-call rule gives for it
constexpr uint16_t kNoMoreFiles = 18;

constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;
constexpr char kCtrlZ = 0x1A;
constexpr uint8_t kBlockBytes = 128;
constexpr uint8_t kNormalFiles = 0;

// The one open file. Handle 0 is the standard input, which DOS never gives a file, so it
// marks that no file is open.
struct TextFile {
  uint16_t handle;
  uint8_t block_used;
  uint8_t block_filled;
  char block[kBlockBytes];
};

TextFile file;

// The DOS-call rule for a call already made, the critical-error record cleared before it.
void Check(platform::DosResult result) {
  if (uint8_t number = DosCallErrorNumber(result)) Fail(number);
}

// Takes the DOS form of a path that an open hands DOS, refused before DOS is asked when it is
// empty or holds a wildcard.
void TakeOpenablePath(Text path) {
  MakeDosPath(path, dos_path);
  if (path.length == 0 || dos_path.has_wildcard) Fail(kErrBadFileName);
}

// Makes the handle of a successful open or create the open file.
void Adopt(platform::DosResult opened) {
  file.handle = opened.code;
  file.block_used = file.block_filled = 0;
}

// True when a byte waits in the block, reading the next block when this one is used up; a
// block is read only once the last one is consumed, so the file position always stands at
// the first byte not yet consumed.
bool ByteWaiting() {
  if (file.block_used == file.block_filled) {
    file.block_used = 0;
    file.block_filled = uint8_t(
        CheckedDosCall([] { return platform::ReadFile(file.handle, file.block, kBlockBytes); }).code);
  }
  return file.block_used < file.block_filled;
}

const char* write_bytes;
uint16_t write_count;

void WriteBytes(const char* bytes, uint16_t count) {
  write_bytes = bytes;
  write_count = count;
  if (CheckedDosCall([] { return platform::WriteFile(file.handle, write_bytes, write_count); }).code !=
      count)
    Fail(kErrShortWrite);
}

}  // namespace

void OpenForReading(Text path) {
  TakeOpenablePath(path);
  Adopt(CheckedDosCall([] { return platform::OpenFile(dos_path.bytes, platform::kReadOnly); }));
  ByteWaiting();
}

bool AtEnd() { return !ByteWaiting() || file.block[file.block_used] == kCtrlZ; }

Text ReadLine() {
  if (AtEnd()) Fail(kErrReadPastEnd);
  Text line = BeginText();
  while (!AtEnd()) {
    char byte = file.block[file.block_used++];
    if (byte == kCarriageReturn) {
      if (ByteWaiting() && file.block[file.block_used] == kLineFeed) ++file.block_used;
      break;
    }
    AppendByte(line, byte);
  }
  return line;
}

void OpenForAppend(Text path) {
  TakeOpenablePath(path);
  Adopt(CheckedDosCall([] {
    platform::DosResult opened = platform::OpenFile(dos_path.bytes, platform::kReadWrite);
    if (opened.failed && opened.code == kErrFileNotFound &&
        CriticalErrorRecord == kNoCriticalError)
      opened = platform::CreateFile(dos_path.bytes);
    return opened;
  }));
  CheckedDosCall([] { return platform::MoveFilePosition(file.handle, platform::kFromEnd, 0); });
}

void OpenAsNew(Text path) {
  TakeOpenablePath(path);
  Adopt(CheckedDosCall([] { return platform::CreateFile(dos_path.bytes); }));
}

void WriteLine(Text text) {
  if (text.length != 0) WriteBytes(text.bytes, text.length);
  WriteBytes("\r\n", 2);
}

void Close() {
  CheckedDosCall([] { return platform::CloseFile(file.handle); });
  file.handle = 0;
}

void CloseOpenFile() {
  if (file.handle != 0) platform::CloseFile(file.handle);
  file.handle = 0;
}

namespace {
platform::FindRecord found;
DosPath new_name;
}  // namespace

void DeleteFiles(Text path) {
  if (path.length != 0 && DirectoryPartLength(path) == path.length)
    path = Concat(path, Literal("*.*"));
  // The pattern as given, then, for each match, the same directory part and the name found.
  // DOS gets the case as given here, and a pattern of at most 255 characters leaves room
  // for the name that replaces its last part.
  Text pattern = Left(path, 255);
  memcpy(dos_path.bytes, pattern.bytes, pattern.length);
  dos_path.bytes[pattern.length] = 0;
  char* found_name = dos_path.bytes + DirectoryPartLength(pattern);
  CheckedDosCall([] { return platform::FindFirstFile(dos_path.bytes, kNormalFiles, &found); });
  for (;;) {
    memcpy(found_name, found.name, sizeof found.name);
    CheckedDosCall([] { return platform::DeleteFile(dos_path.bytes); });
    CriticalErrorRecord = kNoCriticalError;
    platform::DosResult next = platform::FindNextFile(&found);
    if (next.failed && next.code == kNoMoreFiles && CriticalErrorRecord == kNoCriticalError)
      return;
    Check(next);
  }
}

uint16_t DirectoryPartLength(Text path) {
  uint16_t length = path.length;
  while (length > 0 && path.bytes[length - 1] != ':' && path.bytes[length - 1] != '\\') --length;
  return length;
}

namespace {

// The number the DOS-call rule gives for the rename of `from` to `to`, 0 on success.
[[gnu::noinline]] uint8_t RenameNumber(Text from, Text to) {
  MakeDosPath(from, dos_path);
  MakeDosPath(to, new_name);
  CriticalErrorRecord = kNoCriticalError;
  return DosCallErrorNumber(platform::RenameFile(dos_path.bytes, new_name.bytes));
}

// A rename of ReplaceWithNewCopy under the DOS-call rule. When the rule gives a number, the old file,
// which may already stand under `aside`, gets the name `path` back before the run ends: a
// rename that DOS reported as failed may have been carried out (a critical error that was
// ignored), and one that was not leaves the rename back to fail harmlessly.
void RenameOrPutBack(Text from, Text to, Text path, Text aside) {
  if (uint8_t number = RenameNumber(from, to)) {
    RenameNumber(aside, path);
    Fail(number);
  }
}

}  // namespace

void RefuseReadOnlyFile(Text path) {
  constexpr uint16_t kReadOnly = 0x01;
  static uint16_t attributes;
  MakeDosPath(path, dos_path);
  CheckedDosCall([] { return platform::FileAttributes(dos_path.bytes, &attributes); });
  if (attributes & kReadOnly) Fail(kErrAccessDenied);
}

namespace {

// A name in the directory of `path`: the directory part of `path` and `name`.
Text SiblingPath(Text path, Text name) { return Concat(Left(path, DirectoryPartLength(path)), name); }

}  // namespace

Text NewCopyPath(Text path) { return SiblingPath(path, Literal("tovimnew.$$$")); }

void ReplaceWithNewCopy(Text path, Text replacement) {
  Text aside = SiblingPath(path, Literal("tovimold.$$$"));
  // A copy left aside by an earlier run that stopped goes first; none there is no failure.
  MakeDosPath(aside, new_name);
  CriticalErrorRecord = kNoCriticalError;
  uint8_t stale = DosCallErrorNumber(platform::DeleteFile(new_name.bytes));
  if (stale != 0 && stale != kNumberFileNotFound) Fail(stale);
  RenameOrPutBack(path, aside, path, aside);
  RenameOrPutBack(replacement, path, path, aside);
  DeleteFiles(aside);
}
