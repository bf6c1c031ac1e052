/*
 * Gives the DOS model its disks in two forms behind one interface: a host folder worked on in
 * place, and a tree of entries in memory that may start as a copy of such a folder. Paths are
 * lists of parts matched without regard to ASCII case, and an empty list is the root. The host
 * form walks the real folders on each call and keeps DOS attributes and stamps aside in facts_,
 * under upper-case keys that must follow renames and deletions. The memory form walks from root_
 * and keeps both in the entry itself, so they move and vanish with it.
 */
#include "sim/dos/drive.h"

#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

namespace sim {
namespace {

namespace fs = std::filesystem;

// The entry of `folder` whose name equals `name` regardless of case, or "" when there is none.
std::string FindEntry(const std::string& folder, const std::string& name) {
  // The walk goes on after a match, so two host names that differ only in case, such as Readme.txt
  // and README.TXT, throw instead of letting the host's listing order choose one.
  std::string found;
  std::error_code error;
  // The error_code forms end the loop instead of throwing, so a folder that cannot be read looks
  // like one without entries.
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
  // HostPath answers "" for a missing entry, and callers hand that straight in, so it has to come
  // out as kNone.
  if (host.empty()) return EntryKind::kNone;
  // Both tests follow symbolic links, so a link counts as what it points to; devices, sockets and
  // dangling links end as kNone.
  if (fs::is_directory(host, error)) return EntryKind::kDirectory;
  if (fs::is_regular_file(host, error)) return EntryKind::kFile;
  return EntryKind::kNone;
}

// The path must not be empty, since end() - 1 would then lie before its start; callers rule out
// the root first.
PathParts Parent(const PathParts& path) { return PathParts(path.begin(), path.end() - 1); }

time_t ModifiedTime(const fs::path& host) {
  std::error_code error;
  auto written = fs::last_write_time(host, error);
  if (error) return 0;
  // The file clock may count from another epoch than the system clock, so the file's age is
  // carried over: one written 60 seconds ago becomes the system's now less 60 seconds.
  auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      written - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
  return std::chrono::system_clock::to_time_t(system);
}

}  // namespace

std::string UpperCase(std::string text) {
  // Only a to z change, whatever the locale; names that differ in the case of an accented letter
  // stay different.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// Each part is swapped for the host's own spelling: with folder_ "/disk", {"DATA", "A.TXT"} may
// give "/disk/Data/a.txt". The result is "" when a part is missing, when a file stands where a
// directory is needed, or when the drive has no folder.
std::string HostFolderDrive::HostPath(const PathParts& path) const {
  std::string host = folder_;
  if (host.empty()) return "";
  for (const std::string& part : path) {
    if (KindOnHost(host) != EntryKind::kDirectory) return "";
    std::string entry = FindEntry(host, part);
    if (entry.empty()) return "";
    host = (fs::path(host) / entry).string();
  }
  return host;
}

std::string HostFolderDrive::NewHostPath(const PathParts& path) const {
  // Gives a host path only for a name not yet taken in a directory that exists; the root, a taken
  // name and a missing parent all give "". New names reach the host in upper case.
  if (path.empty() || !HostPath(path).empty()) return "";
  std::string folder = HostPath(Parent(path));
  if (KindOnHost(folder) != EntryKind::kDirectory) return "";
  return (fs::path(folder) / UpperCase(path.back())).string();
}

EntryKind HostFolderDrive::Kind(const PathParts& path) const { return KindOnHost(HostPath(path)); }

bool HostFolderDrive::ReadFile(const PathParts& path, std::vector<uint8_t>* bytes) const {
  int64_t size = FileSize(path);
  return size >= 0 && ReadAt(path, 0, uint32_t(size), bytes);
}

bool HostFolderDrive::ReadAt(const PathParts& path, uint32_t offset, uint32_t count,
                             std::vector<uint8_t>* bytes) const {
  std::string host = HostPath(path);
  if (KindOnHost(host) != EntryKind::kFile) return false;
  FILE* file = fopen(host.c_str(), "rb");
  if (!file) return false;
  bytes->clear();
  // A read at or past the end succeeds with no bytes, and one that crosses it comes back short: 5
  // bytes asked at offset 8 of a 10-byte file give 2.
  if (fseek(file, long(offset), SEEK_SET) == 0) {
    int c;
    while (bytes->size() < count && (c = fgetc(file)) != EOF) bytes->push_back(uint8_t(c));
  }
  fclose(file);
  return true;
}

int64_t HostFolderDrive::FileSize(const PathParts& path) const {
  std::string host = HostPath(path);
  // Directories and missing entries both give -1, which the other methods use as their test for a
  // file.
  if (KindOnHost(host) != EntryKind::kFile) return -1;
  std::error_code error;
  uintmax_t size = fs::file_size(host, error);
  return error ? -1 : int64_t(size);
}

bool HostFolderDrive::CreateFile(const PathParts& path) {
  if (path.empty()) return false;
  std::string host = HostPath(path);
  // Three cases meet here: a missing entry gets a new upper-case path, a file keeps its host
  // spelling and is emptied by "wb", and a directory, which has a host path but size -1, is
  // refused.
  int64_t old_size = FileSize(path);
  if (host.empty())
    host = NewHostPath(path);
  else if (old_size < 0)
    return false;
  if (host.empty()) return false;
  FILE* file = fopen(host.c_str(), "wb");
  if (!file) return false;
  fclose(file);
  return true;
}

bool HostFolderDrive::WriteFile(const PathParts& path, uint32_t offset,
                                const std::vector<uint8_t>& bytes, uint32_t* written) {
  std::string host = HostPath(path);
  if (FileSize(path) < 0) return false;
  *written = uint32_t(bytes.size());
  if (bytes.empty()) return true;
  // "r+b" writes into the file and keeps the rest of it, where "wb" would empty it first.
  FILE* file = fopen(host.c_str(), "r+b");
  if (!file) return false;
  bool done = fseek(file, long(offset), SEEK_SET) == 0 &&
              fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that it runs even after a failed write; its result counts because
  // buffered bytes may reach the disk only then.
  return fclose(file) == 0 && done;
}

bool HostFolderDrive::SetFileSize(const PathParts& path, uint32_t size) {
  std::error_code error;
  if (FileSize(path) < 0) return false;
  // A larger size fills the new part with zero bytes, a smaller one cuts the end off.
  fs::resize_file(HostPath(path), size, error);
  return !error;
}

bool HostFolderDrive::DeleteFile(const PathParts& path) {
  std::error_code error;
  // fs::remove would take an empty directory too; the size test keeps this call to files.
  if (FileSize(path) < 0 || !fs::remove(HostPath(path), error)) return false;
  // Without this, a later file of the same name would take over the deleted one's attributes and
  // stamp.
  facts_.erase(Key(path));
  return true;
}

bool HostFolderDrive::Rename(const PathParts& from, const PathParts& to) {
  // HostPath of an empty path is the drive's own folder, which must not be renamed.
  std::string old_host = from.empty() ? "" : HostPath(from);
  // Being "" for a taken name, this also keeps fs::rename from replacing an existing file, as it
  // does on POSIX hosts.
  std::string new_host = NewHostPath(to);
  if (old_host.empty() || new_host.empty()) return false;
  std::error_code error;
  fs::rename(old_host, new_host, error);
  if (error) return false;
  // The facts of the entry, and of everything in it when it is a directory, go with it.
  std::string from_key = Key(from);
  // The new keys are gathered apart, so the walk over facts_ meets only the old ones.
  std::map<std::string, Facts> moved;
  for (auto it = facts_.begin(); it != facts_.end();) {
    const std::string& key = it->first;
    // The backslash in the prefix keeps neighbours out: renaming DATA takes DATA\A.TXT along but
    // leaves DATA2 alone.
    bool inside = key == from_key || key.compare(0, from_key.size() + 1, from_key + "\\") == 0;
    if (!inside) {
      ++it;
      continue;
    }
    // With DATA renamed to OLD, the key DATA\A.TXT loses its first 4 characters and becomes
    // OLD\A.TXT. This must precede the erase, which ends the life of the string that key refers
    // to.
    moved[Key(to) + key.substr(from_key.size())] = it->second;
    it = facts_.erase(it);
  }
  facts_.insert(moved.begin(), moved.end());
  return true;
}

bool HostFolderDrive::MakeDirectory(const PathParts& path) {
  std::string host = NewHostPath(path);
  std::error_code error;
  return !host.empty() && fs::create_directory(host, error);
}

bool HostFolderDrive::RemoveDirectory(const PathParts& path) {
  // The root turns into "", which is no directory to KindOnHost, so the drive's own folder cannot
  // be removed here.
  std::string host = path.empty() ? "" : HostPath(path);
  if (KindOnHost(host) != EntryKind::kDirectory || !fs::is_empty(host)) return false;
  std::error_code error;
  if (!fs::remove(host, error)) return false;
  facts_.erase(Key(path));
  return true;
}

// Joins the parts in upper case, {"data", "a.txt"} to DATA\A.TXT, so that every spelling of a path
// finds the same facts; the root's key is "".
std::string HostFolderDrive::Key(const PathParts& path) {
  std::string key;
  for (const std::string& part : path) key += (key.empty() ? "" : "\\") + UpperCase(part);
  return key;
}

std::optional<uint8_t> HostFolderDrive::Attributes(const PathParts& path) const {
  // The answer is also nullopt when the entry has facts but only its stamp was set; AttributesOf
  // in dos_files.cpp then supplies the default.
  auto found = facts_.find(Key(path));
  return found == facts_.end() ? std::nullopt : found->second.attributes;
}

bool HostFolderDrive::SetAttributes(const PathParts& path, uint8_t attributes) {
  // Facts are recorded only for an entry that exists, and the host file's own permissions are not
  // touched.
  if (Kind(path) == EntryKind::kNone) return false;
  facts_[Key(path)].attributes = attributes;
  return true;
}

std::optional<uint32_t> HostFolderDrive::Stamp(const PathParts& path) const {
  auto found = facts_.find(Key(path));
  return found == facts_.end() ? std::nullopt : found->second.stamp;
}

// A nullopt takes back a stamp set earlier; WriteHandle passes it after writing to a file.
bool HostFolderDrive::SetStamp(const PathParts& path, std::optional<uint32_t> stamp) {
  if (Kind(path) == EntryKind::kNone) return false;
  facts_[Key(path)].stamp = stamp;
  return true;
}

std::vector<DirectoryEntry> HostFolderDrive::List(const PathParts& path) const {
  std::vector<DirectoryEntry> entries;
  std::string host = HostPath(path);
  if (KindOnHost(host) != EntryKind::kDirectory) return entries;
  std::error_code error;
  for (fs::directory_iterator it(host, error), end; !error && it != end; it.increment(error)) {
    EntryKind kind = KindOnHost(it->path().string());
    if (kind == EntryKind::kNone) continue;
    std::error_code size_error;
    uint32_t size = kind == EntryKind::kFile ? uint32_t(fs::file_size(it->path(), size_error)) : 0;
    entries.push_back({it->path().filename().string(), kind, size, ModifiedTime(it->path())});
  }
  // The host lists in no particular order; sorting by upper-case name gives the order MemoryDrive
  // gets from its map.
  std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return UpperCase(a.name) < UpperCase(b.name);
  });
  return entries;
}

