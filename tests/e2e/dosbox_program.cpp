// The DOS of tovim_e2e_tests, the e2e label's program: DOSBox 0.74.
#include "dos_implementations.h"

namespace e2e {

const std::vector<DosImplementation>& DosImplementations() {
  static const std::vector<DosImplementation> kDoses = {Dosbox()};
  return kDoses;
}

const std::vector<DosImplementation>& DosImplementationsOn8086() {
  static const std::vector<DosImplementation> kNone;
  return kNone;
}

}  // namespace e2e
