// Fields written into one byte string and read back in the same order: how a child process
// that ran the emulation hands its results to its parent.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace sim {

// Writes fields: each its length in decimal, a colon, then its bytes.
class WireWriter {
 public:
  // One field: a text, a number, or a list of texts.
  void Put(const std::string& field) { text_ += std::to_string(field.size()) + ":" + field; }
  void Put(int64_t number) { Put(std::to_string(number)); }
  void Put(const std::vector<std::string>& fields) {
    Put(int64_t(fields.size()));
    for (const std::string& field : fields) Put(field);
  }
  // Everything written so far.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Reads back what WireWriter wrote, field by field in the same order. Throws std::exception
// (from the number conversion) on text that WireWriter did not make.
class WireReader {
 public:
  // Reads `text`, which must outlive the reader.
  explicit WireReader(const std::string& text) : text_(text) {}
  std::string Text() {
    size_t colon = text_.find(':', at_);
    size_t length = std::stoul(text_.substr(at_, colon - at_));
    std::string field = text_.substr(colon + 1, length);
    at_ = colon + 1 + length;
    return field;
  }
  int64_t Number() { return std::stoll(Text()); }
  std::vector<std::string> Texts() {
    std::vector<std::string> fields(static_cast<size_t>(Number()));
    for (std::string& field : fields) field = Text();
    return fields;
  }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace sim