// An entry of a disk in memory; a directory's entries are keyed by their names in upper case.
struct MemoryDrive::Entry {
  // Entries copied from the host keep their spelling here, while those made or renamed later are
  // in upper case.
  std::string name;
  EntryKind kind;
  std::vector<uint8_t> bytes;
  time_t modified;
  // Each directory owns its entries, so erasing one frees everything below it; for a file the map
  // stays empty.
  std::map<std::string, std::unique_ptr<Entry>> entries;
  // The defaults here and below let an Entry be built from its first five values, with nothing set
  // by a program yet.
  std::optional<uint8_t> attributes = std::nullopt;
  std::optional<uint32_t> stamp = std::nullopt;
};

// Defined here because deleting the tree needs the complete Entry, which is known only from this
// point on.
MemoryDrive::~MemoryDrive() = default;

MemoryDrive::MemoryDrive(const std::string& folder)
    : root_(new Entry{"", EntryKind::kDirectory, {}, 0, {}}) {
  // An empty folder name gives an empty disk. The copy is made once, so later changes on either
  // side do not reach the other.
  if (!folder.empty()) CopyIn(folder, root_.get());
}

void MemoryDrive::CopyIn(const std::string& folder, Entry* directory) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    EntryKind kind = KindOnHost(it->path().string());
    if (kind == EntryKind::kNone) continue;
    std::string name = it->path().filename().string();
    auto entry = std::make_unique<Entry>(Entry{name, kind, {}, ModifiedTime(it->path()), {}});
    // The folder itself serves as the root of a short-lived host drive, which makes the file a
    // path of one part.
    if (kind == EntryKind::kFile)
      HostFolderDrive(folder).ReadFile({name}, &entry->bytes);
    else
      CopyIn(it->path().string(), entry.get());
    // The key is claimed with a null entry first, so a second name that differs only in case is
    // noticed before anything is replaced. Such a pair stops the whole copy, while a host drive
    // meets it only when that name is looked up.
    auto [place, added] = directory->entries.emplace(UpperCase(name), nullptr);
    if (!added)
      throw AmbiguousName(folder + " holds both " + std::min(place->second->name, name) + " and " +
                          std::max(place->second->name, name));
    place->second = std::move(entry);
  }
}

