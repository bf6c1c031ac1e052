// The location number of every call of the script that can fail: fixed, distinct, and reported
// by the error stop as "pgm-ctr". Each step sets the number of its call before making it.
#pragma once

#include <stdint.h>

enum Location : uint16_t {
  kAtCurrentDirectory = 300,
  kAtAskDrive = 400,
  kAtMakeMainDir = 510,
  kAtMakeWorkDir0 = 520,  // to kAtMakeWorkDir0 + 4 for the five work directories
  kAtMakeHoldDir = 530,
  kAtExtractPackage = 600,
  kAtCompanionFile = 700,  // its calls as a file written anew: 710 to 750
  kAtChangeToMainDir = 800,
  kAtRewriteConfiguration = 900,
  kAtRewriteSettings = 1000,
  kAtStartupBatch = 1100,  // its calls as a file written anew: 1110 to 1140
  kAtReplaceProgram = 1200,
};

// The calls that write a file anew, numbered from the file's own location: the old file (its
// deletion, or, for a file that replaces it whole, the check that it is there to replace), the
// open, each line (the first line's number, then one more for each further line), the close,
// and the new file taking the old one's place.
enum FileStep : uint16_t {
  kOldFile = 10,
  kOpening = 20,
  kWriting = 30,
  kClosing = 40,
  kReplacing = 50,
};
