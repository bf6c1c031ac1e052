// The sample package's configuration files as a whole installation leaves them, for the
// answer's drive: what the installer writes into them written out from what it must write,
// the other lines as the package holds them (package/).
#pragma once

#include <string>
#include <vector>

namespace e2e {

// `lines`, each followed by CR LF.
inline std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// TOVIMBRA.CNF after a run that answered `drive` (as typed: "d" or "C"): line 1 the main
// directory, the other six lines the package's.
inline std::string SampleDoorConfigurationAfterRun(const std::string& drive) {
  return CrLfLines({drive + ":\\tovim", "C:\\TOVIM\\TOVIMBRA.CFG", "C:\\BBS\\DOOR.SYS", "COM1",
                    "38400", "Tovimbra BBS", "Sysop"});
}

// TOVIMBRA.CFG after a run that answered `drive`: the package's 48 lines with 12 and 29 the
// drive, 19 the main and 45 the temporary directory.
inline std::string SampleSettingsAfterRun(const std::string& drive) {
  const std::string prefix = drive + ":";
  // The rows numbered by line, as the comments count them.
  // clang-format off
  return CrLfLines({
      "Tovimbra BBS", "Sysop", "1", "60", "YES", "NO", "25", "80", "COLOR", "3",      // 1-10
      "E:", prefix, "F:", "G:", "100", "512", "NO", "YES", prefix + "\\tovim",         // 11-19
      "C:\\TOVIM\\TEXT", "C:\\TOVIM\\MENUS", "C:\\TOVIM\\LISTS", "E:\\", "F:\\",      // 20-24
      "G:\\", "FILES.BBS", "DESCRIPT.ION", "NO", prefix, "C:\\TOVIM\\UPLOADS",         // 25-30
      "2048", "YES", "YES", "NO", "15", "3", "ANSI", "YES", "NO", "10",                // 31-40
      "1000", "NO", "YES", "TOVIMBRA.LOG", prefix + "\\tovim\\temp", "NO", "0", "END"  // 41-48
  });
  // clang-format on
}

}  // namespace e2e
