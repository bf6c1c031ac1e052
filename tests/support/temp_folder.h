// A new folder of the host for one test or run, standing for a drive of the simulated PC or
// holding what a run makes; removed with everything in it when the owner is done with it,
// unless it is kept.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/whole_file.h"

namespace tovim_test {

class TempFolder {
 public:
  // Makes the folder below TMPDIR (or /tmp), its name beginning with "tovim-" and `kind`; its
  // path is empty when it cannot be made.
  explicit TempFolder(const std::string& kind = "test") {
    const char* tmp = getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovim-" + kind + "-XXXXXX";
    if (mkdtemp(&name[0])) path_ = name;
  }
  ~TempFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  // A moved folder is removed by its new owner alone.
  TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Leaves the folder and everything in it on the host, for someone to look into; returns its
  // path.
  std::string Keep() { return std::exchange(path_, std::string()); }

  const std::string& path() const { return path_; }
  // The host path of `name` inside the folder.
  std::string operator/(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
  }
  bool Has(const std::string& name) const { return std::filesystem::exists(*this / name); }

  // Writes a file, making the folders on its way.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::filesystem::path file = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void WriteText(const std::string& name, const std::string& bytes) const {
    Write(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  std::vector<uint8_t> Read(const std::string& name) const { return HostFileBytes(*this / name); }
  std::string ReadText(const std::string& name) const { return HostFileText(*this / name); }
  void MakeFolder(const std::string& name) const {
    std::filesystem::create_directories(std::filesystem::path(path_) / name);
  }
  // Every entry below the folder, as relative paths with '/' between their parts, sorted.
  std::vector<std::string> Tree() const {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_))
      entries.push_back(std::filesystem::relative(entry.path(), path_).generic_string());
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  // The names directly inside `folder` (the folder itself by default), sorted.
  std::vector<std::string> Names(const std::string& folder = ".") const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(*this / folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

}  // namespace tovim_test
