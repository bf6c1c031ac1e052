// The copy of a path that the installer hands DOS.
#pragma once

#include "installer/text.h"

// At most the path's first 255 characters, the letters a to z turned into A to Z and every
// other byte kept, then a zero byte; `has_wildcard` tells whether an asterisk or a question
// mark is among them. The path itself is not changed.
struct DosPath {
  char bytes[256];
  bool has_wildcard;
};

// Fills `dos` with the DOS form of `path`.
void MakeDosPath(Text path, DosPath& dos);

// The DOS form of the path of the DOS call under way. One copy serves every call: calls never
// overlap, and the calls that read it then need no context of their own.
extern DosPath dos_path;
