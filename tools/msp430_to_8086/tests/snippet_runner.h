// Runs small MSP430 assembly programs on an 8086: translates them with the translator,
// assembles the result with GNU as under .arch i8086, links it into a flat image at 0100h and
// calls its functions in the Unicorn CPU emulator in 16-bit mode.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace msp430_to_8086::testing {

// An MSP430 function as llc writes one: NAME with BODY (instructions, labels, one a line).
std::string MspFunction(const std::string& name, const std::string& body);

// The MSP430 registers r4..r15 as the translated code keeps them between functions; r9, r10,
// r11, r12, r13, r14 and r15 are readable and writable around a call.
using MspRegisters = std::map<int, uint16_t>;

class Snippet {
 public:
  // Translates, assembles and links SOURCE; throws std::runtime_error
  // with the tools' messages when a step fails.
  explicit Snippet(const std::string& source);

  // Calls FUNCTION with the given registers and memory words (symbol -> value) set first,
  // and returns the registers after it. Memory keeps what earlier calls wrote. Fails
  // (std::runtime_error) when it does not return within a bound of instructions or leaves SP
  // or BP changed.
  MspRegisters Call(const MspRegisters& in, const std::map<std::string, uint16_t>& words = {},
                    const std::string& function = "test");

  uint16_t Word(const std::string& symbol, int offset = 0) const;
  uint8_t Byte(const std::string& symbol, int offset = 0) const;
  void SetWord(const std::string& symbol, uint16_t value);
  void SetByte(const std::string& symbol, int offset, uint8_t value);
  uint16_t Address(const std::string& symbol) const;

 private:
  std::vector<uint8_t> memory_;
  std::map<std::string, uint16_t> symbols_;
};

}  // namespace msp430_to_8086::testing
