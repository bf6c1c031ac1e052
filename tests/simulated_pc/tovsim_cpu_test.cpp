// The emulated CPU as an 8086: small 16-bit programs, assembled by GNU as and linked at 100h,
// run on it, each showing one instruction it refuses, one way its FLAGS differ from the 386's,
// or what its cycle count adds up to; and the same through tovsim's --cpu and --figures.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "artefact_paths.h"
#include "sim/pc/cpu.h"
#include "sim/system/load_program.h"
#include "tests/support/host_program.h"
#include "tests/support/temp_folder.h"

namespace {

using tovim_test::Ran;
using tovim_test::RunHostProgram;
using tovim_test::TempFolder;

// The .COM image of `source`, 16-bit code assembled under `.arch arch`, linked at 100h.
std::vector<uint8_t> AssembleCom(const std::string& source, const std::string& arch) {
  TempFolder folder;
  folder.WriteText("snippet.s",
                   ".code16\n.arch " + arch + "\n.globl _start\n_start:\n" + source + "\n");
  Ran as = RunHostProgram(GNU_AS_PATH, {"--32", "-o", folder / "snippet.o", folder / "snippet.s"},
                          folder);
  EXPECT_EQ(as.status, 0) << source << "\n" << as.err;
  Ran ld = RunHostProgram(GNU_LD_PATH,
                          {"-m", "elf_i386", "-nostdlib", "-Ttext=0x100", "--oformat", "binary",
                           "-o", folder / "snippet.com", folder / "snippet.o"},
                          folder);
  EXPECT_EQ(ld.status, 0) << source << "\n" << ld.err;
  return folder.Read("snippet.com");
}

// Ends the program with the exit code in AL.
const std::string kExitWithAl = "\nmov $0x4c, %ah\nint $0x21\n";

// How a program's run on the emulated CPU ended.
struct Ended {
  std::string fault;  // the machine fault's text; empty when the program ended
  int exit_code = -1;
  uint16_t psp = 0;
  uint64_t cycles = 0;
  uint64_t execution_cycles = 0;
};

Ended RunOn(sim::CpuModel model, const std::vector<uint8_t>& image) {
  sim::Machine machine{sim::MachineConfig{}};
  sim::Cpu cpu(machine, model);
  Ended ended;
  ended.psp = sim::LoadComProgram(machine, image, "");
  try {
    sim::RunComProgram(machine, cpu, ended.psp);
  } catch (const sim::ProcessEnded& end) {
    ended.exit_code = end.exit_code;
  } catch (const sim::MachineFault& fault) {
    ended.fault = fault.what();
  }
  ended.cycles = cpu.cycles();
  ended.execution_cycles = cpu.execution_cycles();
  return ended;
}

// "SSSS:OOOO" of `offset` in the program's segment.
std::string At(uint16_t psp, uint16_t offset) {
  char text[16];
  snprintf(text, sizeof text, "%04X:%04X", psp, offset);
  return text;
}

// ---- instructions ---------------------------------------------------------------------------

TEST(Cpu8086, StopsAtEachInstructionTheLaterProcessorsAddedNamingItsAddressAndBytes) {
  struct Case {
    const char* source;
    const char* bytes;
    const char* why;
  };
  const Case cases[] = {
      {"pusha", "60", "186 opcode (PUSHA, POPA, BOUND)"},
      {"popa", "61", "186 opcode (PUSHA, POPA, BOUND)"},
      {"bound %ax, (%bx)", "62 07", "186 opcode (PUSHA, POPA, BOUND)"},
      {"arpl %ax, (%bx)", "63 07", "286 opcode 63h (ARPL)"},
      {"push $0x1234", "68 34 12", "186 opcode (PUSH or IMUL immediate, INS, OUTS)"},
      {"push $1", "6A 01", "186 opcode (PUSH or IMUL immediate, INS, OUTS)"},
      {"imul $3, %bx, %ax", "6B C3 03", "186 opcode (PUSH or IMUL immediate, INS, OUTS)"},
      {"insb", "6C", "186 opcode (PUSH or IMUL immediate, INS, OUTS)"},
      {"outsw", "6F", "186 opcode (PUSH or IMUL immediate, INS, OUTS)"},
      {"shlb $3, %al", "C0 E0 03", "186 shift or rotation by an immediate count (C0h, C1h)"},
      {"shr $2, %ax", "C1 E8 02", "186 shift or rotation by an immediate count (C0h, C1h)"},
      {"enter $4, $0", "C8 04 00 00", "186 ENTER or LEAVE (C8h, C9h)"},
      {"leave", "C9", "186 ENTER or LEAVE (C8h, C9h)"},
      {"movl $1, %eax", "66 B8 01 00 00 00", "operand-size prefix 66h"},
      {"mov (%eax), %ax", "67 8B 00", "address-size prefix 67h"},
      {"mov %fs:(%bx), %ax", "64 8B 07", "FS or GS segment prefix (64h, 65h)"},
      {"mov %gs:(%bx), %ax", "65 8B 07", "FS or GS segment prefix (64h, 65h)"},
      {"mov %fs, %ax", "8C E0", "a segment register past DS (FS, GS)"},
      {"mov %ax, %gs", "8E E8", "a segment register past DS (FS, GS)"},
      {"movzbw %al, %ax", "0F B6 C0", "two-byte opcode 0Fh"},
      {"setc %al", "0F 92 C0", "two-byte opcode 0Fh"},
      {"jc .+0x200", "0F 82 FC 01", "two-byte opcode 0Fh"},
      {"push %fs", "0F A0", "two-byte opcode 0Fh"},
      // The later processors' additions behind the 8086's own prefixes.
      {".byte 0xF3, 0x66, 0xA5", "F3 66 A5", "operand-size prefix 66h"},
      {"movzbw %cs:(%bx), %ax", "2E 0F B6 07", "two-byte opcode 0Fh"},
      {"lock; .byte 0x60", "F0 60", "186 opcode (PUSHA, POPA, BOUND)"},
      // Opcodes no 8086 program should run: undocumented, or with no 8086 meaning.
      {".byte 0xD6", "D6", "undocumented opcode D6h (SALC)"},
      {".byte 0xF1", "F1", "undocumented opcode F1h"},
      {".byte 0x8E, 0xC8", "8E C8", "MOV to CS"},
      {".byte 0x8D, 0xC0", "8D C0", "LEA of a register"},
      {".byte 0xFF, 0xF8", "FF F8", "FFh with reg field 7 (no 8086 instruction)"},
      {".byte 0xFE, 0xD0", "FE D0", "FEh with a reg field past 1"},
      // A PC without a coprocessor.
      {"fninit", "DB E3", "coprocessor instruction (the program must not need a coprocessor)"},
  };
  for (const Case& c : cases) {
    // Two 8086 instructions first, so that the address is the instruction's own.
    Ended ended = RunOn(
        sim::CpuModel::k8086,
        AssembleCom(std::string("nop\nnop\n") + c.source + "\nmov $0, %al" + kExitWithAl, "i686"));
    EXPECT_EQ(ended.fault, "an instruction the 8086 lacks at " + At(ended.psp, 0x102) + ": " +
                               c.bytes + " (" + c.why + ")")
        << c.source;
  }
}

// Each instruction form a compiler or a hand-written routine for the 8086 uses, assembled for
// the 8086 by GNU as, which refuses anything newer: all run on the 8086 as on the 386.
TEST(Cpu8086, RunsTheInstructionsOfThe8086) {
  const std::string source = R"(
    jmp start
    .p2align 1
  word: .word 0x1234, 0x5678
  far: .word routine, 0
  jump: .word back, 0
  table: .byte 10, 20, 30, 40
  handler: iret
  routine: lret
  start:
    mov %cs, far+2
    mov %cs, jump+2
    push %ds
    pop %es
    mov $word, %si
    lodsw
    lock xchg %ax, (%si)
    mov %cs:word+2, %bx
    les far, %di
    lds far, %di
    push %cs
    pop %ds
    lcall *far
    ljmp *jump
    hlt
  back:
    mov $4, %cx
    mov $0x200, %di
    cld
    rep stosw
    mov $0x200, %si
    mov $0x300, %di
    mov $4, %cx
    rep movsb
    mov $0x200, %si
    mov $0x300, %di
    mov $2, %cx
    repe cmpsw
    mov $3, %cl
    shl %cl, %ax
    rcr $1, %bx
    sar %cl, %bx
    mov $7, %ax
    mov $3, %bx
    mul %bx
    div %bl
    imul %bl
    cwd
    idiv %bx
    mov $table, %bx
    mov $2, %al
    xlat
    aam
    aad
    daa
    sahf
    lahf
    pushf
    popf
    not %ax
    neg %ax
    test $0x80, %al
    xor %ax, %ax
    mov $5, %cx
  count:
    inc %ax
    loop count
    cmp $5, %ax
    jne wrong
    jcxz done
  wrong:
    hlt
  done:
    int $3
    mov $42, %al
  )";
  // The breakpoint goes through its vector to the IRET above.
  const std::string vector = "mov $0x2503, %ax\nmov $handler, %dx\nint $0x21\n";
  std::vector<uint8_t> image = AssembleCom(vector + source + kExitWithAl, "i8086");
  for (sim::CpuModel model : {sim::CpuModel::k8086, sim::CpuModel::k386}) {
    Ended ended = RunOn(model, image);
    EXPECT_EQ(ended.fault, "");
    EXPECT_EQ(ended.exit_code, 42);
  }
}

