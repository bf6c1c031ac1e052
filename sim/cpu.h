// The platform's simulated side includes the simulated PC by this name; the header is
// sim/pc/cpu.h.
#pragma once

#include "sim/pc/cpu.h"