// An empty path gives the root. The pointer belongs to the tree and is good only until that entry
// or a directory above it is erased.
MemoryDrive::Entry* MemoryDrive::Find(const PathParts& path) const {
  Entry* entry = root_.get();
  for (const std::string& part : path) {
    if (entry->kind != EntryKind::kDirectory) return nullptr;
    auto found = entry->entries.find(UpperCase(part));
    if (found == entry->entries.end()) return nullptr;
    entry = found->second.get();
  }
  return entry;
}

MemoryDrive::Entry* MemoryDrive::FindFile(const PathParts& path) const {
  Entry* entry = Find(path);
  return entry && entry->kind == EntryKind::kFile ? entry : nullptr;
}

MemoryDrive::Entry* MemoryDrive::NewPlace(const PathParts& path) const {
  // Returns the directory that will hold the new entry, not the entry; null means the path is the
  // root, is already taken, or has no directory before it.
  if (path.empty() || Find(path)) return nullptr;
  Entry* directory = Find(Parent(path));
  return directory && directory->kind == EntryKind::kDirectory ? directory : nullptr;
}

EntryKind MemoryDrive::Kind(const PathParts& path) const {
  Entry* entry = Find(path);
  return entry ? entry->kind : EntryKind::kNone;
}

bool MemoryDrive::ReadFile(const PathParts& path, std::vector<uint8_t>* bytes) const {
  Entry* file = FindFile(path);
  if (file) *bytes = file->bytes;
  return file != nullptr;
}

