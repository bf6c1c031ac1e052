// The release archive build/release/TOVINST.ZIP as an operator gets it: three entries with DOS
// names, the very TOVINST.COM of the build, a README.TXT in DOS form whose error table has a
// row for every number the installer can report, and a FILE_ID.DIZ that board software can
// show; and the release tools, which report a file they cannot read or write.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <zip.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "release/error_numbers.h"
#include "tests/support/expected_reports.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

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

bool IsNamePart(const std::string& part, size_t most) {
  if (part.empty() || part.size() > most) return false;
  for (char c : part)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

// An 8.3 name in capitals: one to eight characters, then optionally a dot and one to three.
bool IsDosName(const std::string& name) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return IsNamePart(name, 8);
  return IsNamePart(name.substr(0, dot), 8) && IsNamePart(name.substr(dot + 1), 3);
}

// The lines of a text in DOS form, each checked: it ends in CR LF and holds printable ASCII
// only, at most `columns` characters of it.
std::vector<std::string> DosLines(const std::string& text, size_t columns) {
  std::vector<std::string> lines;
  EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") << "no CR LF at the end";
  size_t line_start = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == '\r') {
      EXPECT_TRUE(at + 1 < text.size() && text[at + 1] == '\n') << "a CR alone at " << at;
      lines.push_back(text.substr(line_start, at - line_start));
      EXPECT_LE(lines.back().size(), columns) << lines.back();
      line_start = at + 2;
      ++at;
    } else {
      EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(c) << " at " << at;
    }
  }
  return lines;
}

class ReleaseArchive : public testing::Test {
 protected:
  static void SetUpTestSuite() { entries_ = ArchiveEntries(TOVINST_ZIP_PATH); }
  static const std::string& Readme() { return entries_["README.TXT"]; }
  static const std::string& Description() { return entries_["FILE_ID.DIZ"]; }
  static inline std::map<std::string, std::string> entries_;
};

TEST_F(ReleaseArchive, HoldsTheBuiltProgramTheReadmeAndTheDescriptionUnderDosNames) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : entries_) {
    names.insert(name);
    EXPECT_TRUE(IsDosName(name)) << name;
  }
  EXPECT_EQ(names, (std::set<std::string>{"TOVINST.COM", "README.TXT", "FILE_ID.DIZ"}));
  EXPECT_EQ(entries_["TOVINST.COM"], tovim_test::HostFileText(TOVINST_COM_PATH));
  EXPECT_FALSE(Readme().empty());
}

TEST_F(ReleaseArchive, ReadmeIsPlainAsciiWithCrLfLinesOf79AtMost) {
  EXPECT_GT(DosLines(Readme(), 79).size(), 100u);
}

// Board software shows at most 10 lines of 45 characters; the description names the program,
// its version and what it needs.
TEST_F(ReleaseArchive, DescriptionFitsABoardsFileListAndSaysWhatTheProgramNeeds) {
  const std::vector<std::string> lines = DosLines(Description(), 45);
  EXPECT_GE(lines.size(), 1u);
  EXPECT_LE(lines.size(), 10u);
  std::string words;
  for (const std::string& line : lines) words += line + " ";
  EXPECT_EQ(lines.at(0).rfind(std::string("TOVINST.COM ") + TOVIM_VERSION + " ", 0), 0u)
      << lines[0];
  for (const char* need :
       {"MS-DOS 2.0+", "8088", "COMSPEC", "PKUNZIP", "TOVIFILZ.ZIP", "bytes of free memory"})
    EXPECT_NE(words.find(need), std::string::npos) << need;
}

