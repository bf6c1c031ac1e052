// The platform's simulated side includes the simulated PC by this name; the header is
// sim/pc/bios.h.
#pragma once

#include "sim/pc/bios.h"
