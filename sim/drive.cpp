#include "drive.h"

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace sim {
namespace {

namespace fs = std::filesystem;

// The entry of `folder` whose name equals `name` regardless of case, or "" when there is none.
std::string FindEntry(const std::string& folder, const std::string& name) {
  std::string found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::string entry = it->path().filename().string();
    if (UpperCase(entry) != UpperCase(name)) continue;
    if (!found.empty())
      throw AmbiguousName(folder + " holds both " + std::min(found, entry) + " and " +
                          std::max(found, entry));
    found = entry;
  }
  return found;
}

EntryKind KindOnHost(const std::string& host) {
  std::error_code error;
  if (host.empty()) return EntryKind::kNone;
  if (fs::is_directory(host, error)) return EntryKind::kDirectory;
  if (fs::is_regular_file(host, error)) return EntryKind::kFile;
  return EntryKind::kNone;
}

}  // namespace

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

HostFolderDrive::HostFolderDrive(const DriveConfig& config) : Drive(config) {}

HostFolderDrive::HostFolderDrive(const std::string& folder)
    : Drive(DriveConfig{folder, "", false, false, -1}) {}

std::string HostFolderDrive::HostPath(const PathParts& path) const {
  std::string host = config().host_folder;
  if (host.empty()) return "";
  for (const std::string& part : path) {
    if (KindOnHost(host) != EntryKind::kDirectory) return "";
    std::string entry = FindEntry(host, part);
    if (entry.empty()) return "";
    host = (fs::path(host) / entry).string();
  }
  return host;
}

EntryKind HostFolderDrive::Kind(const PathParts& path) const { return KindOnHost(HostPath(path)); }

bool HostFolderDrive::ReadFile(const PathParts& path, std::vector<uint8_t>* bytes) const {
  std::string host = HostPath(path);
  if (KindOnHost(host) != EntryKind::kFile) return false;
  FILE* file = fopen(host.c_str(), "rb");
  if (!file) return false;
  bytes->clear();
  int c;
  while ((c = fgetc(file)) != EOF) bytes->push_back(uint8_t(c));
  fclose(file);
  return true;
}

bool HostFolderDrive::CreateFile(const PathParts& path) {
  if (path.empty()) return false;
  std::string host = HostPath(path);
  if (host.empty()) {
    // A new file takes the name as DOS gives it, in upper case, in its existing directory.
    std::string folder = HostPath(PathParts(path.begin(), path.end() - 1));
    if (KindOnHost(folder) != EntryKind::kDirectory) return false;
    host = (fs::path(folder) / UpperCase(path.back())).string();
  } else if (KindOnHost(host) != EntryKind::kFile) {
    return false;
  }
  FILE* file = fopen(host.c_str(), "wb");
  if (!file) return false;
  fclose(file);
  return true;
}

bool HostFolderDrive::WriteFile(const PathParts& path, uint32_t offset,
                                const std::vector<uint8_t>& bytes) {
  std::string host = HostPath(path);
  if (KindOnHost(host) != EntryKind::kFile) return false;
  FILE* file = fopen(host.c_str(), "r+b");
  if (!file) return false;
  bool written = fseek(file, long(offset), SEEK_SET) == 0 &&
                 fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && written;
}

}  // namespace sim
