#include "sim/system/machine.h"

#include "sim/programs/builtin.h"

namespace sim {
namespace {

// The drives of the config, and the built-in drive where the config maps none.
Drives DrivesOf(const MachineConfig& config) {
  Drives drives;
  for (const auto& [number, drive] : config.drives) drives[number] = MakeDrive(drive);
  if (config.builtin_drive && !drives.count(kBuiltinDrive))
    drives[kBuiltinDrive] = std::make_unique<BuiltinDrive>();
  return drives;
}

}  // namespace

MachineConfig::MachineConfig() { environment = {"COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\"}; }

Machine::Machine(const MachineConfig& config)
    : Pc(config),
      dos_(std::make_unique<Dos>(*this, config, DrivesOf(config), BuiltinPrograms(*this))) {
  dos_->InstallVectors();
}

Machine::~Machine() = default;

}  // namespace sim
