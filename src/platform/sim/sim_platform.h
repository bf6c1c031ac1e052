// The native build's platform: the installer's platform calls answered by the simulated PC,
// through the same interrupts that the DOS build makes.
#pragma once

#include "sim/system/machine.h"

namespace platform {

// Makes `machine` the PC that the platform calls go to, and registers the installer's
// interrupt handlers there as callbacks. The machine must outlive its use; nullptr unbinds.
void BindMachine(sim::Machine* machine);

}  // namespace platform