// The number a row of the error table starts with, right-aligned in five columns and followed
// by two blanks and its text; 0 for a line that continues a row's text.
int RowNumber(const std::string& line) {
  size_t digits = line.find_first_not_of(' ');
  if (line.size() < 8 || digits < 2 || digits > 4 || line.compare(5, 2, "  ") != 0 ||
      line[7] == ' ')
    return 0;
  int number = 0;
  for (size_t at = digits; at < 5; ++at) {
    if (line[at] < '0' || line[at] > '9') return 0;
    number = number * 10 + (line[at] - '0');
  }
  return number;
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
  std::set<int> rows;
  for (std::string line; std::getline(table, line);)
    if (int number = RowNumber(line)) rows.insert(number);
  const std::set<uint8_t> numbers = release::ReportableErrorNumbers();
  const std::set<int> reportable(numbers.begin(), numbers.end());
  EXPECT_EQ(rows, reportable);
  // The numbers the tables give for DOS's most common failures are among them.
  for (int number : {tovim_test::kFileNotFoundNumber, tovim_test::kWriteProtectedNumber,
                     tovim_test::kNotReadyNumber, tovim_test::kAccessDeniedNumber,
                     tovim_test::kPathNotFoundNumber})
    EXPECT_EQ(reportable.count(number), 1u) << number;
}

// How a command ended: its exit code (128 and the signal's number, as the shell gives it, when
// a signal ended it: 134 for an abort), and what it printed.
struct CommandEnd {
  int exit_code;
  std::string output;
};

CommandEnd RunCommand(const std::string& command) {
  CommandEnd end{-1, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return end;
  char block[256];
  for (size_t got; (got = fread(block, 1, sizeof block, pipe)) > 0;) end.output.append(block, got);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
  return end;
}

// A path that cannot be read as a file or written to, or a template that breaks its file's
// form: each tool says what is wrong and ends with exit code 1 instead of aborting.
TEST(ReleaseTools, ReportWhatTheyCannotReadOrWriteAndEndWithOne) {
  tovim_test::TempFolder folder;
  folder.Write("PLAIN.TXT", {'A', '\n'});
  folder.Write("FOLDER/KEEP", {});
  std::string eleven_lines, long_line = std::string(46, 'A') + "\n";
  for (int i = 0; i < 11; ++i) eleven_lines += "A\n";
  folder.Write("ELEVEN.IN", std::vector<uint8_t>(eleven_lines.begin(), eleven_lines.end()));
  folder.Write("LONG.IN", std::vector<uint8_t>(long_line.begin(), long_line.end()));
  const std::string readme = std::string(MAKE_README_PATH) + " ";
  const std::string zip = std::string(MAKE_PACKAGE_ZIP_PATH) + " ";
  const std::string plain = folder / "PLAIN.TXT", dir = folder / "FOLDER";
  const std::string unwritable = folder / "MISSING/OUT";
  const struct {
    std::string command;
    std::string message;
  } cases[] = {
      {readme + dir + " " + (folder / "OUT") + " 1.0", "make_readme: cannot read " + dir},
      {readme + README_TEMPLATE_PATH + " " + dir + " 1.0", "make_readme: cannot write " + dir},
      {readme + README_TEMPLATE_PATH + " " + unwritable + " 1.0",
       "make_readme: cannot write " + unwritable},
      {readme + "--diz " + (folder / "ELEVEN.IN") + " " + (folder / "OUT") + " 1.0",
       "11 lines, more than 10"},
      {readme + "--diz " + (folder / "LONG.IN") + " " + (folder / "OUT") + " 1.0",
       "line 1 is not plain ASCII of at most 45 characters"},
      {zip + (folder / "OUT.ZIP") + " A=" + dir, "make_package_zip: cannot read " + dir},
      {zip + dir + " A=" + plain, "make_package_zip: cannot write " + dir},
      {zip + unwritable + " A=" + plain, "make_package_zip: cannot write " + unwritable},
  };
  for (const auto& c : cases) {
    const CommandEnd end = RunCommand(c.command);
    EXPECT_EQ(end.exit_code, 1) << c.command << "\n" << end.output;
    EXPECT_NE(end.output.find(c.message), std::string::npos) << c.command << "\n" << end.output;
  }
  EXPECT_FALSE(folder.Has("OUT"));
}

}  // namespace
