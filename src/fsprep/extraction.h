// The package extraction: pkunzip, run through the command interpreter, unpacks the archive
// from the start directory into the main directory.
#pragma once

#include "installer/text.h"

// Prints its message, drops the trailing backslash of a root start directory (in place), and
// runs "pkunzip SOURCE\tovifilz.zip MAINDIR" through the interpreter. Goes on whatever the
// interpreter and the extractor did.
void ExtractPackage(Text& source_dir, Text main_dir);
