// msp430_to_8086 INPUT.s OUTPUT.S: translates llc's MSP430 assembly of the whole program into
// 8086 GNU assembly. On anything it does not translate it writes nothing, names the input
// line and the pattern on stderr and exits 1.
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/msp430_to_8086/emitter.h"
#include "tools/msp430_to_8086/parser.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: msp430_to_8086 INPUT.s OUTPUT.S\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string output;
  try {
    output = msp430_to_8086::Translate(msp430_to_8086::Parse(text.str()));
  } catch (const msp430_to_8086::CannotTranslate& e) {
    std::cerr << argv[1] << ":" << e.line << ": cannot translate: " << e.pattern << ": " << e.text
              << "\n";
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << output;
  if (!out) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