// The 386 core takes a shift's count in CL modulo 32, an 8086 shifts as often as CL says: the
// first count where they differ stops the run.
TEST(Cpu8086, StopsAtAShiftByCLOf32OrMore) {
  const std::string shift = "mov $0x5555, %ax\nshl %cl, %ax\n";
  Ended by_31 =
      RunOn(sim::CpuModel::k8086, AssembleCom("mov $31, %cl\n" + shift + kExitWithAl, "i8086"));
  EXPECT_EQ(by_31.fault, "");
  EXPECT_EQ(by_31.exit_code, 0);
  Ended by_32 =
      RunOn(sim::CpuModel::k8086, AssembleCom("mov $32, %cl\n" + shift + kExitWithAl, "i8086"));
  EXPECT_EQ(by_32.fault, "a shift the 386 core makes otherwise at " + At(by_32.psp, 0x105) +
                             ": D3 E0 (CL = 32, which an 8086 does not take modulo 32)");
}

// An 8086 pushes SP as it is after the push, later processors as it was before.
TEST(Cpu8086, PushOfSpPushesItsValueAfterThePush) {
  for (const char* push : {"push %sp", ".byte 0xFF, 0xF4"}) {
    std::vector<uint8_t> image =
        AssembleCom(std::string("mov %sp, %bx\n") + push + "\npop %ax\nsub %ax, %bx\nmov %bl, %al" +
                        kExitWithAl,
                    "i8086");
    EXPECT_EQ(RunOn(sim::CpuModel::k8086, image).exit_code, 2) << push;
    EXPECT_EQ(RunOn(sim::CpuModel::k386, image).exit_code, 0) << push;
  }
}

