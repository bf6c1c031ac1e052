// The platform's simulated side includes the simulated PC by this name; the header is
// sim/dos/dos.h.
#pragma once

#include "sim/dos/dos.h"
