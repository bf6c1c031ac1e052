// Making and changing directories, and the directory step of the installation.
#pragma once

#include "installer/drive_question.h"
#include "installer/text.h"

// Creates the directory `path` names (DOS 39h with the DOS form of the path). Returns only on
// success; a path with a wildcard ends the run with error 76 before DOS is asked, a refusal by
// the DOS-call rule.
void MakeDirectory(Text path);

// Makes `path` the current directory of the drive it names (DOS 3Bh), never changing which
// drive is current. Fails as MakeDirectory does.
void ChangeDirectory(Text path);

// The directory step: the main directory, the five work directories and the hold directory,
// with their progress messages, each call under its own location number.
void MakeInstallDirectories(const InstallPaths& paths);
