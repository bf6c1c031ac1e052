// Writes the 8086 GNU assembly (.code16, .arch i8086) of an analysed MSP430 program.
#pragma once

#include <string>

#include "tools/msp430_to_8086/assembly.h"

namespace msp430_to_8086 {

// The whole output file. Throws CannotTranslate on the first instruction it cannot translate.
std::string Translate(const Program& program);

}  // namespace msp430_to_8086
