// The pieces of the file-system preparation that need no disk: the DOS form of a path, the
// command tail, and the COMSPEC lookup over the program's own environment.
#include <gtest/gtest.h>

#include "files/dos_path.h"
#include "installer/error_stop.h"
#include "interpreter/command_line.h"
#include "tests/support/expected_reports.h"
#include "tests/support/scenario.h"

namespace tovim_test {
namespace {

Text Of(const std::string& s) { return Text{s.data(), uint16_t(s.size())}; }

TEST(DosPath, IsTheFirst255CharactersInUpperCaseWithAZeroAfterThem) {
  struct Case {
    std::string path;
    std::string dos;
    bool wildcard;
  };
  const std::string long_path = "d:\\" + std::string(300, 'x');
  for (const Case& c :
       {Case{"d:\\tovim\\0temp", "D:\\TOVIM\\0TEMP", false}, Case{"C:\\Tovim", "C:\\TOVIM", false},
        Case{"\xE4:\\tovim{}`~", "\xE4:\\TOVIM{}`~", false},  // only a to z change
        Case{"*:\\tovim", "*:\\TOVIM", true}, Case{"c:\\to?im", "C:\\TO?IM", true},
        Case{"", "", false}, Case{long_path, "D:\\" + std::string(252, 'X'), false},
        Case{std::string(255, 'a') + "*", std::string(255, 'A'), false}}) {
    SCOPED_TRACE(c.path);
    DosPath dos;
    MakeDosPath(Of(c.path), dos);
    EXPECT_EQ(std::string(dos.bytes), c.dos);
    EXPECT_EQ(dos.has_wildcard, c.wildcard);
  }
}

std::string TailText(const CommandTail& tail) {
  return std::string(reinterpret_cast<const char*>(tail.bytes), tail.bytes[0] + 3u);
}

TEST(CommandTail, IsSlashCThenTheCommandCutTo124WithCountAndCarriageReturn) {
  EXPECT_EQ(TailText(MakeCommandTail(Of(kDoorCommandLine))),
            "\x1C/C " + kDoorCommandLine + std::string("\r\0", 2));
  EXPECT_EQ(TailText(MakeCommandTail(Of(""))), std::string("\0\r\0", 3));
  std::string long_command(200, 'q');
  CommandTail cut = MakeCommandTail(Of(long_command));
  EXPECT_EQ(cut.bytes[0], 127);
  EXPECT_EQ(TailText(cut), "\x7F/C " + std::string(124, 'q') + std::string("\r\0", 2));
}

// FindInterpreter over an environment made of `entries`; "" with the run's error report
// when it stopped.
std::string InterpreterOf(const std::vector<std::string>& entries) {
  sim::MachineConfig config;
  config.environment = entries;
  std::string found;
  Outcome outcome = RunPiece(
      [&] {
        SetLocation(55);
        Text path = FindInterpreter();
        found.assign(path.bytes, path.length);
        ErrorStop(1, 0);
      },
      config);
  return found.empty() && outcome.rows[1] != ExpectedReport(1, 0) ? outcome.rows[1]
                                                                  : "path " + found;
}

TEST(FindInterpreter, TakesTheFirstEntryNamedExactlyComspec) {
  struct Case {
    std::vector<std::string> environment;
    std::string found;
  };
  for (const Case& c : {
           Case{{"COMSPEC=C:\\COMMAND.COM"}, "path C:\\COMMAND.COM"},
           Case{{"PATH=C:\\DOS", "COMSPEC=C:\\X.COM", "COMSPEC=C:\\Y.COM"}, "path C:\\X.COM"},
           Case{{"COMSPEC=   C:\\A B.COM "}, "path C:\\A B.COM "},  // leading spaces only
           Case{{"COMSPEC C:\\SP.COM"}, "path C:\\SP.COM"},         // a space after the name
           Case{{"COMSPEC ==C:\\Q.COM"}, "path ==C:\\Q.COM"},       // one byte skipped, no more
           Case{{"COMSPEC", "PATH=C:\\DOS"}, "path "},              // an empty path
           Case{{"COMSPECX=C:\\N.COM", "comspec=C:\\N.COM", "COMSPE=C:\\N.COM"},
                ExpectedReport(kNoInterpreterNumber, 55)},
           Case{{"XCOMSPEC=C:\\N.COM", "COMSPEC=C:\\Z.COM"}, "path C:\\Z.COM"},
           Case{{}, ExpectedReport(kNoInterpreterNumber, 55)},
       }) {
    SCOPED_TRACE(c.environment.empty() ? "empty" : c.environment.front());
    EXPECT_EQ(InterpreterOf(c.environment), c.found);
  }
}

}  // namespace
}  // namespace tovim_test
