// Makes the operator's files of the release from their templates: README.TXT, with the error
// table from the installer's own error rules, the table of places from its location numbers
// and the memory figure from the linked DOS image, and FILE_ID.DIZ, the description that
// bulletin-board software shows in its file lists. Both get the release's version. Written in
// DOS form: CR LF line ends, printable ASCII only, at most 79 characters a line (FILE_ID.DIZ:
// at most 10 lines of at most 45 characters).
//
// Usage: make_readme [--diz] TEMPLATE OUTPUT VERSION
// Exit code 0 when OUTPUT was written; 1 when a number the installer can report has no text
// here, a text has a number it cannot report, a line breaks the file's form, or a file cannot
// be read or written; 2 on a bad command line. The build stops on 1, so the read-me can never
// leave out an error number or describe one that is gone.

#include <stdio.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos_symbols.h"
#include "error_numbers.h"
#include "installer/locations.h"
#include "tools/host_file.h"

namespace {

constexpr size_t kMaxLineLength = 79;

// The limits of a file's DOS form.
struct Form {
  size_t columns;
  size_t lines;
};

constexpr Form kReadmeForm = {kMaxLineLength, size_t(-1)};
constexpr Form kDescriptionForm = {45, 10};

// What each error number means to the operator and what to do about it. A number may stand
// for several causes: the text names the place (L) where each one shows.
const std::map<int, std::string> kErrorTexts = {
    {5,
     "No command interpreter. At 600: COMSPEC is not in the environment, so pkunzip could "
     "not be run and nothing is unpacked; set COMSPEC to the interpreter's full path (for "
     "example SET COMSPEC=C:\\COMMAND.COM), delete X:\\TOVIM and run again. At 1200: the "
     "path COMSPEC names is longer than 83 characters, too long to start the door with; the "
     "installation is complete: start the door with TOVIMDGO.BAT."},
    {7,
     "Not enough memory: DOS could not give the command interpreter and pkunzip the memory "
     "they need, or a program the interpreter ran stayed resident in the memory the "
     "installer lent it, which it then could not take back. Remove resident programs or "
     "free conventional memory, then run again."},
    {14,
     "The installer's store of text values is full: a configuration file is too large "
     "to rewrite. Take an unchanged TOVIFILZ.ZIP."},
    {15,
     "A line of a configuration file, or a path, would be longer than 32,750 bytes. Take "
     "an unchanged TOVIFILZ.ZIP."},
    {27,
     "A device reported that it is out of paper while the installer used the drive. "
     "Check the drive and its driver, then run again."},
    {51,
     "DOS refused a request as invalid (an unknown function, handle, format, access code, "
     "data or command). This points to a DOS or a driver that misbehaves: restart the "
     "computer and run again, or install on another drive."},
    {53,
     "A file is not there. At 600: the interpreter that COMSPEC names. At 710, 900, "
     "1000 or 1110: QUORVEL.CNF, TOVIMBRA.CNF, TOVIMBRA.CFG or TOVIMDGO.BAT is not in "
     "X:\\TOVIM as a plain file: it was not unpacked, because pkunzip was not found or "
     "could not be loaded, the disk filled up while it unpacked, or TOVIFILZ.ZIP is "
     "missing, damaged or not the door's package, as pkunzip's own messages say; or the "
     "package made it a hidden or system file or a directory. At 710 the report is "
     "written over those messages, two rows below where \"Unarchieving TOVIFILZ.ZIP ...\" "
     "stood before pkunzip ran: pkunzip's first line stays above the report, its second is "
     "overwritten (only what reaches past the report's last digit is left) and its later "
     "lines stand below; when its lines scrolled the screen, the report takes that same row "
     "over a later one of them. At 900, 1000 and 1110 the screen has been cleared since. "
     "At 750: QUORVEL.CNF or its new copy was gone when it was renamed, so another program or a "
     "change of disk took it; check the disk and run again."},
    {57,
     "General failure of the drive: the disk is not formatted or cannot be read, or a "
     "network drive failed. Check the disk and run again."},
    {61,
     "The disk is full. Make room on the drive you install on, delete X:\\TOVIM and run "
     "again."},
    {62,
     "A line was read past the end of a file. The installer reads only while lines "
     "remain, so the file changed while it was read or the disk is faulty. Check the "
     "disk and run again."},
    {64,
     "A file name that DOS cannot take: empty, or holding * or ?. Answer with a plain "
     "drive letter."},
    {67,
     "Too many open files: DOS has no file handle left. Raise FILES= in CONFIG.SYS (to "
     "20 or more), restart the computer and run again."},
    {68, "DOS does not know the drive. Answer with the letter of a drive that is there."},
    {70,
     "The disk is write-protected, or (DOS 3.0 and later) another program holds a file "
     "locked. Remove the write protection or end the other program, then run again."},
    {71,
     "The drive is not ready: no disk in it, or its door open. Put the disk in and run "
     "again."},
    {72,
     "The disk could not be read or written (a data, seek or sector error, an unknown "
     "medium, a read or a write fault). Check or replace the disk and run again."},
    {74,
     "DOS says the two names of a rename lie on different devices. The installer renames "
     "only inside X:\\TOVIM, so the drive is made by SUBST or JOIN or lies on a network: "
     "install on a local drive."},
    {75,
     "Access denied. At 510: X:\\TOVIM is there already (a directory, or a file of "
     "that name), from an earlier installation or a run that stopped; delete X:\\TOVIM or "
     "answer another drive. Also at 510, with no X:\\TOVIM anywhere: the answer began "
     "with a key that has no character (a function key, a cursor key other than Left, an "
     "Alt combination), which made code 0 the drive letter; some DOS versions, DOSBox "
     "among them, answer that with 76. Answer again with a plain drive letter. At 710, "
     "900, 1000 or 1110: most often the file is read-only. At 720 or 750: the package "
     "brought a read-only file or a directory named TOVIMNEW.$$$ (720) or TOVIMOLD.$$$ "
     "(750), which the installer neither replaces nor deletes; take an unchanged "
     "TOVIFILZ.ZIP. Elsewhere: a full root directory, or a file DOS will not let the "
     "installer change. Check the disk and run again."},
    {76,
     "A path was not found. At 510: the drive answered is not there, or the answer holds "
     "* or ?; in DOSBox also a read-only drive, or a file named TOVIM in the drive's "
     "root, for which its DOS answers \"path not found\", or an answer that began with a "
     "key that has no character (see 75). At 600: the directory of the interpreter that "
     "COMSPEC names is not there."},
    {241,
     "DOS reports its memory damaged (memory control blocks destroyed, an invalid memory "
     "block or environment). Restart the computer and run again."},
};

// A place of the installation by its location numbers, from `first` to `last`.
struct Place {
  unsigned first;
  unsigned last;
  const char* text;
};

const std::vector<Place> kPlaces = {
    {kAtCurrentDirectory, kAtCurrentDirectory, "reading the start directory"},
    {kAtAskDrive, kAtAskDrive, "the drive question"},
    {kAtMakeMainDir, kAtMakeMainDir, "making X:\\TOVIM"},
    {kAtMakeWorkDir0, kAtMakeWorkDir0 + 4, "making X:\\TOVIM\\0TEMP to X:\\TOVIM\\4TEMP"},
    {kAtMakeHoldDir, kAtMakeHoldDir, "making X:\\TOVIM\\HOLD"},
    {kAtExtractPackage, kAtExtractPackage, "unpacking TOVIFILZ.ZIP through COMSPEC"},
    {kAtCompanionFile + kOldFile, kAtCompanionFile + kOldFile, "checking the unpacked QUORVEL.CNF"},
    {kAtCompanionFile + kOpening, kAtCompanionFile + kOpening,
     "creating its new copy TOVIMNEW.$$$"},
    {kAtCompanionFile + kWriting, kAtCompanionFile + kWriting, "writing its line"},
    {kAtCompanionFile + kClosing, kAtCompanionFile + kClosing, "closing it"},
    {kAtCompanionFile + kReplacing, kAtCompanionFile + kReplacing,
     "putting the new copy in the old one's place"},
    {kAtChangeToMainDir, kAtChangeToMainDir, "changing to X:\\TOVIM"},
    {kAtRewriteConfiguration, kAtRewriteConfiguration, "rewriting TOVIMBRA.CNF"},
    {kAtRewriteSettings, kAtRewriteSettings, "rewriting TOVIMBRA.CFG"},
    {kAtStartupBatch + kOldFile, kAtStartupBatch + kOldFile, "deleting the unpacked TOVIMDGO.BAT"},
    {kAtStartupBatch + kOpening, kAtStartupBatch + kOpening, "creating TOVIMDGO.BAT anew"},
    {kAtStartupBatch + kWriting, kAtStartupBatch + kWriting + 3, "writing its four lines"},
    {kAtStartupBatch + kClosing, kAtStartupBatch + kClosing, "closing it"},
    {kAtReplaceProgram, kAtReplaceProgram, "starting the door"},
};

// `text` broken into lines of at most kMaxLineLength, each starting with `indent` blanks but
// the first, which starts with `head` padded to the same width.
std::string Wrapped(const std::string& head, size_t indent, const std::string& text) {
  std::istringstream words(text);
  std::string out, line = head + std::string(indent - head.size(), ' ');
  bool line_empty = true;
  for (std::string word; words >> word;) {
    if (!line_empty && line.size() + 1 + word.size() > kMaxLineLength) {
      out += line + "\n";
      line = std::string(indent, ' ');
      line_empty = true;
    }
    line += (line_empty ? "" : " ") + word;
    line_empty = false;
  }
  return out + line + "\n";
}

// The error table, one entry for each number the installer can report; "" and the numbers
// without a text in *missing when there are any.
std::string ErrorTable(std::string* missing) {
  std::string table;
  for (uint8_t number : release::ReportableErrorNumbers()) {
    auto text = kErrorTexts.find(number);
    if (text == kErrorTexts.end()) {
      *missing += " " + std::to_string(number);
      continue;
    }
    table += Wrapped("  " +
                         std::string(number < 10    ? "  "
                                     : number < 100 ? " "
                                                    : "") +
                         std::to_string(number),
                     7, text->second);
  }
  return table;
}

// The numbers of kErrorTexts that the installer cannot report.
std::string StaleNumbers() {
  const std::set<uint8_t> reportable = release::ReportableErrorNumbers();
  std::string stale;
  for (const auto& [number, text] : kErrorTexts)
    if (!reportable.count(uint8_t(number))) stale += " " + std::to_string(number);
  return stale;
}

std::string PlaceTable() {
  std::string table;
  for (const Place& place : kPlaces) {
    std::string numbers = std::to_string(place.first);
    if (place.last != place.first) numbers += "-" + std::to_string(place.last);
    table += Wrapped("  " + std::string(9 - numbers.size(), ' ') + numbers, 13, place.text);
  }
  return table;
}

// A count with a comma between thousands: 48,544.
std::string WithThousands(unsigned value) {
  std::string digits = std::to_string(value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// `text` with every `marker` replaced by `value`; a marker standing alone on its line takes
// the line and its end with it, so a table fills the place of the line.
std::string Filled(std::string text, const std::string& marker, const std::string& value) {
  for (size_t at; (at = text.find(marker)) != std::string::npos;) {
    const bool whole_line =
        (at == 0 || text[at - 1] == '\n') && text.compare(at + marker.size(), 1, "\n") == 0;
    text.replace(at, marker.size() + (whole_line ? 1 : 0), value);
  }
  return text;
}

// Whether `line` still holds a marker: capitals and underscores between two @.
bool HoldsMarker(const std::string& line) {
  for (size_t at = line.find('@'); at != std::string::npos; at = line.find('@', at + 1)) {
    size_t end = at + 1;
    while (end < line.size() && ((line[end] >= 'A' && line[end] <= 'Z') || line[end] == '_')) ++end;
    if (end > at + 1 && end < line.size() && line[end] == '@') return true;
  }
  return false;
}

// "" when the text has at most `form.lines` lines, each printable ASCII of at most
// `form.columns` characters with no marker left, else what is wrong.
std::string FormProblem(const std::string& text, Form form) {
  std::istringstream lines(text);
  size_t number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    bool printable = true;
    for (unsigned char c : line) printable = printable && c >= 0x20 && c < 0x7F;
    if (!printable || line.size() > form.columns || HoldsMarker(line))
      return "line " + std::to_string(number) + " is not plain ASCII of at most " +
             std::to_string(form.columns) + " characters without a marker: " + line;
  }
  if (number > form.lines)
    return std::to_string(number) + " lines, more than " + std::to_string(form.lines);
  return "";
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const bool description = argc == 5 && std::string(argv[1]) == "--diz";
  if (argc != 4 && !description) {
    fprintf(stderr, "usage: make_readme [--diz] TEMPLATE OUTPUT VERSION\n");
    return 2;
  }
  const char* template_path = argv[argc - 3];
  const char* output_path = argv[argc - 2];
  const char* version = argv[argc - 1];
  std::string text;
  if (!e2e::ReadHostFile(template_path, &text)) {
    fprintf(stderr, "make_readme: cannot read %s\n", template_path);
    return 1;
  }
  std::string missing;
  const std::string errors = ErrorTable(&missing);
  if (!missing.empty()) {
    fprintf(stderr, "make_readme: no text for the error numbers%s\n", missing.c_str());
    return 1;
  }
  if (const std::string stale = StaleNumbers(); !stale.empty()) {
    fprintf(stderr, "make_readme: texts for numbers the installer cannot report:%s\n",
            stale.c_str());
    return 1;
  }
  text = Filled(text, "@ERROR_TABLE@", errors);
  text = Filled(text, "@LOCATION_TABLE@", PlaceTable());
  text = Filled(text, "@MEMORY_BYTES@", WithThousands(kDosMemoryEndBytes));
  text = Filled(text, "@VERSION@", version);
  const Form form = description ? kDescriptionForm : kReadmeForm;
  if (const std::string problem = FormProblem(text, form); !problem.empty()) {
    fprintf(stderr, "make_readme: %s: %s\n", template_path, problem.c_str());
    return 1;
  }
  std::ofstream out(output_path, std::ios::binary);
  out << WithCrLf(text);
  if (!out) {
    fprintf(stderr, "make_readme: cannot write %s\n", output_path);
    return 1;
  }
  return 0;
}
