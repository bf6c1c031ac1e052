#include "text_file.h"

#include "dos_path.h"
#include "installer/error_stop.h"
#include "installer/run_end.h"
#include "platform/memory.h"
#include "platform/out_of_line.h"
#include "platform/platform.h"

namespace {

constexpr char kCarriageReturn = 0x0D;
constexpr char kLineFeed = 0x0A;
constexpr char kCtrlZ = 0x1A;
constexpr uint8_t kBlockBytes = 128;
constexpr uint8_t kNormalFiles = 0;

// The one open file, its handle kept with the run's files (run_end.h), which the end of a
// run closes.
struct TextFile {
  uint8_t block_used;
  uint8_t block_filled;
  char block[kBlockBytes];
};

TextFile file;

// Takes the DOS form of a path that an open hands DOS, refused before DOS is asked when it is
// empty or holds a wildcard.
void TakeOpenablePath(Text path) {
  MakeDosPath(path, dos_path);
  if (path.length == 0 || dos_path.has_wildcard) Fail(kErrBadFileName);
}

// A name in the directory of `path`: the directory part of `path` and `name`.
Text SiblingPath(Text path, Text name) {
  return Concat(Left(path, DirectoryPartLength(path)), name);
}

// Takes an open or a create that was just made under the DOS-call rule. The handle of a call
// that DOS carried out becomes the open file even when the rule then ends the run (a create
// that met an ignored critical error made the file), so that the end of the run closes it.
void OpenChecked(platform::DosResult opened) {
  if (!opened.failed) {
    run_files.open_handle = opened.code;
    file.block_used = file.block_filled = 0;
  }
  Checked(opened);
}

// True when a byte waits in the block, reading the next block when this one is used up; a
// block is read only once the last one is consumed, so the file position always stands at
// the first byte not yet consumed.
bool ByteWaiting() {
  if (file.block_used == file.block_filled) {
    file.block_used = 0;
    file.block_filled =
        uint8_t(Checked(platform::ReadFile(run_files.open_handle, file.block, kBlockBytes)).code);
  }
  return file.block_used < file.block_filled;
}

void WriteBytes(const char* bytes, uint16_t count) {
  if (Checked(platform::WriteFile(run_files.open_handle, bytes, count)).code != count)
    Fail(kErrShortWrite);
}

}  // namespace

void OpenForReading(Text path) {
  TakeOpenablePath(path);
  OpenChecked(platform::OpenFile(dos_path.bytes, platform::kReadOnly));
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
  platform::DosResult opened = platform::OpenFile(dos_path.bytes, platform::kReadWrite);
  if (NotThere(opened, platform::kDosFileNotFound)) opened = platform::CreateFile(dos_path.bytes);
  OpenChecked(opened);
  Checked(platform::MoveFilePosition(run_files.open_handle, platform::kFromEnd, 0));
}

namespace {
// The DOS path of the new copy while it is the run's, for the end of a run to delete.
DosPath unplaced_copy;
}  // namespace

Text OpenNewCopy(Text path) {
  Text copy = SiblingPath(path, Literal("tovimnew.$$$"));
  TakeOpenablePath(copy);
  // The copy is the run's from the create on: DOS may make the file even when the create
  // meets a critical error.
  unplaced_copy = dos_path;
  run_files.unplaced_copy = unplaced_copy.bytes;
  OpenChecked(platform::CreateFile(dos_path.bytes));
  return copy;
}

void WriteLine(Text text) {
  if (text.length != 0) WriteBytes(text.bytes, text.length);
  WriteBytes("\r\n", 2);
}

void Close() {
  Checked(platform::CloseFile(run_files.open_handle));
  run_files.open_handle = 0;
}

namespace {
platform::FindRecord found;
DosPath new_name;
}  // namespace

namespace {

// Starts the search of DeleteFiles for the normal files that `path` matches, ending the run
// as the search does when none matches; returns where in dos_path the name found goes, the
// directory part of the pattern standing before it. DOS gets the case as given here, and a
// pattern of at most 255 characters leaves room for the name that replaces its last part.
char* FindFirstNormalFile(Text path) {
  if (path.length != 0 && DirectoryPartLength(path) == path.length)
    path = Concat(path, Literal("*.*"));
  Text pattern = Left(path, 255);
  memcpy(dos_path.bytes, pattern.bytes, pattern.length);
  dos_path.bytes[pattern.length] = 0;
  Checked(platform::FindFirstFile(dos_path.bytes, kNormalFiles, &found));
  return dos_path.bytes + DirectoryPartLength(pattern);
}

}  // namespace

void DeleteFiles(Text path) {
  char* found_name = FindFirstNormalFile(path);
  for (;;) {
    memcpy(found_name, found.name, sizeof found.name);
    Checked(platform::DeleteFile(dos_path.bytes));
    platform::DosResult next = platform::FindNextFile(&found);
    if (NotThere(next, platform::kDosNoMoreFiles)) return;
    Checked(next);
  }
}

TOVIM_OUT_OF_LINE void RefuseUndeletableFile(Text path) {
  constexpr uint8_t kReadOnly = 0x01;
  FindFirstNormalFile(path);
  if (found.attribute & kReadOnly) Fail(kErrAccessDenied);
}

uint16_t DirectoryPartLength(Text path) {
  uint16_t length = path.length;
  while (length > 0 && path.bytes[length - 1] != ':' && path.bytes[length - 1] != '\\') --length;
  return length;
}

namespace {

// The number the DOS-call rule gives for the rename of `from` to `to`, 0 on success.
TOVIM_OUT_OF_LINE uint8_t RenameNumber(Text from, Text to) {
  MakeDosPath(from, dos_path);
  MakeDosPath(to, new_name);
  return DosCallErrorNumber(platform::RenameFile(dos_path.bytes, new_name.bytes));
}

// A rename of ReplaceWithNewCopy under the DOS-call rule. When the rule gives a number, the old
// file, which may already stand under `aside`, gets the name `path` back before the run ends: a
// rename that DOS reported as failed may have been carried out (a critical error that was
// ignored), and one that was not leaves the rename back to fail harmlessly.
void RenameOrPutBack(Text from, Text to, Text path, Text aside) {
  if (uint8_t number = RenameNumber(from, to)) {
    RenameNumber(aside, path);
    Fail(number);
  }
}

}  // namespace

void ReplaceWithNewCopy(Text path, Text replacement) {
  Text aside = SiblingPath(path, Literal("tovimold.$$$"));
  // A copy left aside by an earlier run that stopped goes first; none there is no failure.
  MakeDosPath(aside, new_name);
  platform::DosResult stale = platform::DeleteFile(new_name.bytes);
  if (!NotThere(stale, platform::kDosFileNotFound)) Checked(stale);
  RenameOrPutBack(path, aside, path, aside);
  RenameOrPutBack(replacement, path, path, aside);
  run_files.unplaced_copy = nullptr;
  DeleteFiles(aside);
}
