// Reads llc's MSP430 GNU assembly into the translator's model.
#pragma once

#include <string>

#include "tools/msp430_to_8086/assembly.h"

namespace msp430_to_8086 {

// Parses the whole text of an assembly file. Throws CannotTranslate on a line it does not
// understand: an unknown mnemonic or operand, or an instruction outside a function.
Program Parse(const std::string& text);

}  // namespace msp430_to_8086
