// A folder of the host for one test, standing for a drive of the simulated PC; removed with
// everything in it when the test is over.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace tovim_test {

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/tovim_test_XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  // A moved folder is removed by its new owner alone.
  TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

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
  std::vector<uint8_t> Read(const std::string& name) const {
    return ReadHost((std::filesystem::path(path_) / name).string());
  }
  // A whole file of the host, empty when there is none.
  static std::vector<uint8_t> ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
  }
  std::string ReadText(const std::string& name) const {
    std::vector<uint8_t> bytes = Read(name);
    return std::string(bytes.begin(), bytes.end());
  }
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
