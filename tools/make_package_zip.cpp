// Zips files stored (without compression) into one archive, as the build makes the sample
// package tovifilz.zip.
//
// Usage: make_package_zip ARCHIVE NAME=FILE...
// Each NAME is the entry's name in the archive, FILE the host file it holds. Exit code 0 when
// the archive was written, 1 when a file could not be read or the archive not written, 2 on a
// bad command line.

#include <stdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "tools/host_file.h"
#include "tools/zip_writer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: make_package_zip ARCHIVE NAME=FILE...\n");
    return 2;
  }
  std::vector<e2e::ZipEntry> entries;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    if (equals == std::string::npos || equals == 0) {
      fprintf(stderr, "make_package_zip: expected NAME=FILE, got %s\n", argv[i]);
      return 2;
    }
    e2e::ZipEntry entry;
    entry.name = arg.substr(0, equals);
    if (!e2e::ReadHostFile(arg.substr(equals + 1), &entry.data)) {
      fprintf(stderr, "make_package_zip: cannot read %s\n", arg.substr(equals + 1).c_str());
      return 1;
    }
    entries.push_back(entry);
  }
  const std::vector<uint8_t> archive = e2e::ZipArchive(entries);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
  if (!out) {
    fprintf(stderr, "make_package_zip: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
