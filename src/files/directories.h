// Making and changing directories.
#pragma once

#include "installer/text.h"

// Creates the directory `path` names (DOS 39h with the DOS form of the path). Returns only on
// success; a path with a wildcard ends the run with error 76 before DOS is asked, a refusal by
// the DOS-call rule.
void MakeDirectory(Text path);

// Makes `path` the current directory of the drive it names (DOS 3Bh), never changing which
// drive is current. Fails as MakeDirectory does.
void ChangeDirectory(Text path);
