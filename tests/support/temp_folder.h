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
#include <vector>

namespace tovim_test {

class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/tovim_test_XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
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
  std::vector<uint8_t> Read(const std::string& name) const {
    return ReadHost((std::filesystem::path(path_) / name).string());
  }
  // A whole file of the host, empty when there is none.
  static std::vector<uint8_t> ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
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

 private:
  std::string path_;
};

}  // namespace tovim_test
