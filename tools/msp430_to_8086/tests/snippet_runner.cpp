/*
 * Turns MSP430 assembly into 8086 machine code and runs its functions in the Unicorn emulator. The
 * Snippet constructor translates the source in-process, assembles and links it with a small
 * harness, and loads the flat binary into memory_, a 64 KB image, with symbol addresses taken from
 * nm. Tests then set variables by symbol, use Call, and read results back. Each Call copies
 * memory_ into a fresh emulator and back again, so variables keep their values from one call to
 * the next. Failures surface as std::runtime_error.
 */
#include "tools/msp430_to_8086/tests/snippet_runner.h"

#include <unicorn/unicorn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"
#include "tools/msp430_to_8086/emitter.h"
#include "tools/msp430_to_8086/parser.h"

namespace msp430_to_8086::testing {
namespace {

namespace fs = std::filesystem;

// Has to equal the start address in kLinkerScript, because symbol addresses from the linked file
// index memory_ directly.
constexpr uint16_t kLoad = 0x100;
constexpr uint16_t kStackTop = 0xFFF0;

// Calls the function whose address is in harness_entry and stops on the `hlt` after it;
// defines the memory words of r11 and r15.
constexpr const char* kHarness = R"(	.code16
	.arch i8086
	.section .start, "ax"
	call *harness_entry
harness_return:
	hlt
	.data
	.p2align 1
	.globl __r11, __r15
harness_entry:	.word 0
__r11:	.word 0
__r15:	.word 0
)";

// .start comes first so that the harness's call sits at 0x100, where emulation begins. .bss takes
// no room in the flat binary; its zeros come from the zero-filled memory_.
constexpr const char* kLinkerScript = R"(SECTIONS {
  . = 0x100;
  .text : { *(.start) *(.text*) }
  .data : { *(.data*) *(.rodata*) }
  .bss : { *(.bss*) *(COMMON) }
  /DISCARD/ : { *(.note*) *(.comment) }
}
)";

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Runs a tool of the build with `args` (its path first), its output and errors into `log`.
tovim_test::ChildEnd RunToolInto(const std::vector<std::string>& args, const fs::path& log) {
  tovim_test::ChildRun child;
  child.args = args;
  child.env = tovim_test::OwnEnvironment();
  child.log_path = log;
  return tovim_test::RunChild(child);
}

// Runs a tool that must succeed; one that fails stops the snippet with what it printed.
void RunTool(const std::vector<std::string>& args, const fs::path& log) {
  const tovim_test::ChildEnd end = RunToolInto(args, log);
  if (end.ended && end.status == 0) return;
  std::string command;
  for (const std::string& arg : args) command += (command.empty() ? "" : " ") + arg;
  throw std::runtime_error(command + ":\n" + end.problem + tovim_test::HostFileText(log));
}

void Check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(error));
}

// Where each MSP430 register lives in the emulated CPU, for those kept in a register.
const std::map<int, int>& CpuRegisters() {
  // Call passes a register missing here through a memory word named __r plus its number, so an
  // input for r8 throws unless the snippet defines __r8.
  static const std::map<int, int> map = {{12, UC_X86_REG_AX},
                                         {13, UC_X86_REG_DX},
                                         {14, UC_X86_REG_CX},
                                         {10, UC_X86_REG_SI},
                                         {9, UC_X86_REG_DI}};
  return map;
}

// Owns one engine with all 64 KB mapped readable, writable and executable. Reg and SetReg suit
// only 16-bit registers, as Unicorn copies a register's full width through the pointer.
struct Emulator {
  Emulator() {
    Check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc), "uc_open");
    Check(uc_mem_map(uc, 0, 0x10000, UC_PROT_ALL), "uc_mem_map");
  }
  ~Emulator() { uc_close(uc); }
  uint16_t Reg(int id) const {
    uint16_t v = 0;
    uc_reg_read(uc, id, &v);
    return v;
  }
  void SetReg(int id, uint16_t v) { uc_reg_write(uc, id, &v); }
  uc_engine* uc = nullptr;
};

}  // namespace

// The refusal tests count on exactly five lines before the body; adding one here shifts the line
// numbers they expect.
std::string MspFunction(const std::string& name, const std::string& body) {
  return "\t.text\n\t.globl\t" + name + "\n\t.p2align\t1\n\t.type\t" + name + ",@function\n" +
         name + ":\n" + body + "\n.Lfunc_end_" + name + ":\n\t.size\t" + name + ", .Lfunc_end_" +
         name + "-" + name + "\n";
}