// ---- FLAGS ----------------------------------------------------------------------------------

// Bits 12-15 of FLAGS do not exist on an 8086 and read as set, whatever was loaded; on a 386 in
// real mode 12-14 (IOPL and NT) take what POPF loads and 15 reads as clear. Each program ends
// with the high byte of a FLAGS word it pushed as its exit code.
TEST(Cpu8086, FlagsBits12To15ReadAsSetInEveryPushedWord) {
  // The interrupt handler hands back the FLAGS word the INT pushed.
  const std::string handler =
      "mov $0x2560, %ax\nmov $handler, %dx\nint $0x21\njmp start\n"
      "handler: mov %sp, %bp\nmov 4(%bp), %ax\niret\nstart:\n";
  struct Case {
    const char* what;
    std::string source;
    int on_8086;
    int on_386;
  };
  const Case cases[] = {
      {"POPF of 0000h, then PUSHF", "xor %ax, %ax\npush %ax\npopf\npushf\npop %ax\n", 0xF0, 0x00},
      // Every flag set that leaves the run going (the trap flag would single-step it).
      {"POPF of FEFFh, then PUSHF", "mov $0xFEFF, %ax\npush %ax\npopf\npushf\npop %ax\ncld\n", 0xFE,
       0x7E},
      // DOS starts a program with interrupts enabled: IF is bit 9.
      {"PUSHF of the flags at the start", "pushf\npop %ax\n", 0xF2, 0x02},
      {"INT after POPF of 0000h", handler + "xor %ax, %ax\npush %ax\npopf\nint $0x60\n", 0xF0,
       0x00},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> image = AssembleCom(c.source + "mov %ah, %al" + kExitWithAl, "i8086");
    Ended on_8086 = RunOn(sim::CpuModel::k8086, image);
    EXPECT_EQ(on_8086.fault, "") << c.what;
    EXPECT_EQ(on_8086.exit_code, c.on_8086) << c.what;
    Ended on_386 = RunOn(sim::CpuModel::k386, image);
    EXPECT_EQ(on_386.exit_code, c.on_386) << c.what;
  }
}

