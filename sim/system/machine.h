// The simulated PC put together: the PC, its DOS and the built-in drive Z: with the programs
// that are models rather than code, handed to DOS as its host programs. The rooms below know
// nothing of each other beyond their order: the PC knows no DOS, DOS no built-in program.
#pragma once

#include <map>
#include <memory>

#include "sim/dos/dos.h"
#include "sim/dos/faulty_drive.h"
#include "sim/pc/pc.h"

namespace sim {

// Everything a run of the simulated PC can be set up with.
struct MachineConfig : PcConfig, DosConfig {
  // The environment names the built-in programs.
  MachineConfig();
  // The built-in programs (sim/programs/builtin.h) on drive Z:: the command interpreter model
  // is Z:\COMMAND.COM and the archive extractor's stand-in Z:\PKUNZIP.EXE. A folder mapped to
  // Z: takes the place of the built-in drive.
  bool builtin_drive = true;
};

class Machine : public Pc {
 public:
  explicit Machine(const MachineConfig& config);
  ~Machine() override;

  Dos& dos() { return *dos_; }
  // The faults of the disk in a drive of the config (0 for A), to be changed while it runs;
  // throws MachineFault for a drive that the config does not set up.
  FaultyDrive& Faults(uint8_t drive);

 private:
  // The drives of the config, each with its faults, and the built-in drive where the config
  // maps none.
  Drives MakeDrives(const MachineConfig& config);

  std::map<uint8_t, FaultyDrive*> faults_;  // by drive number, owned by DOS
  std::unique_ptr<Dos> dos_;
};

}  // namespace sim
