// The platform layer: the one set of DOS and BIOS wrappers that both builds run, the buffers it
// hands DOS, and the memory check that believes only a block DOS really gave.
#include <gtest/gtest.h>

#include <memory>

#include "dos/dos_symbols.h"
#include "sim/dos/dos.h"
#include "tests/support/scenario.h"
#include "tests/support/system_texts.h"

namespace tovim_test {
namespace {

const auto kBothWays = testing::Values(Way::kNative, Way::kEmulated);

class MemoryCheck : public testing::TestWithParam<Way> {};

const std::vector<std::string> kTooBig = {kTooBigMessage};

// A resize that fails with anything but "insufficient memory" leaves BX meaning nothing: the
// block's size is unknown, so the program refuses as for too little memory.
TEST_P(MemoryCheck, RefusesWhenTheFirstResizeFailsForAnotherReason) {
  for (uint8_t code : {uint8_t(7), uint8_t(9), uint8_t(1)}) {
    SCOPED_TRACE("DOS error " + std::to_string(code));
    Scenario scenario;
    scenario.faults = {sim::DosFault{sim::DosFault::kDosError, code, 0x4A}};
    scenario.keys = "d\r";
    Outcome outcome = RunScenario(GetParam(), scenario);
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.Screen(), ScreenText(kTooBig, 1, int(kTooBigMessage.size()) + 1));
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_TRUE(outcome.vectors_restored);
  }
}

// DOS refuses the first resize for damaged memory records and leaves a large size in BX: the
// program must not take that for the size of its block.
TEST_P(MemoryCheck, TakesBxOnlyFromARefusalForInsufficientMemory) {
  Scenario scenario;
  scenario.keys = "d\r";
  scenario.prepare = [](sim::Machine& machine) {
    sim::FarPtr dos = machine.Vector(0x21);
    auto first = std::make_shared<bool>(true);
    machine.SetVector(0x21,
                      machine.AddCallback("damaged arena", [&machine, dos, first](sim::Regs& r) {
                        if (r.ah() == 0x4A && *first) {
                          *first = false;
                          r.ax = 7;
                          r.bx = 0x8000;
                          r.set_carry(true);
                          return;
                        }
                        machine.CallFar(dos, r);
                      }));
  };
  Outcome outcome = RunScenario(GetParam(), scenario);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.Screen(), ScreenText(kTooBig, 1, int(kTooBigMessage.size()) + 1));
  EXPECT_EQ(outcome.exit_code, 0);
}

// The call number of the second resize in a clean run, for a fault that strikes it alone.
int SecondResizeCall(Way way) {
  Scenario clean;
  clean.keys = "\r";
  Outcome outcome = RunScenario(way, clean);
  int resizes = 0;
  for (size_t i = 0; i < outcome.dos_calls.size(); ++i)
    if (outcome.dos_calls[i].function == 0x4A && ++resizes == 2) return int(i) + 1;
  ADD_FAILURE() << "no second resize";
  return 0;
}

TEST_P(MemoryCheck, RefusesWhenTheBlockCannotGrowToTheSizeDosOffered) {
  Scenario scenario;
  scenario.faults = {sim::DosFault{sim::DosFault::kDosError, 8, -1, SecondResizeCall(GetParam())}};
  scenario.keys = "d\r";
  Outcome outcome = RunScenario(GetParam(), scenario);
  EXPECT_EQ(outcome.fault, "");
  EXPECT_EQ(outcome.Screen(), ScreenText(kTooBig, 1, int(kTooBigMessage.size()) + 1));
  EXPECT_EQ(outcome.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, MemoryCheck, kBothWays, WayName);

// Both builds run the same wrappers, so they make the same DOS calls with the same registers;
// only the addresses of buffers and handlers differ.
TEST(PlatformSeam, BothWaysMakeTheSameCallsWithTheSameRegisters) {
  struct Case {
    const char* name;
    uint8_t dos_major;
    std::vector<sim::DosFault> faults;
  };
  for (const Case& c : {Case{"answer", 5, {}}, Case{"DOS 2", 2, {}}, Case{"DOS 1", 1, {}},
                        Case{"failed directory", 5, {{sim::DosFault::kDosError, 15, 0x47}}}}) {
    SCOPED_TRACE(c.name);
    Scenario scenario;
    scenario.machine.dos_major = c.dos_major;
    scenario.faults = c.faults;
    scenario.keys = "d\r";
    Outcome native = RunNative(scenario);
    Outcome emulated = RunEmulated(scenario);
    ASSERT_EQ(native.dos_calls.size(), emulated.dos_calls.size());
    for (size_t i = 0; i < native.dos_calls.size(); ++i) {
      const sim::Regs& n = native.dos_calls[i].in;
      const sim::Regs& e = emulated.dos_calls[i].in;
      SCOPED_TRACE("call " + std::to_string(i + 1));
      EXPECT_EQ(n.ax, e.ax);
      EXPECT_EQ(n.bx, e.bx);
      EXPECT_EQ(n.cx, e.cx);
      // DS:DX of 09h is the string's address, of 25h the handler's, of a path function the
      // path's, which each build keeps in its own place; the paths themselves are the same.
      const sim::DosCallRecord& call = native.dos_calls[i];
      EXPECT_EQ(call.path, emulated.dos_calls[i].path);
      if (call.function != 0x09 && call.function != 0x25 && !call.takes_path) {
        EXPECT_EQ(n.ds, e.ds);
        EXPECT_EQ(n.dx, e.dx);
      }
    }
    EXPECT_EQ(native.Screen(), emulated.Screen());
  }
}

// The native build hands DOS its buffers in a scratch area of the simulated memory, clear of
// the program segment prefix and of the 528 bytes at 100h that the resident loader takes.
TEST(PlatformSeam, NativeBuffersLieClearOfThePrefixAndTheLoader) {
  struct Case {
    uint8_t dos_major;
    uint8_t function;
  };
  for (const Case& c : {Case{5, 0x47}, Case{1, 0x09}}) {
    Scenario scenario;
    scenario.machine.dos_major = c.dos_major;
    scenario.keys = "d\r";
    Outcome outcome = RunNative(scenario);
    bool seen = false;
    for (const sim::DosCallRecord& call : outcome.dos_calls) {
      if (call.function != c.function) continue;
      seen = true;
      uint16_t offset = c.function == 0x47 ? call.in.si : call.in.dx;
      EXPECT_GE(offset, 0x0310) << "function " << sim::Hex(c.function);
      EXPECT_LE(offset + 64u, kDosMemoryEndBytes);
    }
    EXPECT_TRUE(seen) << "function " << sim::Hex(c.function);
  }
}

}  // namespace
}  // namespace tovim_test
