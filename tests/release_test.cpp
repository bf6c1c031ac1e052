// The release archive build/release/TOVINST.ZIP as an operator gets it: two entries with DOS
// names, the very TOVINST.COM of the build, and a README.TXT in DOS form whose error table
// has a row for every number the installer can report.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "release/error_numbers.h"

namespace {

// The entries of the archive at `path` by name, read with libzip; empty when it cannot be
// opened.
std::map<std::string, std::string> ArchiveEntries(const std::string& path) {
  std::map<std::string, std::string> entries;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return entries;
  for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
    zip_stat_t stat;
    zip_stat_index(archive, zip_uint64_t(index), 0, &stat);
    std::string bytes(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (file) {
      zip_fread(file, bytes.data(), bytes.size());
      zip_fclose(file);
    }
    entries[stat.name] = bytes;
  }
  zip_close(archive);
  return entries;
}

std::string HostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReleaseArchive : public testing::Test {
 protected:
  static void SetUpTestSuite() { entries_ = ArchiveEntries(TOVINST_ZIP_PATH); }
  static const std::string& Readme() { return entries_["README.TXT"]; }
  static inline std::map<std::string, std::string> entries_;
};

TEST_F(ReleaseArchive, HoldsTheBuiltProgramAndTheReadmeUnderDosNames) {
  ASSERT_EQ(entries_.size(), 2u);
  const std::regex dos_name("[A-Z0-9_]{1,8}(\\.[A-Z0-9_]{1,3})?");
  for (const auto& [name, bytes] : entries_) EXPECT_TRUE(std::regex_match(name, dos_name)) << name;
  ASSERT_EQ(entries_.count("TOVINST.COM"), 1u);
  EXPECT_EQ(entries_["TOVINST.COM"], HostFile(TOVINST_COM_PATH));
  EXPECT_FALSE(Readme().empty());
}

// Every line ends in CR LF and holds printable ASCII only, at most 79 characters of it.
TEST_F(ReleaseArchive, ReadmeIsPlainAsciiWithCrLfLinesOf79AtMost) {
  const std::string& text = Readme();
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  size_t line_start = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '\r') {
      ASSERT_TRUE(at + 1 < text.size() && text[at + 1] == '\n') << "a CR alone at " << at;
      EXPECT_LE(at - line_start, 79u) << text.substr(line_start, at - line_start);
      line_start = at + 2;
      ++at;
    } else {
      ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c) << " at " << at;
    }
  }
}

// The rows of the error table, between its heading and the table of places, are exactly the
// numbers the installer's rules can give.
TEST_F(ReleaseArchive, ErrorTableHasARowForEveryReportableNumber) {
  const std::string& text = Readme();
  const size_t start = text.find("Error numbers:\r\n");
  const size_t end = text.find("Places (L):\r\n");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::istringstream table(text.substr(start, end - start));
  const std::regex row(" {2,4}([0-9]{1,3})  [^ ].*\r");
  std::set<int> rows;
  std::smatch match;
  for (std::string line; std::getline(table, line);)
    if (std::regex_match(line, match, row)) rows.insert(std::stoi(match[1]));
  const std::set<uint8_t> numbers = release::ReportableErrorNumbers();
  const std::set<int> reportable(numbers.begin(), numbers.end());
  EXPECT_EQ(rows, reportable);
  // The numbers the tables give for DOS's most common failures are among them.
  for (uint8_t number : {53, 70, 71, 75, 76}) EXPECT_EQ(reportable.count(number), 1u) << int(number);
}

}  // namespace
