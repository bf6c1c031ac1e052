// The DOS of tovim_e2e_x_tests, the e2e-x label's program: DOSBox-X.
#include "dos_implementations.h"

namespace e2e {

const std::vector<DosImplementation>& DosImplementations() {
  static const std::vector<DosImplementation> kDoses = {DosboxX()};
  return kDoses;
}

const std::vector<DosImplementation>& DosImplementationsOn8086() {
  static const std::vector<DosImplementation> kDoses = {DosboxX8086()};
  return kDoses;
}

}  // namespace e2e
