/*
 * Assembles the simulated PC from its config: the drives are made first, DOS takes them over, and
 * the interrupt vectors are installed last. Each configured drive is wrapped so that its faults
 * can still be changed during a run.
 */
#include "sim/system/machine.h"

#include "sim/programs/builtin.h"

namespace sim {

MachineConfig::MachineConfig() { environment = {"COMSPEC=Z:\\COMMAND.COM", "PATH=Z:\\"}; }

// MakeDrives fills faults_ while dos_ is being initialized, so faults_ must stay declared before
// dos_.
Machine::Machine(const MachineConfig& config)
    : Pc(config),
      dos_(std::make_unique<Dos>(*this, config, MakeDrives(config), BuiltinPrograms(*this))) {
  dos_->InstallVectors();
}

Machine::~Machine() = default;

Drives Machine::MakeDrives(const MachineConfig& config) {
  Drives drives;
  for (const auto& [number, drive] : config.drives) {
    auto faulty = std::make_unique<FaultyDrive>(MakeDrive(drive), drive);
    // Taken before the move empties `faulty`.
    faults_[number] = faulty.get();
    drives[number] = std::move(faulty);
  }
  if (config.builtin_drive && !drives.count(kBuiltinDrive))
    drives[kBuiltinDrive] = std::make_unique<BuiltinDrive>();
  return drives;
}

FaultyDrive& Machine::Faults(uint8_t drive) {
  auto found = faults_.find(drive);
  if (found == faults_.end())
    throw MachineFault(std::string("drive ") + char('A' + drive) + ": is not one of the config's");
  return *found->second;
}

}  // namespace sim
