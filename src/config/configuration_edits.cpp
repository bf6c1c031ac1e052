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

// The paths the rules write into the files; a rule takes no context of its own.
const InstallPaths* editing;

Text DoorConfigurationRule(uint16_t number, Text line) {
  return number == 1 ? editing->main_dir : line;
}

// Lines 12 and 29 name the drive, 19 the main and 45 the temporary directory.
Text DoorSettingsRule(uint16_t number, Text line) {
  Text drive_prefix = Left(editing->main_dir, 2);
  if (number == 12) line = drive_prefix;
  if (number == 19) line = editing->main_dir;
  if (number == 29) line = drive_prefix;
  if (number == 45) line = editing->temp_dir;
  return line;
}

// The companion file's one line.
Text CompanionLine(uint16_t, Text hold_dir) { return hold_dir; }

// A new screen showing only `message`.
void Announce(const char* message) {
  ClearScreen();
  PrintMessage(message);
}

TOVIM_OUT_OF_LINE void RewriteAt(Location location, Text tail, LineRule rule) {
  SetLocation(location);
  RewriteFile(Concat(editing->main_dir, tail), rule);
}

}  // namespace

void EditConfigurationFiles(const InstallPaths& paths) {
  editing = &paths;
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
  RewriteAt(kAtRewriteConfiguration, Literal("\\tovimbra.cnf"), DoorConfigurationRule);

  ResetLineTable();
  Announce("Modifying TOVIMBRA.CFG...");
  RewriteAt(kAtRewriteSettings, Literal("\\tovimbra.cfg"), DoorSettingsRule);
}