// ---- 8088 cycles ----------------------------------------------------------------------------

// A program whose cycles are added up by hand from the 8088's published timings: for each
// instruction the longer of its execution time (effective address included, 4 cycles more for
// each word the 8-bit bus moves) and its bus time (4 cycles for each byte of the instruction
// and of its data).
TEST(Cpu8086, CountsThe8088CyclesOfEachInstruction) {
  struct Step {
    const char* source;
    int execution;
    int cycles;
  };
  const Step steps[] = {
      {"mov $2, %cl", 4, 8},           // B1 02: bus 2 bytes, 8
      {"mov $0x0123, %ax", 4, 12},     // B8 23 01: bus 12
      {"shl %cl, %ax", 16, 16},        // D3 E0: 8, 4 for each of the 2 counts; bus 8
      {"mov $0x400, %bx", 4, 12},      // BB 00 04
      {"mov %ax, 6(%bx)", 22, 22},     // 89 47 06: 9, EA 9 (base and disp), word 4; bus 20
      {"mov $0x400, %si", 4, 12},      // BE 00 04
      {"add %es:(%si), %dx", 20, 20},  // 26 03 14: 9, EA 5, override 2, word 4; bus 20
      {"incb (%bx,%si)", 22, 22},      // FE 00: 15, EA 7 (BX+SI), bytes; bus 4 * (2 + 2)
      {"mov $3, %cx", 4, 12},          // B9 03 00
      {"mul %cx", 125, 125},           // F7 E1: 118 to 133, the mean rounded down
      {"push %ax", 15, 15},            // 50: 11, word 4; bus 12
      {"pop %dx", 12, 12},             // 5A: 8, word 4; bus 12
      {"mov $2, %cx", 4, 12},          // B9 02 00
      {"mov $0x500, %di", 4, 12},      // BF 00 05
      // F3 AB, 2 passes of 10 and a word's 4, each against a bus time of 8 for the word; then
      // the set-up of 9 against the instruction's fetch, 8.
      {"rep stosw", 14 + 14 + 9, 14 + 14 + 9},
      {"jmp .+2", 15, 15},           // EB 00
      {"cmp $0, %cx", 4, 12},        // 83 F9 00
      {"jne 1f", 4, 8},              // 75 01: not taken 4; bus 8
      {"nop\n1:", 3, 4},             // 90
      {"jcxz 2f\nnop\n2:", 18, 18},  // E3 01: taken 18, the NOP jumped over
      // B9 03 00, then E2 FE: taken twice at 17, not taken at 5 against a bus time of 8.
      {"mov $3, %cx\n3: loop 3b", 4 + 17 + 17 + 5, 12 + 17 + 17 + 8},
      {"mov $0x4c00, %ax", 4, 12},  // B8 00 4C
      {"int $0x21", 71, 71},        // CD 21: 51, 5 words 20; bus 4 * (2 + 10)
  };
  std::string source;
  int execution = 0, cycles = 0;
  for (const Step& step : steps) {
    source += std::string(step.source) + "\n";
    execution += step.execution;
    cycles += step.cycles;
  }
  Ended ended = RunOn(sim::CpuModel::k8086, AssembleCom(source, "i8086"));
  ASSERT_EQ(ended.fault, "");
  EXPECT_EQ(ended.cycles, uint64_t(cycles));
  EXPECT_EQ(ended.execution_cycles, uint64_t(execution));
  // The 386 counts none.
  EXPECT_EQ(RunOn(sim::CpuModel::k386, AssembleCom(source, "i8086")).cycles, 0u);
}

