// Fuzzes the COMSPEC lookup, FindInterpreter, over arbitrary environment blocks, compared with
// the lookup written out again here: the environment is the block's first 32 KiB, read entry
// by entry, each up to its zero byte, until an empty entry or the 32 KiB end, which also ends
// an entry it cuts. The first entry whose first seven bytes are COMSPEC, exactly, and whose
// eighth is an equals sign, a space or the entry's end is the interpreter's: its path is the
// rest of the entry after that eighth byte and any spaces. No such entry gives error 5, a
// path over 32,750 bytes error 15.
//
// The block is the input and then its last byte again up to the 32 KiB, so that a short input
// gives a block closed by an empty entry (when it ends in a zero byte) as well as a last entry
// that the end cuts, at a place the input's length sets; zero bytes follow it in memory.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz_pc.h"
#include "installer/error_stop.h"
#include "installer/run_end.h"
#include "installer/text.h"
#include "interpreter/command_line.h"
#include "sim/dos/dos.h"

namespace {

using tovim_fuzz::Require;

constexpr size_t kEnvironmentBytes = 0x8000;
// Memory after the block that the lookup may look at: the eighth byte of a name the end cuts.
constexpr size_t kZerosAfter = 16;
// The block lies inside the program's own memory block, well past the scratch area the
// platform lends DOS buffers from.
constexpr uint16_t kBlockParagraphsAbovePsp = 0x1000;
constexpr uint16_t kLocation = 91;

struct Lookup {
  int error = 0;
  std::string path;
};

Lookup ModelLookup(const std::string& block) {
  Lookup lookup;
  for (size_t at = 0; at < block.size() && block[at] != 0;) {
    size_t end = block.find('\0', at);
    if (end == std::string::npos) end = block.size();
    std::string entry = block.substr(at, end - at);
    at = end + 1;
    if (entry.size() < 7 || entry.compare(0, 7, "COMSPEC") != 0) continue;
    if (entry.size() > 7 && entry[7] != '=' && entry[7] != ' ') continue;
    size_t path = entry.size() > 7 ? entry.find_first_not_of(' ', 8) : std::string::npos;
    lookup.path = path == std::string::npos ? "" : entry.substr(path);
    if (lookup.path.size() > kMaxTextLength) lookup.error = kErrTextTooLong;
    return lookup;
  }
  lookup.error = kErrNoInterpreter;
  return lookup;
}

std::string found_path;

void FindAndKeep() {
  SetLocation(kLocation);
  Text path = FindInterpreter();
  found_path.assign(path.bytes, path.length);
  EndRun();
}

// Points the program's environment at a block holding `block` and the zeros after it.
void PlaceEnvironment(sim::Machine& machine, const std::string& block) {
  uint16_t psp = machine.dos().CurrentPsp();
  uint16_t segment = uint16_t(psp + kBlockParagraphsAbovePsp);
  uint32_t at = sim::Memory::Linear(segment, 0);
  machine.memory().WriteBytes(at, block.data(), block.size());
  machine.memory().WriteBytes(at + uint32_t(block.size()), std::string(kZerosAfter, '\0').data(),
                              kZerosAfter);
  machine.memory().Write16(sim::Memory::Linear(psp, sim::psp::kEnvironment), segment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string block(reinterpret_cast<const char*>(data),
                    size < kEnvironmentBytes ? size : kEnvironmentBytes);
  block.resize(kEnvironmentBytes, size != 0 ? char(data[size - 1]) : '\0');
  Lookup expected = ModelLookup(block);

  found_path.clear();
  tovim_fuzz::PieceEnd end = tovim_fuzz::RunPiece(
      FindAndKeep, {}, [&](sim::Machine& machine) { PlaceEnvironment(machine, block); });
  Require(end.fault.empty(), end.fault.c_str());
  Require(end.process_ended && end.exit_code == 0, "the lookup ends the run with exit code 0");
  int number = 0, location = 0;
  bool reported = tovim_fuzz::ReportedError(end, &number, &location);
  Require(reported == (expected.error != 0), "an error is reported exactly when the lookup fails");
  if (reported)
    Require(number == expected.error && location == kLocation, "the lookup's error number");
  else
    Require(found_path == expected.path, "the path of the first COMSPEC entry");
  return 0;
}
