#include "sim/dos/processes.h"

#include <stdio.h>

namespace sim {

std::string Processes::NameOf(uint16_t psp) const {
  auto found = names_.find(psp);
  if (found != names_.end()) return found->second;
  char text[16];
  snprintf(text, sizeof text, "PSP %04X", psp);
  return text;
}

void Processes::Ended(uint16_t parent, uint8_t exit_code, uint8_t termination) {
  current_psp_ = parent;
  exit_status_ = uint16_t(termination << 8 | exit_code);
}

uint16_t Processes::TakeExitStatus() {
  uint16_t status = exit_status_;
  exit_status_ = 0;
  return status;
}

std::optional<LoadedChild> Processes::TakeLoaded(uint16_t psp) {
  auto found = loaded_children_.find(psp);
  if (found == loaded_children_.end()) return std::nullopt;
  LoadedChild loaded = found->second;
  loaded_children_.erase(found);
  return loaded;
}

}  // namespace sim
