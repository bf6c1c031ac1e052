// Writes small zip archives for the DOS runs: the sample package that the build zips, and the
// archives of the PKUNZIP.COM tests, some of them made damaged or unusual on purpose.
//
// The archive is the plain layout: for each entry a local header, its name and its data, then
// a central directory entry for each, then the end record. No extra fields, no comment, no
// times (the date and time fields are 1 January 1980, 00:00).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace e2e {

struct ZipEntry {
  std::string name;
  // The bytes as they lie in the archive: the file itself when stored (method 0), else its
  // packed form.
  std::string data;
  uint16_t method = 0;
  // General purpose flags. With bit 3 set, the local header carries zeros for the CRC and
  // the sizes, and a data descriptor with the true ones follows the data.
  uint16_t flags = 0;
  // The file unpacked, for the CRC and the size, when `method` is not 0.
  std::string unpacked;
};

// The bytes of an archive that holds `entries` in their order.
std::vector<uint8_t> ZipArchive(const std::vector<ZipEntry>& entries);

}  // namespace e2e
