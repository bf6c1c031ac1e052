// The archive extractor's stand-in: "pkunzip ARCHIVE [TARGET]" unpacks every file of a zip
// archive into TARGET (the current directory without one), keeping the folders the archive
// gives its files. The archive is read and the files are written through DOS (3Dh/3Fh/3Eh and
// 3Ch/40h/3Eh), so that a drive that is not ready, full or write-protected strikes it as it
// strikes the real extractor; libzip does the unpacking in between. Directory entries are
// skipped: a file's folders are made (39h) when its file cannot be created without them.
//
// Exit codes: 0 all files unpacked, 1 no archive named, 2 the archive cannot be opened or
// read, 3 the archive is damaged, 4 a file cannot be written.
#include <string.h>
#include <zip.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/dos/dos.h"
#include "sim/programs/builtin.h"

namespace sim {
namespace {

constexpr uint8_t kUnpacked = 0;
constexpr uint8_t kNoArchiveNamed = 1;
constexpr uint8_t kArchiveUnreadable = 2;
constexpr uint8_t kArchiveDamaged = 3;
constexpr uint8_t kWriteFailed = 4;

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ZipDiscard>;
using ArchiveFile = std::unique_ptr<zip_file_t, ZipFileClose>;

std::string DosError(uint16_t code) { return " (DOS error " + std::to_string(code) + ")"; }

// The words of a command tail that are not options ("-x" or "/x").
std::vector<std::string> Arguments(const std::string& tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail + " ") {
    if (c != ' ' && c != '\t') {
      word.push_back(c);
      continue;
    }
    if (!word.empty() && word[0] != '-' && word[0] != '/') words.push_back(word);
    word.clear();
  }
  return words;
}

// The archive as named, with .ZIP added to a name without an extension.
std::string ArchivePath(const std::string& word) {
  size_t name = word.find_last_of(":\\");
  bool has_extension =
      word.find('.', name == std::string::npos ? 0 : name + 1) != std::string::npos;
  return has_extension ? word : word + ".ZIP";
}

// An archive name ("DOOR/TOVI.CFG") as a DOS path below `target`.
std::string TargetPath(const std::string& target, const std::string& name) {
  std::string path = target;
  if (!path.empty() && path.back() != '\\' && path.back() != ':') path += '\\';
  for (char c : name) path.push_back(c == '/' ? '\\' : c);
  return path;
}

class Extractor {
 public:
  explicit Extractor(BuiltinProcess& process) : process_(process) {}
  uint8_t Run(const std::string& archive_path, const std::string& target);

 private:
  // The archive's bytes, read through DOS; false, with the complaint shown, when it cannot be.
  bool ReadArchive(const std::string& path, std::vector<uint8_t>* bytes);
  uint8_t UnpackEntry(zip_t* archive, zip_uint64_t index, const std::string& target);
  // Creates the file, making its folders below `target` when they are missing.
  DosResult CreateWithFolders(const std::string& target, const std::string& name);
  // Writes the whole entry; its exit code, with the complaint shown when it is not kUnpacked.
  uint8_t CopyEntry(zip_file_t* entry, uint16_t handle, const std::string& path);

  BuiltinProcess& process_;
  std::string archive_path_;
};

bool Extractor::ReadArchive(const std::string& path, std::vector<uint8_t>* bytes) {
  DosResult open = process_.Open(path);
  if (open.error == dos_error::kFileNotFound || open.error == dos_error::kPathNotFound) {
    process_.Print("Archive not found: " + path + "\r\n");
    return false;
  }
  if (!open.ok()) {
    process_.Print("Cannot open the archive " + path + DosError(open.error) + "\r\n");
    return false;
  }
  DosResult read = process_.Read(open.value, bytes);
  while (read.ok() && read.value != 0) read = process_.Read(open.value, bytes);
  process_.Close(open.value);
  if (!read.ok()) process_.Print("Cannot read the archive " + path + DosError(read.error) + "\r\n");
  return read.ok();
}

uint8_t Extractor::Run(const std::string& archive_path, const std::string& target) {
  archive_path_ = archive_path;
  std::vector<uint8_t> bytes;
  if (!ReadArchive(archive_path, &bytes)) return kArchiveUnreadable;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  Archive archive(source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr);
  zip_error_fini(&error);
  if (!archive) {
    if (source) zip_source_free(source);
    process_.Print("The archive " + archive_path + " is damaged\r\n");
    return kArchiveDamaged;
  }
  int unpacked = 0;
  for (zip_uint64_t i = 0, count = zip_uint64_t(zip_get_num_entries(archive.get(), 0)); i < count;
       ++i) {
    const char* name = zip_get_name(archive.get(), i, 0);
    if (name && *name && name[strlen(name) - 1] == '/') continue;
    if (uint8_t code = UnpackEntry(archive.get(), i, target)) return code;
    ++unpacked;
  }
  process_.Print(std::to_string(unpacked) + (unpacked == 1 ? " file" : " files") +
                 " unpacked from " + archive_path + "\r\n");
  return kUnpacked;
}

uint8_t Extractor::UnpackEntry(zip_t* archive, zip_uint64_t index, const std::string& target) {
  const char* name = zip_get_name(archive, index, 0);
  ArchiveFile entry(name ? zip_fopen_index(archive, index, 0) : nullptr);
  if (!entry) {
    process_.Print("The archive " + archive_path_ + " is damaged\r\n");
    return kArchiveDamaged;
  }
  std::string path = TargetPath(target, name);
  process_.Print("  unpacking " + path + "\r\n");
  DosResult create = CreateWithFolders(target, name);
  if (!create.ok()) {
    process_.Print("Cannot create " + path + DosError(create.error) + "\r\n");
    return kWriteFailed;
  }
  uint8_t code = CopyEntry(entry.get(), create.value, path);
  process_.Close(create.value);
  return code;
}

DosResult Extractor::CreateWithFolders(const std::string& target, const std::string& name) {
  DosResult create = process_.Create(TargetPath(target, name));
  if (create.error != dos_error::kPathNotFound) return create;
  // Each folder on the way, outermost first; one that is there already refuses, which is fine.
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
    process_.MakeDirectory(TargetPath(target, name.substr(0, slash)));
  return process_.Create(TargetPath(target, name));
}

uint8_t Extractor::CopyEntry(zip_file_t* entry, uint16_t handle, const std::string& path) {
  std::vector<uint8_t> chunk(BuiltinProcess::ChunkSize());
  for (;;) {
    zip_int64_t count = zip_fread(entry, chunk.data(), chunk.size());
    if (count < 0) {
      process_.Print("The archive " + archive_path_ + " is damaged at " + path + "\r\n");
      return kArchiveDamaged;
    }
    if (count == 0) return kUnpacked;
    DosResult write = process_.Write(handle, chunk.data(), size_t(count));
    if (!write.ok()) {
      process_.Print("Cannot write " + path + DosError(write.error) + "\r\n");
      return kWriteFailed;
    }
    if (write.value < count) {
      process_.Print("The disk is full: " + path + " is not whole\r\n");
      return kWriteFailed;
    }
  }
}

}  // namespace

uint8_t RunUnzip(BuiltinProcess& process) {
  process.ShrinkBlock();
  std::vector<std::string> arguments = Arguments(process.CommandTail());
  if (arguments.empty()) {
    process.Print("Unpacks a zip archive: PKUNZIP ARCHIVE[.ZIP] [TARGET]\r\n");
    return kNoArchiveNamed;
  }
  return Extractor(process).Run(ArchivePath(arguments[0]),
                                arguments.size() > 1 ? arguments[1] : "");
}

}  // namespace sim
