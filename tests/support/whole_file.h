// Whole files of the host, read as the tests read them: the one way every test, runner and
// tool test here takes a file in at once.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace tovim_test {

// Puts the bytes of the host file at `path` into *bytes; false when it cannot be opened or
// read to its end, a directory included.
inline bool ReadHostFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  char block[4096];
  for (size_t got; (got = fread(block, 1, sizeof block, file)) > 0;) bytes->append(block, got);
  const bool read_whole = !ferror(file);
  fclose(file);
  return read_whole;
}

inline bool ReadHostFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::string text;
  const bool read_whole = ReadHostFile(path, &text);
  bytes->assign(text.begin(), text.end());
  return read_whole;
}

// The whole host file as text, empty when there is none.
inline std::string HostFileText(const std::string& path) {
  std::string bytes;
  return ReadHostFile(path, &bytes) ? bytes : std::string();
}

// The whole host file as bytes, none when there is none.
inline std::vector<uint8_t> HostFileBytes(const std::string& path) {
  const std::string bytes = HostFileText(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace tovim_test
