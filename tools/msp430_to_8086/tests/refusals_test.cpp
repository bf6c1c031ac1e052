// The command line: what it writes for a program it translates, and for each pattern it does
// not translate the one line of stderr that names the input line and the pattern, exit code 1
// and no output file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"
#include "tools/msp430_to_8086/tests/snippet_runner.h"

namespace msp430_to_8086::testing {
namespace {

namespace fs = std::filesystem;

// Starts the built translator as a child process on small MSP430 sources and checks its exit code,
// its error text and whether it wrote an output file. Each test hands a source to the fixture's
// Run, which stores it in a temporary folder, runs the tool and packs the outcome into this
// struct. Most refusals are rows of one table checked by a single loop. Messages are compared
// whole, so a second message or a shifted line number fails the test.
struct Result {
  int exit_code;
  std::string stderr_text;
  bool output_written;
};

class CommandLine : public ::testing::Test {
 protected:
  // May be called several times in one test, since in.s is overwritten. The old out.S is removed
  // first, otherwise output_written could report the file of an earlier run.
  Result Run(const std::string& source) {
    const fs::path in = dir_ / "in.s", out = dir_ / "out.S", err = dir_ / "err";
    fs::remove(out);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes in.s
    // before the child opens it.
    std::ofstream(in, std::ios::binary) << source;
    tovim_test::ChildRun child;
    child.args = {TRANSLATOR, in, out};
    child.env = tovim_test::OwnEnvironment();
    child.log_path = dir_ / "stdout.txt";
    child.err_path = err;
    const tovim_test::ChildEnd end = tovim_test::RunChild(child);
    // A non-fatal check, because the ASSERT macros of googletest return without a value and so do
    // not compile in a function that returns a Result.
    EXPECT_TRUE(end.ended) << end.problem;
    return {end.status, tovim_test::HostFileText(err), fs::exists(out)};
  }

  std::string Input() const { return dir_ / "in.s"; }