Snippet::Snippet(const std::string& source) : memory_(0x10000, 0) {
  std::string translation;
  try {
    translation = Translate(Parse(source));
  } catch (const CannotTranslate& e) {
    throw std::runtime_error("line " + std::to_string(e.line) + ": cannot translate: " + e.pattern +
                             ": " + e.text);
  }
  tovim_test::TempFolder scratch("msp430-snippet");
  if (scratch.path().empty()) throw std::runtime_error("no scratch folder");
  const fs::path d = scratch.path();
  WriteFile(d / "code.S", translation);
  WriteFile(d / "harness.S", kHarness);
  WriteFile(d / "link.ld", kLinkerScript);
  // --32 yields 32-bit ELF objects, which match elf_i386 at the link; the .code16 directive in the
  // source selects 16-bit encoding.
  RunTool({TOOL_AS, "--32", "-o", d / "code.o", d / "code.S"}, d / "log");
  RunTool({TOOL_AS, "--32", "-o", d / "harness.o", d / "harness.S"}, d / "log");
  RunTool({TOOL_LD, "-m", "elf_i386", "-T", d / "link.ld", "-o", d / "out.elf", d / "harness.o",
           d / "code.o"},
          d / "log");
  // Drops the ELF headers, so byte 0 of out.bin is the byte linked at 0x100.
  RunTool({TOOL_OBJCOPY, "-O", "binary", d / "out.elf", d / "out.bin"}, d / "log");
  // Whatever nm says: a symbol it does not list is named when a test asks for it.
  RunToolInto({TOOL_NM, "-P", d / "out.elf"}, d / "symbols");
  std::istringstream symbols(tovim_test::HostFileText(d / "symbols"));
  std::string name, type, value;
  std::string line;
  while (std::getline(symbols, line)) {
    std::istringstream fields(line);
    // nm -P prints name, type and hexadecimal value, so `f T 00000104` stores 0x104 under f. A
    // line without a value, as for an undefined symbol, is skipped.
    if (fields >> name >> type >> value)
      symbols_[name] = static_cast<uint16_t>(std::stoul(value, nullptr, 16));
  }
  const std::string bin = tovim_test::HostFileText(d / "out.bin");
  const std::vector<uint8_t> image(bin.begin(), bin.end());
  // The largest accepted image ends at 0x100 + 0x8000 = 0x8100, inside memory_ and well below the
  // stack, which grows down from 0xFFF0.
  if (image.size() > 0x8000) throw std::runtime_error("image too large");
  std::copy(image.begin(), image.end(), memory_.begin() + kLoad);
}

uint16_t Snippet::Address(const std::string& symbol) const {
  const auto it = symbols_.find(symbol);
  if (it == symbols_.end()) throw std::runtime_error("no symbol " + symbol);
  return it->second;
}

uint16_t Snippet::Word(const std::string& symbol, int offset) const {
  const uint16_t a = Address(symbol) + offset;
  return static_cast<uint16_t>(memory_[a] | memory_[a + 1] << 8);
}

uint8_t Snippet::Byte(const std::string& symbol, int offset) const {
  return memory_[static_cast<uint16_t>(Address(symbol) + offset)];
}

void Snippet::SetWord(const std::string& symbol, uint16_t value) {
  const uint16_t a = Address(symbol);
  memory_[a] = value & 0xFF;
  memory_[static_cast<uint16_t>(a + 1)] = value >> 8;
}

void Snippet::SetByte(const std::string& symbol, int offset, uint8_t value) {
  memory_[static_cast<uint16_t>(Address(symbol) + offset)] = value;
}

MspRegisters Snippet::Call(const MspRegisters& in, const std::map<std::string, uint16_t>& words,
                           const std::string& function) {
  // The harness calls through this word, so one linked image serves every function in it.
  SetWord("harness_entry", Address(function));
  for (const auto& [symbol, value] : words) {
    SetWord(symbol, value);
  }
  for (const auto& [reg, value] : in) {
    // Has to happen before memory_ is copied into the emulator. Registers held in the CPU are set
    // later, after the fill pattern that would overwrite them.
    if (!CpuRegisters().count(reg)) SetWord("__r" + std::to_string(reg), value);
  }
  Emulator cpu;
  Check(uc_mem_write(cpu.uc, 0, memory_.data(), memory_.size()), "uc_mem_write");
  // With zero segments a 16-bit offset is also the linear address, matching how memory_ is
  // indexed.
  for (int seg : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS}) cpu.SetReg(seg, 0);
  // Registers nobody set hold a pattern, so that code relying on a zero shows.
  for (int id :
       {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_SI, UC_X86_REG_DI}) {
    cpu.SetReg(id, 0x5A5A);
  }
  for (const auto& [reg, value] : in) {
    const auto it = CpuRegisters().find(reg);
    if (it != CpuRegisters().end()) cpu.SetReg(it->second, value);
  }
  const uint16_t bp = 0xBEEF;
  cpu.SetReg(UC_X86_REG_BP, bp);
  cpu.SetReg(UC_X86_REG_SP, kStackTop);
  const uint16_t return_address = Address("harness_return");
  // Stops on reaching harness_return or after 100000 instructions. Unicorn does not report the
  // instruction limit as an error, so the IP check below is what catches an endless loop.
  Check(uc_emu_start(cpu.uc, kLoad, return_address, 0, 100000), "running the snippet");
  if (cpu.Reg(UC_X86_REG_IP) != return_address) throw std::runtime_error("test did not return");
  // The harness's call pushes its return address at 0xFFEE, and a matching ret brings SP back to
  // 0xFFF0.
  if (cpu.Reg(UC_X86_REG_SP) != kStackTop) throw std::runtime_error("test left SP changed");
  if (cpu.Reg(UC_X86_REG_BP) != bp) throw std::runtime_error("test left BP changed");
  // A call that fails a check above leaves memory_ without the snippet's writes. This copy must
  // precede the reads of __r11 and __r15, which Word takes from memory_.
  Check(uc_mem_read(cpu.uc, 0, memory_.data(), memory_.size()), "uc_mem_read");
  MspRegisters out;
  for (const auto& [reg, id] : CpuRegisters()) out[reg] = cpu.Reg(id);
  out[11] = Word("__r11");
  out[15] = Word("__r15");
  return out;
}

}  // namespace msp430_to_8086::testing
