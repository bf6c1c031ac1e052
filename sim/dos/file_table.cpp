#include "sim/dos/file_table.h"

#include <algorithm>

#include "sim/dos/dos.h"

namespace sim {
namespace {

using namespace open_mode;

constexpr uint8_t kFreeHandle = 0xFF;
// The system file table, as FILES=20 gives it; its first three entries are devices.
constexpr size_t kSystemFiles = 20;
constexpr uint8_t kAuxDevice = 0, kConsoleDevice = 1, kPrinterDevice = 2;
constexpr uint8_t kStandardHandles[] = {kConsoleDevice, kConsoleDevice, kConsoleDevice, kAuxDevice,
                                        kPrinterDevice};

// Whether a file open with a sharing mode lets another open in for `access`: deny-all lets
// nobody in, deny-write readers only, deny-read writers only, deny-none everybody.
bool ModeAdmits(uint8_t sharing, uint8_t access) {
  switch (sharing) {
    case kDenyNone: return true;
    case kDenyWrite: return access == kReadAccess;
    case kDenyRead: return access == kWriteAccess;
    default: return false;
  }
}

// The rule table of two opens of one file. Compatibility opens never exclude each other.
// Compatibility mode mixed with a sharing mode excludes when two processes are involved; a
// process's own compatibility open counts as deny-none against its own sharing-mode open.
// Two sharing-mode opens exclude each other when either mode refuses the other's access.
bool Excludes(uint8_t open_sharing, uint8_t open_access, bool same_process, uint8_t sharing,
              uint8_t access) {
  if (open_sharing == kCompatibility && sharing == kCompatibility) return false;
  if (open_sharing == kCompatibility || sharing == kCompatibility) {
    if (!same_process) return true;
    if (open_sharing == kCompatibility) open_sharing = kDenyNone;
    if (sharing == kCompatibility) sharing = kDenyNone;
  }
  return !ModeAdmits(open_sharing, access) || !ModeAdmits(sharing, open_access);
}

}  // namespace

uint32_t FileTable::Entry(uint16_t psp, uint16_t handle) {
  return Memory::Linear(psp, uint16_t(psp::kJobFileTable + handle));
}

uint16_t FileTable::FreeHandle(uint16_t psp) const {
  uint16_t handle = 0;
  while (handle < kHandles && memory_.Read8(Entry(psp, handle)) != kFreeHandle) ++handle;
  return handle;
}

void FileTable::OpenStandardDevices(uint16_t shell_psp) {
  files_.assign(kSystemFiles, SystemFile{});
  files_[kAuxDevice].kind = SystemFile::kNullDevice;
  files_[kConsoleDevice].kind = SystemFile::kConsole;
  files_[kPrinterDevice].kind = SystemFile::kNullDevice;
  for (uint16_t handle = 0; handle < kHandles; ++handle)
    memory_.Write8(Entry(shell_psp, handle), kFreeHandle);
  for (uint16_t handle = 0; handle < sizeof kStandardHandles; ++handle) {
    memory_.Write8(Entry(shell_psp, handle), kStandardHandles[handle]);
    ++files_[kStandardHandles[handle]].handles;
  }
}

void FileTable::Inherit(uint16_t parent, uint16_t child) {
  for (uint16_t handle = 0; handle < kHandles; ++handle) {
    uint8_t entry = memory_.Read8(Entry(parent, handle));
    if (entry < files_.size() && files_[entry].kind != SystemFile::kFree)
      ++files_[entry].handles;
    else
      entry = kFreeHandle;
    memory_.Write8(Entry(child, handle), entry);
  }
}

std::vector<OpenFileRecord> FileTable::OpenFiles() const {
  std::vector<OpenFileRecord> open;
  for (const SystemFile& file : files_)
    if (file.kind == SystemFile::kFile && file.owner != 0)
      open.push_back(OpenFileRecord{file.path.Full(), file.owner, file.handles});
  return open;
}

void FileTable::ReleaseAll(uint16_t psp) {
  for (uint16_t handle = 0; handle < kHandles; ++handle) Release(psp, handle);
}

SystemFile* FileTable::FileOf(uint16_t psp, uint16_t handle) {
  if (handle >= kHandles) return nullptr;
  uint8_t entry = memory_.Read8(Entry(psp, handle));
  if (entry >= files_.size() || files_[entry].kind == SystemFile::kFree) return nullptr;
  return &files_[entry];
}

void FileTable::Release(uint16_t psp, uint16_t handle) {
  uint8_t entry = memory_.Read8(Entry(psp, handle));
  memory_.Write8(Entry(psp, handle), kFreeHandle);
  if (entry >= files_.size()) return;
  SystemFile& file = files_[entry];
  if (file.kind == SystemFile::kFree) return;
  // The devices stay open whatever closes them.
  if (--file.handles <= 0 && file.kind == SystemFile::kFile) file = SystemFile{};
}

uint16_t FileTable::Open(uint16_t psp, const DosPath& path, uint8_t access, uint8_t sharing,
                         uint16_t* handle) {
  uint16_t free_handle = FreeHandle(psp);
  size_t entry = 0;
  while (entry < files_.size() && files_[entry].kind != SystemFile::kFree) ++entry;
  if (free_handle == kHandles || entry == files_.size()) return dos_error::kTooManyOpenFiles;
  files_[entry] = SystemFile{SystemFile::kFile, path, 0, access, sharing, psp, 1};
  memory_.Write8(Entry(psp, free_handle), uint8_t(entry));
  *handle = free_handle;
  return 0;
}

bool FileTable::Hold(const DosPath& path, uint8_t access, uint8_t sharing) {
  auto free_entry = std::find_if(files_.begin(), files_.end(),
                                 [](const SystemFile& f) { return f.kind == SystemFile::kFree; });
  if (free_entry == files_.end()) return false;
  *free_entry = SystemFile{SystemFile::kFile, path, 0, access, sharing, 0, 1};
  return true;
}

uint16_t FileTable::Duplicate(uint16_t psp, uint16_t handle, uint16_t* copy) {
  if (!FileOf(psp, handle)) return dos_error::kInvalidHandle;
  uint16_t target = FreeHandle(psp);
  if (target == kHandles) return dos_error::kTooManyOpenFiles;
  uint8_t entry = memory_.Read8(Entry(psp, handle));
  memory_.Write8(Entry(psp, target), entry);
  ++files_[entry].handles;
  *copy = target;
  return 0;
}

uint16_t FileTable::ForceDuplicate(uint16_t psp, uint16_t handle, uint16_t target) {
  if (!FileOf(psp, handle)) return dos_error::kInvalidHandle;
  if (target >= kHandles) return dos_error::kInvalidHandle;
  if (target == handle) return 0;
  Release(psp, target);
  uint8_t entry = memory_.Read8(Entry(psp, handle));
  memory_.Write8(Entry(psp, target), entry);
  ++files_[entry].handles;
  return 0;
}

uint16_t FileTable::SharingConflict(uint16_t psp, const DosPath& path, uint8_t access,
                                    uint8_t sharing) const {
  if (!checks_sharing_) return 0;
  std::string full = path.Full();
  for (const SystemFile& open : files_) {
    if (open.kind != SystemFile::kFile || open.path.Full() != full) continue;
    if (Excludes(open.sharing, open.access, open.owner == psp, sharing, access))
      return dos_error::kSharingViolation;
  }
  return 0;
}

bool FileTable::IsOpenUnderSharing(const DosPath& path) const {
  if (!checks_sharing_) return false;
  std::string full = path.Full();
  return std::any_of(files_.begin(), files_.end(), [&](const SystemFile& open) {
    return open.kind == SystemFile::kFile && open.path.Full() == full;
  });
}

}  // namespace sim
