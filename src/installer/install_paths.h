// The installation paths that every step after the drive question works with.
#pragma once

#include "text_view.h"

// The eight paths, in the order they are made: the drive prefix followed by a fixed tail.
struct InstallPaths {
  Text main_dir;
  Text temp_dir;
  Text work_dir[5];
  Text hold_dir;
};
