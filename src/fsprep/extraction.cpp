#include "extraction.h"

#include "installer/error_stop.h"
#include "installer/locations.h"
#include "installer/print.h"
#include "interpreter/command_line.h"

void ExtractPackage(Text& source_dir, Text main_dir) {
  PrintMessage("Unarchieving TOVIFILZ.ZIP to appropriate subdirectory.");
  if (source_dir.length != 0 && source_dir.bytes[source_dir.length - 1] == '\\')
    source_dir = Left(source_dir, uint16_t(source_dir.length - 1));
  Text command =
      Concat(Concat(Concat(Literal("pkunzip "), source_dir), Literal("\\tovifilz.zip ")), main_dir);
  SetLocation(kAtExtractPackage);
  RunCommandLine(command);
}