bool MemoryDrive::ReadAt(const PathParts& path, uint32_t offset, uint32_t count,
                         std::vector<uint8_t>* bytes) const {
  Entry* file = FindFile(path);
  if (!file) return false;
  // Both ends are held to the file's size: offset 8 and count 5 in 10 bytes give 8 to 10, and
  // offset 50 gives 10 to 10, a successful read of nothing.
  size_t from = std::min<size_t>(offset, file->bytes.size());
  size_t to = std::min<size_t>(from + count, file->bytes.size());
  bytes->assign(file->bytes.begin() + long(from), file->bytes.begin() + long(to));
  return true;
}

int64_t MemoryDrive::FileSize(const PathParts& path) const {
  Entry* file = FindFile(path);
  return file ? int64_t(file->bytes.size()) : -1;
}

bool MemoryDrive::CreateFile(const PathParts& path) {
  if (Entry* file = FindFile(path)) {
    file->bytes.clear();
    file->modified = time(nullptr);
    return true;
  }
  // A directory of the same name is refused here, since NewPlace finds the name taken.
  Entry* directory = NewPlace(path);
  if (!directory) return false;
  std::string name = UpperCase(path.back());
  directory->entries[name] =
      std::make_unique<Entry>(Entry{name, EntryKind::kFile, {}, time(nullptr), {}});
  return true;
}

bool MemoryDrive::WriteFile(const PathParts& path, uint32_t offset,
                            const std::vector<uint8_t>& bytes, uint32_t* written) {
  Entry* file = FindFile(path);
  if (!file) return false;
  *written = uint32_t(bytes.size());
  if (bytes.empty()) return true;
  // Writing past the end fills the gap with zeros: 3 bytes at offset 10 of a 4-byte file make it
  // 13 long, with bytes 4 to 9 zero. A write inside the file leaves its size alone.
  size_t end = size_t(offset) + bytes.size();
  if (end > file->bytes.size()) file->bytes.resize(end);
  std::copy(bytes.begin(), bytes.end(), file->bytes.begin() + long(offset));
  file->modified = time(nullptr);
  return true;
}