// ---- tovsim ---------------------------------------------------------------------------------

// Runs tovsim on the program of `source`, written as P.COM in a folder of its own.
Ran RunTovsimOn(const std::string& source, const std::vector<std::string>& options) {
  TempFolder folder;
  folder.Write("P.COM", AssembleCom(source, "i686"));
  std::vector<std::string> args = options;
  args.push_back(folder / "P.COM");
  return RunHostProgram(TOVSIM_PATH, args, folder);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(TovsimCpu, An8086RunEndsAtTheFirstInstructionItLacksAndA386RunGoesOn) {
  const std::string source = "pusha\npopa\nmov $0x4c07, %ax\nint $0x21";
  Ran on_8086 = RunTovsimOn(source, {"--cpu", "8086"});
  EXPECT_EQ(on_8086.status, 4);
  EXPECT_EQ(on_8086.err.rfind("tovsim: machine fault: an instruction the 8086 lacks at ", 0), 0u)
      << on_8086.err;
  EXPECT_TRUE(EndsWith(on_8086.err, ":0100: 60 (186 opcode (PUSHA, POPA, BOUND))\n"))
      << on_8086.err;
  Ran on_386 = RunTovsimOn(source, {"--cpu", "386"});
  EXPECT_EQ(on_386.status, 0) << on_386.err;
  EXPECT_NE(on_386.out.find("\nexit code 7\n"), std::string::npos) << on_386.out;
}

TEST(TovsimCpu, FiguresGiveTheInstructionsAndOnThe8086Its8088Cycles) {
  // MOV AX: 4 against a bus time of 12 for its 3 bytes; INT: 71.
  const std::string source = "mov $0x4c00, %ax\nint $0x21";
  Ran on_8086 = RunTovsimOn(source, {"--cpu", "8086", "--figures"});
  EXPECT_EQ(on_8086.status, 0) << on_8086.err;
  EXPECT_TRUE(EndsWith(on_8086.out,
                       "\nexit code 0\ninstructions 2\n8088 cycles 83 (execution unit alone 75)\n"))
      << on_8086.out;
  Ran on_386 = RunTovsimOn(source, {"--figures"});
  EXPECT_TRUE(EndsWith(on_386.out, "\nexit code 0\ninstructions 2\n")) << on_386.out;
  EXPECT_EQ(RunTovsimOn(source, {"--cpu", "8086"}).out.find("instructions"), std::string::npos);
}

}  // namespace
