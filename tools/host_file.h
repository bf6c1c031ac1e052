// Reading a whole host file for the build's own tools, which must report a path they cannot
// read (a directory among them) instead of stopping on a stream exception.
#pragma once

#include <stdio.h>

#include <string>

namespace e2e {

// Puts the bytes of the host file at `path` into *bytes; false when it cannot be opened or
// read to its end, a directory included.
inline bool ReadHostFile(const std::string& path, std::string* bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes->clear();
  char block[4096];
  for (size_t got; (got = fread(block, 1, sizeof block, file)) > 0;) bytes->append(block, got);
  const bool read_whole = !ferror(file);
  fclose(file);
  return read_whole;
}

}  // namespace e2e
