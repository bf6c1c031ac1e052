// The processor that every emulated run of the tests and the figures stands for: the runs of
// TOVINST.COM, the fault sweep, the DOS programs of the tests and the resident loader, in the
// test process or through tovsim. Set here for all of them at once.
#pragma once

#include "sim/pc/cpu.h"

namespace tovim_test {

constexpr sim::CpuModel kEmulatedCpu = sim::CpuModel::k8086;

// kEmulatedCpu as tovsim's --cpu names it.
constexpr const char* kEmulatedCpuOption = kEmulatedCpu == sim::CpuModel::k8086 ? "8086" : "386";

}  // namespace tovim_test