bool MemoryDrive::SetFileSize(const PathParts& path, uint32_t size) {
  Entry* file = FindFile(path);
  if (!file) return false;
  file->bytes.resize(size);
  file->modified = time(nullptr);
  return true;
}

bool MemoryDrive::DeleteFile(const PathParts& path) {
  // A file found also proves the path is not empty, as the root is a directory, so Parent and
  // back() below have a last part to work on.
  Entry* file = FindFile(path);
  if (!file) return false;
  Find(Parent(path))->entries.erase(UpperCase(path.back()));
  return true;
}

bool MemoryDrive::Rename(const PathParts& from, const PathParts& to) {
  Entry* directory = NewPlace(to);
  if (from.empty() || !Find(from) || !directory) return false;
  // A directory cannot go inside itself.
  if (to.size() > from.size() &&
      Find(PathParts(to.begin(), to.begin() + long(from.size()))) == Find(from))
    return false;
  auto& old_place = Find(Parent(from))->entries;
  // extract hands over the map node without copying or freeing the Entry, so contents, attributes
  // and stamp go along and the target directory's pointer stays good.
  auto moved = old_place.extract(UpperCase(from.back()));
  // Name and key change together, because lookups go by the key and listings show the name. The
  // insert cannot collide, as NewPlace found the new name free.
  moved.mapped()->name = UpperCase(to.back());
  moved.key() = UpperCase(to.back());
  directory->entries.insert(std::move(moved));
  return true;
}

bool MemoryDrive::MakeDirectory(const PathParts& path) {
  Entry* directory = NewPlace(path);
  if (!directory) return false;
  std::string name = UpperCase(path.back());
  directory->entries[name] =
      std::make_unique<Entry>(Entry{name, EntryKind::kDirectory, {}, time(nullptr), {}});
  return true;
}

bool MemoryDrive::RemoveDirectory(const PathParts& path) {
  // The root has no parent to be erased from, so it is refused; a directory with entries is
  // refused too, since the erase would free them all.
  Entry* directory = path.empty() ? nullptr : Find(path);
  if (!directory || directory->kind != EntryKind::kDirectory || !directory->entries.empty())
    return false;
  Find(Parent(path))->entries.erase(UpperCase(path.back()));
  return true;
}

std::vector<DirectoryEntry> MemoryDrive::List(const PathParts& path) const {
  std::vector<DirectoryEntry> listing;
  Entry* directory = Find(path);
  if (!directory || directory->kind != EntryKind::kDirectory) return listing;
  // The keys are the names in upper case, so the map's order is the listing's.
  for (const auto& [key, entry] : directory->entries)
    listing.push_back({entry->name, entry->kind, uint32_t(entry->bytes.size()), entry->modified});
  return listing;
}

std::optional<uint8_t> MemoryDrive::Attributes(const PathParts& path) const {
  // A missing entry and one without attributes both give nullopt; Kind tells them apart.
  Entry* entry = Find(path);
  return entry ? entry->attributes : std::nullopt;
}

bool MemoryDrive::SetAttributes(const PathParts& path, uint8_t attributes) {
  Entry* entry = Find(path);
  if (entry) entry->attributes = attributes;
  return entry != nullptr;
}

std::optional<uint32_t> MemoryDrive::Stamp(const PathParts& path) const {
  Entry* entry = Find(path);
  return entry ? entry->stamp : std::nullopt;
}

bool MemoryDrive::SetStamp(const PathParts& path, std::optional<uint32_t> stamp) {
  Entry* entry = Find(path);
  if (entry) entry->stamp = stamp;
  return entry != nullptr;
}

std::unique_ptr<Drive> MakeDrive(const DriveConfig& config) {
  // The same host_folder is only a source to copy from for a memory drive, but the live disk for
  // any other kind, where a program's writes change the host's files.
  if (config.kind == DriveKind::kMemory) return std::make_unique<MemoryDrive>(config.host_folder);
  return std::make_unique<HostFolderDrive>(config.host_folder);
}

}  // namespace sim
