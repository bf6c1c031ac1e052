// What the records of our DOS helpers (RUNDUMP.COM's result, the door's DOOR.LOG) share: a
// four-letter magic and a version byte in front, little-endian words, and the chain of DOS
// memory blocks as a list of 7-byte entries at the end.
#pragma once

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace e2e {

struct MemoryBlock {
  uint16_t segment = 0;  // of the block's header; its memory starts one paragraph later
  char type = 0;         // 'M', or 'Z' for the last block
  uint16_t owner = 0;    // PSP segment of the owner, 0 when free, 8 for DOS itself
  uint16_t size = 0;     // paragraphs after the header
};

class RecordBytes {
 public:
  static constexpr size_t kBlockSize = 7;

  // `name` is how errors call the record ("DOOR.LOG"), `fixed_part` its part of fixed size.
  RecordBytes(const std::vector<uint8_t>& bytes, const char* name, const char* fixed_part)
      : bytes_(bytes), name_(name), fixed_part_(fixed_part) {}

  // Whether the bytes hold at least `fixed_size` of them and start with `magic` and `version`;
  // else says why in *error.
  bool HasHeader(const char* magic, uint8_t version, size_t fixed_size, std::string* error) const {
    if (bytes_.size() < fixed_size) {
      *error = name_ + " has " + std::to_string(bytes_.size()) + " bytes, fewer than its " +
               std::to_string(fixed_size) + "-byte " + fixed_part_;
      return false;
    }
    if (memcmp(bytes_.data(), magic, 4) != 0) {
      *error = name_ + " does not start with " + magic;
      return false;
    }
    if (bytes_[4] != version) {
      *error =
          name_ + " version " + std::to_string(bytes_[4]) + ", expected " + std::to_string(version);
      return false;
    }
    return true;
  }

  uint16_t Word(size_t offset) const { return uint16_t(bytes_[offset] | bytes_[offset + 1] << 8); }

  // The `count` memory blocks from `at` on.
  std::vector<MemoryBlock> Blocks(size_t at, size_t count) const {
    std::vector<MemoryBlock> blocks;
    for (size_t i = 0; i < count; ++i, at += kBlockSize)
      blocks.push_back({Word(at), char(bytes_[at + 2]), Word(at + 3), Word(at + 5)});
    return blocks;
  }

 private:
  const std::vector<uint8_t>& bytes_;
  std::string name_;
  const char* fixed_part_;
};

}  // namespace e2e