  tovim_test::TempFolder dir_{"msp430-cli"};
};

TEST_F(CommandLine, WritesThe8086AssemblyAndExitsZero) {
  const Result r = Run(MspFunction("f", "\tmov\tr12, r13\n\tret"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.stderr_text, "");
  ASSERT_TRUE(r.output_written);
  std::ifstream out(dir_ / "out.S");
  std::string first, second;
  std::getline(out, first);
  std::getline(out, second);
  EXPECT_EQ(first, "\t.code16");
  EXPECT_EQ(second, "\t.arch i8086");
}

// A function body, the line of it (1 = the first) the refusal names, and the pattern.
struct Refusal {
  const char* body;
  int line;
  const char* pattern;
};

// MspFunction puts the body after five lines of directives and the function's label.
constexpr int kBodyStart = 5;

const std::vector<Refusal> kRefusals = {
    {"\tpush.b\tr12\n\tret", 1, "push.b"},
    {"\tmov\tr12, r2\n\tret", 1, "write to the status register"},
    {"\tadd\tr12, r1\n\tret", 1, "variable SP change"},
    {"\tmov\tr12, r1\n\tret", 1, "SP set"},
    {"\tadd\tr1, r12\n\tret", 1, "SP read by add"},
    {"\tmov\t@r1+, r12\n\tret", 1, "@r1+"},
    {"\tmov\tx(r1), r12\n\tret", 1, "symbolic SP offset"},
    {"\tmov\tr1, r12\n\tret", 1, "SP value at the return address"},
    {"\tpush\tr12\n\tpop\t2(r1)\n\tret", 2, "pop into a stack operand"},
    {"\tpush\tr1\n\tpop\tr12\n\tret", 1, "push of SP"},
    {"\tmov\t@r12+, r12\n\tret", 1, "post-increment of a register the destination uses"},
    {"\tadd\t@r13+, 2(r13)\n\tret", 1, "post-increment of a register the destination uses"},
    {"\tpush\tr12\n\tpop\tr1\n\tret", 2, "pop of SP"},
    {"\tmov\tr0, r12\n\tret", 1, "register r0"},
    {"\tmov\t#1, r3\n\tret", 1, "register r3"},
    {"\tmov\t#1, r4\n\tret", 1, "r4 used without being saved"},
    {"\tdadd\tr12, r13\n\tret", 1, "unknown instruction dadd"},
    {"\treti", 1, "unknown instruction reti"},
    {"\tmov\t@r12-, r13\n\tret", 1, "unknown operand @r12-"},
    {"\tmov\tr12\n\tret", 1, "operand count of mov"},
    {"\tjmp.b\t.L1\n.L1:\n\tret", 1, "jmp.b"},
    {"\tjmp\telsewhere", 1, "jump out of the function"},
    {"\tbr\tr12\n.L1:\n\tret", 3, "label reached by no jump"},
    {"\tpush\tr12\n\tret", 2, "return with the stack not balanced"},
    {"\tpush\tr12\n\tbr\t#f", 2, "tail call with the stack not balanced"},
    {"\ttst\tr12\n\tjeq\t.L1\n\tpush\tr12\n.L1:\n\tret", 5, "SP offset differs between paths"},
    {"\tpush\t#1\n\tmov\t0(r1), r13\n\tpop\tr13\n\tbr\tr12", 4,
     "indirect branch in a function with a frame"},
    // Flags read where the kind that set them does not fix their meaning.
    {"\tjeq\t.L1\n.L1:\n\tret", 1, "jump on undefined flags"},
    {"\tcall\t#f\n\tjlo\t.L1\n.L1:\n\tret", 2, "carry jump after undefined"},
    {"\ttst\tr13\n\tjeq\t.L1\n\tbit\t#1, r12\n.L1:\n\tjlo\t.L2\n\tclr\tr12\n.L2:\n\tret", 5,
     "carry jump after conflict"},
    {"\txor\tr13, r12\n\tjl\t.L1\n\tclr\tr12\n.L1:\n\tret", 2, "signed jump after xor"},
    {"\tclrc\n\trrc\tr12\n\tjge\t.L1\n\tclr\tr12\n.L1:\n\tret", 3, "signed jump after rotate"},
    {"\tinv\tr12\n\tjge\t.L1\n\tclr\tr12\n.L1:\n\tret", 1, "V of inv"},
    {"\tand\tr13, r12\n\taddc\t#0, r14\n\tret", 2, "carry of kind logic consumed by addc"},
    {"\txor\tr13, r12\n\trrc\tr14\n\tret", 2, "rrc after carry of kind xor"},
    {"\ttst\tr13\n\tjeq\t.L1\n\tbit\t#1, r12\n.L1:\n\tmov\tr2, r14\n\tret", 5,
     "SR read after conflict"},
    {"\tclrc\n\tmov\tr2, r14\n\tret", 2, "SR read with C of kind carry, Z of kind undefined"},
    {"\tcmp\tr13, r12\n\tbic\tr2, 0(r14)\n\tret", 2, "SR operation into memory through a register"},
    {"\tpush\tr9\n\tbic.b\tr9, r9\n\tpop\tr9\n\tret", 2, "bic.b of a register from itself"},
};

// Each line of a body as the message quotes it: without its indentation.
std::string BodyLine(const std::string& body, int line) {
  // Each read replaces the text of the one before, so after `line` reads the wanted line is left.
  // The body must have that many lines.
  std::istringstream in(body);
  std::string text;
  for (int k = 0; k < line; ++k) std::getline(in, text);
  // Strips only the leading tabs and keeps the one between mnemonic and operands. A blank line
  // would give npos here and make substr throw std::out_of_range.
  return text.substr(text.find_first_not_of('\t'));
}

TEST_F(CommandLine, RefusesEachPatternNamingItsLine) {
  for (const Refusal& r : kRefusals) {
    // Adds the body to each failure below, which would otherwise not show the table row.
    SCOPED_TRACE(r.body);
    const Result result = Run(MspFunction("f", r.body));
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_FALSE(result.output_written);
    EXPECT_EQ(result.stderr_text, Input() + ":" + std::to_string(kBodyStart + r.line) +
                                      ": cannot translate: " + r.pattern + ": " +
                                      BodyLine(r.body, r.line) + "\n");
  }
}

TEST_F(CommandLine, RefusesAJumpTableIntoAnotherFunction) {
  const std::string source = MspFunction("f", "\tbr\t.Ltable(r12)") + MspFunction("g", "\tnop") +
                             "\t.section\t.rodata\n.Ltable:\n\t.short\tg\n";
  const Result r = Run(source);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.stderr_text,
            Input() + ":6: cannot translate: jump table out of the function: br\t.Ltable(r12)\n");
}

TEST_F(CommandLine, RefusesWhatLiesOutsideAFunction) {
  Result r = Run("\t.text\n\t.align\t2\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.stderr_text, Input() + ":2: cannot translate: directive .align: .align\t2\n");
  r = Run("\t.text\n\tmov\tr12, r13\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_FALSE(r.output_written);
  EXPECT_EQ(r.stderr_text,
            Input() + ":2: cannot translate: instruction outside a function: mov\tr12, r13\n");
  r = Run("\t.type\tf,@function\nf:\n\tret\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.stderr_text, Input() + ":3: cannot translate: function without its end label: f\n");
}

}  // namespace
}  // namespace msp430_to_8086::testing
