#include "tools/zip_writer.h"

#include <zlib.h>

namespace e2e {
namespace {

constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kVersionNeeded = 10;  // 1.0: stored entries, no directories
constexpr uint16_t kDate1980 = 0x0021;   // 1 January 1980, the earliest date a zip can hold

void Put16(std::vector<uint8_t>* out, uint32_t value) {
  out->push_back(uint8_t(value));
  out->push_back(uint8_t(value >> 8));
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// The CRC-32 that zip archives carry, zlib's.
uint32_t Crc32(const std::string& bytes) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

void PutBytes(std::vector<uint8_t>* out, const std::string& bytes) {
  out->insert(out->end(), bytes.begin(), bytes.end());
}

// The fields that the local header and the central directory share, from the version needed
// to the extra field's length.
void PutCommonFields(std::vector<uint8_t>* out, const ZipEntry& entry, bool sizes_known) {
  const std::string& unpacked = entry.method == 0 ? entry.data : entry.unpacked;
  Put16(out, kVersionNeeded);
  Put16(out, entry.flags);
  Put16(out, entry.method);
  Put16(out, 0);  // time
  Put16(out, kDate1980);
  Put32(out, sizes_known ? Crc32(unpacked) : 0);
  Put32(out, sizes_known ? uint32_t(entry.data.size()) : 0);
  Put32(out, sizes_known ? uint32_t(unpacked.size()) : 0);
  Put16(out, uint32_t(entry.name.size()));
  Put16(out, 0);  // extra field length
}

}  // namespace

std::vector<uint8_t> ZipArchive(const std::vector<ZipEntry>& entries) {
  std::vector<uint8_t> out;
  std::vector<uint32_t> offsets;
  for (const ZipEntry& entry : entries) {
    const bool descriptor = entry.flags & kFlagDescriptor;
    offsets.push_back(uint32_t(out.size()));
    Put32(&out, 0x04034B50);
    PutCommonFields(&out, entry, !descriptor);
    PutBytes(&out, entry.name);
    PutBytes(&out, entry.data);
    if (descriptor) {
      const std::string& unpacked = entry.method == 0 ? entry.data : entry.unpacked;
      Put32(&out, 0x08074B50);
      Put32(&out, Crc32(unpacked));
      Put32(&out, uint32_t(entry.data.size()));
      Put32(&out, uint32_t(unpacked.size()));
    }
  }
  const uint32_t directory_start = uint32_t(out.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    Put32(&out, 0x02014B50);
    Put16(&out, kVersionNeeded);  // version made by: MS-DOS, 1.0
    PutCommonFields(&out, entries[i], true);
    Put16(&out, 0);  // comment length
    Put16(&out, 0);  // disk number
    Put16(&out, 0);  // internal attributes
    Put32(&out, 0);  // external attributes
    Put32(&out, offsets[i]);
    PutBytes(&out, entries[i].name);
  }
  const uint32_t directory_size = uint32_t(out.size()) - directory_start;
  Put32(&out, 0x06054B50);
  Put16(&out, 0);  // this disk
  Put16(&out, 0);  // the directory's disk
  Put16(&out, uint32_t(entries.size()));
  Put16(&out, uint32_t(entries.size()));
  Put32(&out, directory_size);
  Put32(&out, directory_start);
  Put16(&out, 0);  // comment length
  return out;
}

}  // namespace e2e
