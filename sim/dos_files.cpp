// File handles, as far as a program needs them to write a file: create (3Ch), write (40h) and
// close (3Eh). Handles 0 to 4 are the console's.
#include "bios.h"
#include "dos.h"
#include "dos_internal.h"

namespace sim {
namespace {

// Handles below this one are the standard devices, all of them the console here.
constexpr uint16_t kFirstFileHandle = 5;

}  // namespace

void Dos::CreateFile(Regs& r) {
  DosPath path;
  if (uint16_t error = ResolvePath(ReadText(Memory::Linear(r.ds, r.dx), kMaxPath), &path))
    return Fail(r, error);
  Drive& drive = *DriveAt(path.drive);
  if (path.parts.empty() ||
      drive.Kind(PathParts(path.parts.begin(), path.parts.end() - 1)) != EntryKind::kDirectory)
    return Fail(r, dos_error::kPathNotFound);
  if (!drive.CreateFile(path.parts)) return Fail(r, dos_error::kAccessDenied);
  uint16_t handle = kFirstFileHandle;
  while (files_.count(handle)) ++handle;
  files_[handle] = OpenFile{path, 0};
  r.ax = handle;
  Succeed(r);
}

void Dos::WriteHandle(Regs& r) {
  uint32_t at = Memory::Linear(r.ds, r.dx);
  std::vector<uint8_t> bytes;
  for (uint16_t i = 0; i < r.cx; ++i) bytes.push_back(memory_.Read8(at + i));
  if (r.bx < kFirstFileHandle) {
    for (uint8_t c : bytes) machine_.bios().Teletype(c);
    r.ax = r.cx;
    return Succeed(r);
  }
  auto found = files_.find(r.bx);
  if (found == files_.end()) return Fail(r, dos_error::kInvalidHandle);
  OpenFile& file = found->second;
  if (!DriveAt(file.path.drive)->WriteFile(file.path.parts, file.position, bytes))
    return Fail(r, dos_error::kAccessDenied);
  file.position += r.cx;
  r.ax = r.cx;
  Succeed(r);
}

void Dos::CloseHandle(Regs& r) {
  if (r.bx < kFirstFileHandle) return Succeed(r);
  if (!files_.erase(r.bx)) return Fail(r, dos_error::kInvalidHandle);
  Succeed(r);
}

}  // namespace sim
