// The start directory: where the operator ran the installer, and where the package lies.
#pragma once

#include "installer/text.h"

// The current drive's letter, a colon, a backslash and that drive's current directory as DOS
// reports it (C:\ for a root directory, C:\INSTALL otherwise). Ends the run by the DOS-call
// rule when DOS refuses the directory request.
Text CurrentDirectory();
