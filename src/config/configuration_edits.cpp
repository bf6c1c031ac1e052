#include "configuration_edits.h"

#include "files/directories.h"
#include "files/file_anew.h"
#include "installer/console.h"
#include "installer/error_stop.h"
#include "installer/locations.h"
#include "installer/print.h"
#include "line_table.h"
#include "platform/out_of_line.h"

namespace {

Text DoorConfigurationRule(uint16_t number, Text line, const InstallPaths& paths) {
  return number == 1 ? paths.main_dir : line;
}

// Lines 12 and 29 name the drive, 19 the main and 45 the temporary directory.
Text DoorSettingsRule(uint16_t number, Text line, const InstallPaths& paths) {
  Text drive_prefix = Left(paths.main_dir, 2);
  if (number == 12) line = drive_prefix;
  if (number == 19) line = paths.main_dir;
  if (number == 29) line = drive_prefix;
  if (number == 45) line = paths.temp_dir;
  return line;
}

// The companion file's one line.
Text CompanionLine(uint16_t, Text hold_dir) { return hold_dir; }

// A new screen showing only `message`.
void Announce(const char* message) {
  ClearScreen();
  PrintMessage(message);
}

TOVIM_OUT_OF_LINE void RewriteAt(Location location, Text tail, LineRule rule,
                                 const InstallPaths& paths) {
  SetLocation(location);
  RewriteFile(Concat(paths.main_dir, tail), rule, paths);
}

}  // namespace

void EditConfigurationFiles(const InstallPaths& paths) {
  // The companion file gets one new line; it is written whole under a name of its own and
  // then takes the old file's place, so a failure leaves the old or the new one whole. The old
  // one must be there as a normal file and writable, as its deletion would require (53, 75),
  // before the file's screen is shown.
  WriteFileAnew({kAtCompanionFile, paths.main_dir, Literal("\\quorvel.cnf"),
                 OldFile::kReplacedByCopy, "Modifying QUORVEL.CNF...", CompanionLine, 1,
                 paths.hold_dir});
  SetLocation(kAtChangeToMainDir);
  ChangeDirectory(paths.main_dir);

  Announce("Modifying TOVIMBRA.CNF...");
  ResetLineTable();
  RewriteAt(kAtRewriteConfiguration, Literal("\\tovimbra.cnf"), DoorConfigurationRule, paths);

  ResetLineTable();
  Announce("Modifying TOVIMBRA.CFG...");
  RewriteAt(kAtRewriteSettings, Literal("\\tovimbra.cfg"), DoorSettingsRule, paths);
}
