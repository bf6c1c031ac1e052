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
  kAtDeleteCompanion = 710,
  kAtOpenCompanion = 720,
  kAtWriteCompanion = 730,
  kAtCloseCompanion = 740,
  kAtChangeToMainDir = 800,
  kAtRewriteConfiguration = 900,
  kAtRewriteSettings = 1000,
  kAtDeleteStartupBatch = 1110,
  kAtOpenStartupBatch = 1120,
  kAtWriteStartupBatch = 1130,  // to kAtWriteStartupBatch + 3 for its four lines
  kAtCloseStartupBatch = 1140,
  kAtReplaceProgram = 1200,
};
