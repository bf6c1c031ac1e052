// The DOS functions that small programs use beside the installer's own, one table per group,
// driven through INT 21h by a native first program: the console, the clock, file names into
// FCBs, disks and devices, memory, handles and the files 5Ah, 5Bh and 6Ch make, and what each
// DOS version answers to a function it does not have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/pc/bios.h"
#include "sim/system/machine.h"
#include "tests/simulated_pc/pc_facts.h"
#include "tests/support/temp_folder.h"

namespace {

using tovim_test::TempFolder;
namespace err = pc_facts::error;

// Drives INT 21h from the host and checks what comes back in registers, in the program's memory,
// on the screen and in folders that stand in for drives A: and C:. A test lays its text and
// buffers into the first program's segment with Put, issues the function through Call or a
// hand-filled register set, and looks at the effect with Get, Row or the folder. Tables whose rows
// need their own keys or DOS version call Start for each row, which replaces the machine but
// leaves the folders' files. The other tables run all rows on one machine, so an earlier row can
// affect a later one.
constexpr uint16_t kTextOffset = 0x200;
// Both offsets lie past the 100h bytes of the PSP and inside the 1000h bytes that Start leaves the
// program. Text at 200h has 200h bytes before it would run into the buffer.
constexpr uint16_t kBufferOffset = 0x400;

class DosFunctions : public testing::Test {
 protected:
  void SetUp() override { Start(5, 0); }

  // Builds a fresh machine, so the cursor, clock, vectors, handles and memory blocks of the one
  // before are gone. Its ASSERTs return from Start only: a test that calls it goes on after a
  // failure here.
  void Start(uint8_t major, uint8_t minor, const std::string& keys = "") {
    sim::MachineConfig config;
    // Drives are numbered from zero here, 2 for C: and 0 for A:, while functions such as 36h and
    // 4408h count from one and take 0 as the current drive.
    config.drives = {{2, sim::DriveConfig{c_.path(), ""}}, {0, sim::DriveConfig{a_.path(), ""}}};
    config.dos_major = major;
    config.dos_minor = minor;
    machine_ = std::make_unique<sim::Machine>(config);
    program_ = machine_->dos().CreateProcess("");
    // 4Ah shrinks the program's block to 100h paragraphs, 4 KB. Without it the first program could
    // hold the memory that the tests of 48h and 4Bh ask for. Call reads program_, so the process
    // has to exist first.
    sim::Regs r = Call(0x4A00, 0x100, 0, 0, program_);
    ASSERT_FALSE(r.carry());
    std::vector<sim::KeyPress> presses;
    std::string error;
    ASSERT_TRUE(sim::ParseKeys(keys, &presses, &error)) << error;
    machine_->Type(presses);
  }

  // DS is the program's segment, so an offset in DX is enough to name a buffer. An ES of 0 also
  // means the program's segment, so segment 0 itself can't be passed. SI and DI have no parameter;
  // tests that need them fill a Regs themselves.
  sim::Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0, uint16_t es = 0) {
    sim::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = program_;
    r.es = es ? es : program_;
    machine_->Interrupt(0x21, r);
    return r;
  }
  void Put(uint16_t offset, const std::string& bytes) {
    machine_->memory().WriteBytes(sim::Memory::Linear(program_, offset), bytes.data(),
                                  bytes.size());
  }
  // The offset is cut to 16 bits, so a read past FFFFh wraps to the start of the segment as it
  // would on the processor.
  std::string Get(uint16_t offset, size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
      bytes.push_back(
          char(machine_->memory().Read8(sim::Memory::Linear(program_, uint16_t(offset + i)))));
    return bytes;
  }
  std::string Row(int row) { return machine_->ScreenRows()[size_t(row)]; }

  // Declared before the machine, so they are destroyed after it: the folders outlast the machine
  // that has them as drives.
  TempFolder a_, c_;
  std::unique_ptr<sim::Machine> machine_;
  uint16_t program_ = 0;
};

TEST_F(DosFunctions, CharacterOutputGoesToTheCursorWithTabStopsOfEight) {
  // Traced by column: 'a' at 0, the tab moves to 8, 'b' at 8, 'x' at 9, the next tab moves to 16,
  // 'y' at 16 and 'z' at 17. The stops count from the left edge of the screen, not from the start
  // of each string.
  Call(0x0200, 0, 0, 'a');
  Call(0x0200, 0, 0, '\t');
  Call(0x0200, 0, 0, 'b');
  Put(kTextOffset, "x\ty$not shown");
  Call(0x0900, 0, 0, kTextOffset);
  sim::Regs r = Call(0x0600, 0, 0, 'z');
  EXPECT_EQ(r.al(), 'z');
  EXPECT_EQ(Row(0), "a       bx      yz");
}

// Each input function as DOS has it: with or without echo, waiting or not, checking for a
// break or not, an extended key as 0 and then its scan code.
TEST_F(DosFunctions, CharacterInputEchoesWaitsAndChecksForABreakAsEachFunctionDoes) {
  struct Case {
    uint16_t ax;
    uint16_t dx;
    const char* keys;
    std::vector<uint8_t> al;  // of one call after another
    const char* echo;
    int breaks;
  };
  // F1 takes two calls of 01h, 0 and then 3Bh. Ctrl-C under 08h runs INT 23h and the same call
  // then goes on to wait for 'w'; under 07h it is just the character 3. 06h reads only when DL is
  // FFh, and 0Bh answers FFh when a key is waiting.
  const Case cases[] = {
      {0x0100, 0, "ab", {'a', 'b'}, "ab", 0},   {0x0100, 0, "{f1}", {0, 0x3B}, "", 0},
      {0x0700, 0, "q", {'q'}, "", 0},           {0x0800, 0, "w", {'w'}, "", 0},
      {0x0800, 0, "{ctrl-c}w", {'w'}, "^C", 1}, {0x0700, 0, "{ctrl-c}", {3}, "", 0},
      {0x0600, 0xFF, "k", {'k'}, "", 0},        {0x0B00, 0, "k", {0xFF}, "", 0},
  };
  for (const Case& c : cases) {
    Start(5, 0, c.keys);
    int breaks = 0;
    // Set after Start, since a new machine has its own vectors. The callback holds a reference to
    // this row's counter, and the next Start drops the machine before anything could call it
    // again.
    machine_->SetVector(0x23, machine_->AddCallback("test break", [&](sim::Regs&) { ++breaks; }));
    std::vector<uint8_t> got;
    for (size_t i = 0; i < c.al.size(); ++i) {
      sim::Regs r = Call(c.ax, 0, 0, c.dx);
      got.push_back(r.al());
      if (c.ax == 0x0600) {
        // 06h tells a character from no character by the zero flag, as AL 0 alone could also be
        // the first half of an extended key.
        EXPECT_FALSE(r.zero()) << c.keys;
      }
    }
    EXPECT_EQ(got, c.al) << std::hex << c.ax << " " << c.keys;
    std::string echo = c.echo;
    EXPECT_EQ(Row(0).substr(0, echo.size()), echo) << c.keys;
    EXPECT_EQ(breaks, c.breaks) << c.keys;
  }
  Start(5, 0);
  sim::Regs r = Call(0x0600, 0, 0, 0xFF);
  EXPECT_TRUE(r.zero()) << "no key: 06h does not wait";
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(Call(0x0B00).al(), 0);
}

// 0Ah: the buffer at DS:DX gives its size and the template; the line comes back with its
// count and a CR.
TEST_F(DosFunctions, BufferedInputEditsTheLineWithDosKeys) {
  struct Case {
    const char* keys;
    uint8_t size;
    std::string template_text;
    std::string line;
  };
  // Backspace and Left both delete the last character, so "dix" loses its x twice on the way to
  // "dir". Escape drops the line typed so far. F1 and Right copy one template character, F3 the
  // rest from the same position: a typed x takes the place of 'c', and F3 then adds "opy".
  const Case cases[] = {
      {"dir\r", 10, "", "dir"},
      {"dix\bx{left}r\r", 10, "", "dir"},
      {"abc\edef\r", 10, "", "def"},
      {"{f1}{f1}\r", 10, "copy", "co"},
      {"{right}{f3}\r", 10, "copy", "copy"},
      {"x{f3}\r", 10, "copy", "xopy"},
      {"abcdef\r", 4, "", "abc"},  // a buffer of 4: three characters and the CR
  };
  for (const Case& c : cases) {
    Start(5, 0, c.keys);
    // Layout of the buffer: its size, the count of template characters, then the template itself.
    // DOS reads the count as the template's length and overwrites it with the length of the new
    // line.
    Put(kBufferOffset,
        std::string(1, char(c.size)) + char(c.template_text.size()) + c.template_text);
    Call(0x0A00, 0, 0, kBufferOffset);
    EXPECT_EQ(uint8_t(Get(kBufferOffset + 1, 1)[0]), c.line.size()) << c.keys;
    // The CR is stored behind the line but left out of the count, hence one byte more here than in
    // the check above.
    EXPECT_EQ(Get(kBufferOffset + 2, c.line.size() + 1), c.line + "\r") << c.keys;
  }
  Start(5, 0, "typed\r");
  Put(kBufferOffset, std::string("\x10\x00", 2));
  // 0Ch empties the keyboard buffer before it runs the function in AL. The line is still expected
  // afterwards, so presses given to Type must not count as already waiting in that buffer.
  sim::Regs r = Call(0x0C0A, 0, 0, kBufferOffset);
  EXPECT_EQ(Get(kBufferOffset + 1, 7), "\x05typed\r") << "0Ch then 0Ah";
  EXPECT_EQ(r.ah(), 0x0C);
}

TEST_F(DosFunctions, TheClockTakesValidDatesAndTimesAndGoesOnFromThem) {
  struct Case {
    uint16_t ax, cx, dx;
    uint8_t al;
  };
  // 2Bh takes the year in CX, the month in DH and the day in DL, so 021Dh is 29 February; years
  // run from 1980 to 2099. 2Dh takes hours, minutes, seconds and hundredths in CH, CL, DH and DL:
  // the refused rows have hour 24, minute 60 and hundredth 100.
  const Case cases[] = {
      {0x2B00, 2024, 0x021D, 0x00},  // 29 February of a leap year
      {0x2B00, 2023, 0x021D, 0xFF},   {0x2B00, 1979, 0x0C1F, 0xFF},
      {0x2B00, 2100, 0x0101, 0xFF},   {0x2B00, 2024, 0x0D01, 0xFF},
      {0x2D00, 0x173B, 0x3B63, 0x00},  // 23:59:59.99
      {0x2D00, 0x1800, 0x0000, 0xFF}, {0x2D00, 0x0A3C, 0x0000, 0xFF},
      {0x2D00, 0x0A00, 0x0064, 0xFF},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Call(c.ax, 0, c.cx, c.dx).al(), c.al) << std::hex << c.ax << " " << c.cx;
  ASSERT_EQ(Call(0x2B00, 0, 1994, 0x0714).al(), 0);  // 20 July 1994, a Wednesday
  // Half past twelve is far from midnight, so the date read next can't have moved on to the 21st.
  ASSERT_EQ(Call(0x2D00, 0, 0x0C1E, 0x0000).al(), 0);
  sim::Regs date = Call(0x2A00);
  EXPECT_EQ(date.cx, 1994);
  EXPECT_EQ(date.dx, 0x0714);
  EXPECT_EQ(date.al(), 3) << "a Wednesday";
  sim::Regs time = Call(0x2C00);
  EXPECT_EQ(time.ch(), 12);
  // The clock runs on after it is set, so the minute may already have turned from 30 to 31.
  EXPECT_LE(time.cl(), 31);
}

// 29h into the FCB at ES:DI: AL gives back 0, 1 for wildcards or FFh for a drive the machine
// does not have; SI ends after the name.
TEST_F(DosFunctions, AFileNameIsParsedIntoAnFcb) {
  struct Case {
    const char* text;
    uint8_t flags;
    uint8_t al;
    std::string fcb;  // drive, name, extension
    size_t used;
  };
  // Flag bit 0 skips a leading separator such as the comma; bits 1, 2 and 3 keep the FCB's drive,
  // name or extension when the text has none. With 0Eh and no text all three stay. With 04h, ".x"
  // keeps the name but sets drive 0 and the extension. Long parts are cut to 8 and 3 characters,
  // yet SI passes all 15 of "longername.text". Drive Q: is 11h, and its name is filled in despite
  // the FFh.
  const Case cases[] = {
      {"file.txt", 0, 0, std::string("\0FILE    TXT", 12), 8},
      {"c:readme", 0, 0, std::string("\3README     ", 12), 8},
      {"  *.c", 0, 1, std::string("\0????????C  ", 12), 5},
      {"a?c.*", 0, 1, std::string("\0A?C     ???", 12), 5},
      {"longername.text rest", 0, 0, std::string("\0LONGERNATEX", 12), 15},
      {"q:x", 0, 0xFF, std::string("\x11X          ", 12), 3},
      {",name", 1, 0, std::string("\0NAME       ", 12), 5},
      {"name.", 0, 0, std::string("\0NAME       ", 12), 5},
      {"", 0x0E, 0, std::string("\x7FKEPTNAMEEXT", 12), 0},
      {".x", 0x04, 0, std::string("\0KEPTNAMEX  ", 12), 2},
  };
  for (const Case& c : cases) {
    Put(kTextOffset, std::string(c.text) + '\r');
    // A recognisable old FCB shows which fields were kept and which were overwritten with blanks
    // or zero.
    Put(kBufferOffset, std::string("\x7FKEPTNAMEEXT", 12));
    sim::Regs r;
    r.ax = uint16_t(0x2900 | c.flags);
    r.ds = r.es = program_;
    r.si = kTextOffset;
    r.di = kBufferOffset;
    machine_->Interrupt(0x21, r);
    EXPECT_EQ(r.al(), c.al) << c.text;
    EXPECT_EQ(Get(kBufferOffset, 12), c.fcb) << c.text;
    EXPECT_EQ(r.si, kTextOffset + c.used) << c.text;
  }
}

TEST_F(DosFunctions, DisksAndDevicesAnswerWhatTheyAre) {
  // Eight sectors of 512 bytes make a cluster of 4096 bytes. BX counts the free clusters and DX
  // all of them.
  sim::Regs space = Call(0x3600, 0, 0, 3);
  EXPECT_EQ(space.ax, 8);
  EXPECT_EQ(space.cx, 512);
  EXPECT_EQ(space.bx, space.dx) << "an unlimited disk: every cluster free";
  // Three clusters and 100 bytes: the part of a cluster is not reported.
  machine_->Faults(2).SetFreeBytes(3 * 4096 + 100);
  EXPECT_EQ(Call(0x3600, 0, 0, 0).bx, 3) << "the current drive, C:";
  EXPECT_EQ(Call(0x3600, 0, 0, 5).ax, 0xFFFF) << "no drive E:";

  c_.Write("F.TXT", {'a', 'b'});
  Put(kTextOffset, std::string("C:\\F.TXT\0", 9));
  uint16_t file = Call(0x3D02, 0, 0, kTextOffset).ax;
  struct Case {
    const char* name;
    uint16_t ax, bx, dx;
    bool fails;
    uint16_t result;  // AX on failure, else DX for 00h, AL for 06h and 07h, AX for 08h
  };
  // In the 00h word bit 7 marks a device. For a file the low bits are the drive, 2 for C:, and bit
  // 6 means not yet written to, which gives 42h. The 00h console row has to come before the 01h
  // row, which sets the console's mode. 08h answers 0 for a removable drive and 1 for a fixed one.
  const Case cases[] = {
      {"00h console", 0x4400, 1, 0, false, 0x80D3},
      {"00h null device", 0x4400, 3, 0, false, 0x8084},
      {"00h file", 0x4400, file, 0, false, 0x0042},
      {"00h closed", 0x4400, 9, 0, true, err::kInvalidHandle},
      {"01h console", 0x4401, 1, 0x00A0, false, 0},
      {"01h file", 0x4401, file, 0x0000, true, err::kInvalidFunction},
      {"06h file before its end", 0x4406, file, 0, false, 0xFF},
      {"07h file", 0x4407, file, 0, false, 0xFF},
      {"06h null device", 0x4406, 3, 0, false, 0x00},
      {"08h A:", 0x4408, 1, 0, false, 0},
      {"08h C:", 0x4408, 3, 0, false, 1},
      {"08h current", 0x4408, 0, 0, false, 1},
      {"08h E:", 0x4408, 5, 0, true, err::kInvalidDrive},
      {"09h C:", 0x4409, 3, 0, false, 0},
      {"0Ah", 0x440A, 1, 0, true, err::kInvalidFunction},
  };
  for (const Case& c : cases) {
    sim::Regs r = Call(c.ax, c.bx, 0, c.dx);
    EXPECT_EQ(r.carry(), c.fails) << c.name;
    uint16_t got = c.fails                            ? r.ax
                   : c.ax == 0x4400                   ? r.dx
                   : c.ax == 0x4406 || c.ax == 0x4407 ? r.al()
                   : c.ax == 0x4401                   ? 0
                                                      : r.ax;
    // 09h reports its attributes in DX, but the choice above would have taken AX for it.
    if (c.ax == 0x4409 && !c.fails) got = r.dx;
    EXPECT_EQ(got, c.result) << c.name;
  }
  Put(kBufferOffset, "x");
  Call(0x4000, file, 1, kBufferOffset);
  // The write clears bit 6, so 42h becomes 02h.
  EXPECT_EQ(Call(0x4400, file).dx, 0x0002) << "written since it was opened";
  // Moves to offset 0 from the end. The one-byte write left the position at 1 of 2, where 06h
  // would still say ready.
  Call(0x4202, file);
  EXPECT_EQ(Call(0x4406, file).al(), 0x00) << "at its end";
  Start(3, 0);
  EXPECT_EQ(Call(0x4409, 3).ax, err::kInvalidFunction) << "09h comes with 3.1";
}

TEST_F(DosFunctions, MemoryBlocksAreTakenAndGivenBackByTheStrategyOf58h) {
  uint16_t largest = machine_->dos().LargestFreeBlock();
  // FFFFh paragraphs are more than the machine can have, so the call fails and BX gives the
  // largest free block: the usual way for a program to ask how much there is.
  sim::Regs too_much = Call(0x4800, 0xFFFF);
  EXPECT_TRUE(too_much.carry());
  EXPECT_EQ(too_much.ax, err::kInsufficientMemory);
  EXPECT_EQ(too_much.bx, largest);
  uint16_t first = Call(0x4800, 0x10).ax;
  uint16_t second = Call(0x4800, 0x20).ax;
  // Ten hex paragraphs for the block and one for the memory control block in front of the next.
  EXPECT_EQ(second, first + 0x11) << "first fit: right behind the one before";
  EXPECT_EQ(machine_->dos().BlockParagraphs(first), 0x10);
  // Opens a hole of 10h paragraphs below the second block, which the best fit below should choose
  // over the larger free block above it.
  EXPECT_FALSE(Call(0x4900, 0, 0, 0, first).carry());
  EXPECT_EQ(Call(0x5800).ax, 0);
  ASSERT_FALSE(Call(0x5801, 1).carry());  // best fit: the hole of 10h paragraphs
  EXPECT_EQ(Call(0x4800, 0x08).ax, first);
  ASSERT_FALSE(Call(0x5801, 2).carry());  // last fit: the top of the last free block
  uint16_t last = Call(0x4800, 0x08).ax;
  // 640 KB at 64 paragraphs each is A000h, the segment just past conventional memory.
  EXPECT_EQ(last + 0x08, 640 * 64) << "ends at the top of memory";
  EXPECT_EQ(Call(0x5800).ax, 2);
  EXPECT_EQ(Call(0x5801, 3).ax, err::kInvalidFunction);
  // One paragraph past a block's start has no control block in front of it, so it can't be freed.
  EXPECT_EQ(Call(0x4900, 0, 0, 0, uint16_t(second + 1)).ax, err::kInvalidBlock);
  for (uint16_t block : {first, second, last}) EXPECT_FALSE(Call(0x4900, 0, 0, 0, block).carry());
  EXPECT_EQ(machine_->dos().LargestFreeBlock(), largest) << "merged back into one";
}

// An .EXE of one relocation: its module is AA BB 34 12 CC, the word 1234h at offset 2 relocated.
const std::string kOverlayExe =
    std::string("MZ\x25\x00\x01\x00\x01\x00\x02\x00\x00\x00\xFF\xFF", 14) + std::string(10, '\0') +
    std::string("\x1C\x00\x00\x00", 4) + std::string("\x02\x00\x00\x00", 4) +
    "\xAA\xBB\x34\x12\xCC";

// 4Bh AL=3 puts a file's image where the caller says, makes no process and runs nothing: a
// .COM's bytes as they are, an .EXE's module with its relocations moved by the factor given.
TEST_F(DosFunctions, AnOverlayIsLoadedAtTheGivenSegmentAndRelocatedByTheGivenFactor) {
  c_.Write("OVL.COM", {0x01, 0x02, 0x03, 0x04, 0x05});
  // The header takes two paragraphs, 32 bytes, and the module the last 5 of 37. Only the module
  // should reach memory.
  c_.Write("OVL.EXE", std::vector<uint8_t>(kOverlayExe.begin(), kOverlayExe.end()));
  std::string damaged = kOverlayExe;
  // Byte 4 is the low byte of the header's page count, in pages of 512 bytes.
  damaged[4] = 0x09;  // nine pages, more than the file holds
  c_.Write("BAD.EXE", std::vector<uint8_t>(damaged.begin(), damaged.end()));
  uint16_t segment = Call(0x4800, 0x10).ax;
  // Taken after the overlay's own block is allocated, so that a later difference can only come
  // from the loads.
  std::vector<sim::MemoryBlock> blocks = machine_->dos().MemoryBlocks();
  // The parameter block at ES:BX holds two words, low byte first: the segment to load at and the
  // relocation factor. The factor need not equal the segment, so the tests can pick round numbers.
  auto overlay = [&](const std::string& name, uint16_t factor) {
    Put(kTextOffset, name + std::string(1, '\0'));
    Put(kBufferOffset,
        std::string{char(segment), char(segment >> 8), char(factor), char(factor >> 8)});
    return Call(0x4B03, kBufferOffset, 0, kTextOffset);
  };
  auto loaded = [&](size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
      bytes.push_back(char(machine_->memory().Read8(sim::Memory::Linear(segment, uint16_t(i)))));
    return bytes;
  };
  EXPECT_FALSE(overlay("OVL.COM", 0x0100).carry());
  EXPECT_EQ(loaded(5), std::string("\x01\x02\x03\x04\x05"));
  EXPECT_FALSE(overlay("OVL.EXE", 0x0100).carry());
  EXPECT_EQ(loaded(5), std::string("\xAA\xBB\x34\x13\xCC")) << "1234h + 100h";
  // Expects 3234h, not 3334h: each load starts from the file's own word and not from what the load
  // before left in memory.
  EXPECT_FALSE(overlay("OVL.EXE", 0x2000).carry());
  EXPECT_EQ(loaded(5), std::string("\xAA\xBB\x34\x32\xCC")) << "1234h + 2000h";
  EXPECT_EQ(overlay("NONE.EXE", 0).ax, err::kFileNotFound);
  EXPECT_EQ(overlay("BAD.EXE", 0).ax, err::kInvalidFormat);
  EXPECT_EQ(machine_->dos().MemoryBlocks(), blocks) << "no process was made";
  EXPECT_EQ(Call(0x6200).bx, program_);
}

// AL=1 leaves the caller to jump into the child: a caller on the host has no code to do it.
TEST_F(DosFunctions, ALoadWithoutRunFromTheHostIsAFaultOfTheMachine) {
  c_.Write("CHILD.COM", {0xCD, 0x20});
  Put(kTextOffset, std::string("CHILD.COM\0", 10));
  // 16h bytes: the 14 that describe the child, then room for the SS:SP and CS:IP that AL=1
  // returns.
  Put(kBufferOffset, std::string(0x16, '\0'));
  EXPECT_THROW(Call(0x4B01, kBufferOffset, 0, kTextOffset), sim::MachineFault);
}

TEST_F(DosFunctions, TheCurrentPspIsSetAndReadBack) {
  EXPECT_EQ(Call(0x6200).bx, program_);
  EXPECT_EQ(Call(0x5100).bx, program_);
  // 1234h is no process here: 50h is expected to take the value as it is. The real PSP is put back
  // at the end.
  Call(0x5000, 0x1234);
  EXPECT_EQ(Call(0x6200).bx, 0x1234);
  Call(0x5000, program_);
}

TEST_F(DosFunctions, HandlesAreDuplicatedAndFilesMadeNewUniqueOrAsAskedFor) {
  c_.Write("OLD.TXT", {'o', 'l', 'd'});
  Put(kTextOffset, std::string("C:\\OLD.TXT\0", 11));
  uint16_t file = Call(0x3D02, 0, 0, kTextOffset).ax;
  uint16_t copy = Call(0x4500, file).ax;
  // 45h gives the lowest free handle, the one right after the file's.
  EXPECT_EQ(copy, file + 1);
  EXPECT_FALSE(Call(0x3E00, file).carry());
  Put(kBufferOffset, "new");
  EXPECT_EQ(Call(0x4000, copy, 3, kBufferOffset).ax, 3) << "the copy still writes";
  // 46h makes handle 1 a second name for the copy's open file. The two share one position, so the
  // next write lands behind the first and the file reads "newnew" instead of "new".
  EXPECT_FALSE(Call(0x4600, copy, 1).carry()) << "stdout made the file";
  EXPECT_EQ(Call(0x4000, 1, 3, kBufferOffset).ax, 3);
  EXPECT_EQ(c_.Read("OLD.TXT"), (std::vector<uint8_t>{'n', 'e', 'w', 'n', 'e', 'w'}));
  // Handle 17 is within the process's table of 20 but not open; 20, as a target for 46h, is just
  // outside the table.
  EXPECT_EQ(Call(0x4500, 17).ax, err::kInvalidHandle);
  EXPECT_EQ(Call(0x4600, copy, 20).ax, err::kInvalidHandle);

  // 57h: the date and time a program sets are what it and a search read back.
  EXPECT_FALSE(Call(0x5701, copy, 0x6000, 0x1C34).carry());
  sim::Regs stamp = Call(0x5700, copy);
  EXPECT_EQ(stamp.cx, 0x6000);
  EXPECT_EQ(stamp.dx, 0x1C34);
  EXPECT_EQ(Call(0x5702, copy).ax, err::kInvalidFunction);

  struct Case {
    const char* name;
    uint16_t ax, bx, dx;
    const char* path;
    bool fails;
    uint16_t result;  // AX on failure, else CX (6Ch's action)
  };
  // For 6Ch the low digit of DX says what to do with a file that exists (0 fail, 1 open, 2
  // replace) and the next digit whether to create a missing one. CX answers 1 for opened, 2 for
  // created and 3 for replaced. The rows share the folder: OLD.TXT has to be there from above, and
  // the replace row empties it.
  const Case cases[] = {
      {"5Bh new", 0x5B00, 0, 0, "C:\\B.TXT", false, 0},
      {"5Bh there", 0x5B00, 0, 0, "C:\\OLD.TXT", true, err::kFileExists},
      {"6Ch open", 0x6C00, 0x0000, 0x0001, "C:\\OLD.TXT", false, 1},
      {"6Ch replace", 0x6C00, 0x0002, 0x0002, "C:\\OLD.TXT", false, 3},
      {"6Ch create", 0x6C00, 0x0002, 0x0010, "C:\\C.TXT", false, 2},
      {"6Ch fail if there", 0x6C00, 0x0002, 0x0010, "C:\\OLD.TXT", true, err::kFileExists},
      {"6Ch fail if not", 0x6C00, 0x0002, 0x0001, "C:\\NONE.TXT", true, err::kFileNotFound},
      {"6Ch bad action", 0x6C00, 0x0002, 0x0003, "C:\\OLD.TXT", true, err::kInvalidAccess},
  };
  for (const Case& c : cases) {
    Put(kTextOffset, std::string(c.path) + '\0');
    sim::Regs r;
    r.ax = c.ax;
    r.bx = c.bx;
    // 5Bh takes its path at DS:DX, but 6Ch needs DX for the action and takes the path at DS:SI.
    r.dx = c.ax == 0x6C00 ? c.dx : kTextOffset;
    r.si = kTextOffset;
    r.ds = program_;
    machine_->Interrupt(0x21, r);
    EXPECT_EQ(r.carry(), c.fails) << c.name;
    EXPECT_EQ(c.fails ? r.ax : (c.ax == 0x6C00 ? r.cx : 0), c.result) << c.name;
  }
  EXPECT_TRUE(c_.Has("B.TXT") && c_.Has("C.TXT"));
  EXPECT_TRUE(c_.Read("OLD.TXT").empty()) << "replaced";

  // 5Ah appends the name it makes to the path, so the caller leaves 13 bytes behind it. Filling
  // them with x shows that the zero at offset 11, after 3 characters of path and 8 of name, was
  // written by the call.
  Put(kTextOffset, std::string("C:\\\0", 4) + std::string(13, 'x'));
  sim::Regs unique = Call(0x5A00, 0, 0, kTextOffset);
  ASSERT_FALSE(unique.carry());
  std::string name = Get(kTextOffset, 12);
  EXPECT_EQ(name.substr(0, 3), "C:\\");
  EXPECT_EQ(name[11], '\0');
  EXPECT_TRUE(c_.Has(name.substr(3, 8))) << name;
  // Ends the path after the backslash again. The first file is still in the folder, so its name is
  // taken.
  Put(kTextOffset, std::string("C:\\\0", 4));
  ASSERT_FALSE(Call(0x5A00, 0, 0, kTextOffset).carry());
  EXPECT_NE(Get(kTextOffset, 12), name) << "a second name differs";
}

// Each DOS version answers a function past its highest with AL 0 and nothing else changed.
TEST_F(DosFunctions, AFunctionPastTheVersionsHighestLeavesAlZero) {
  struct Case {
    uint8_t major, minor;
    uint16_t ax;
    bool there;
  };
  const Case cases[] = {
      {2, 11, 0x5700, true}, {2, 11, 0x5800, false}, {2, 11, 0x6200, false},
      {3, 30, 0x6200, true}, {3, 30, 0x6C00, false}, {5, 0, 0x6200, true},
  };
  for (const Case& c : cases) {
    Start(c.major, c.minor);
    // FFFFh in BX serves both ways: it is no open handle, so 57h fails with carry, and it is not
    // the program's PSP, so 62h visibly replaces it. A function the version lacks leaves it alone.
    sim::Regs r = Call(c.ax, 0xFFFF);
    std::string what = std::to_string(c.major) + " " + std::to_string(c.ax >> 8);
    if (c.there) {
      EXPECT_TRUE(r.carry() || r.bx != 0xFFFF) << what;
    } else {
      EXPECT_EQ(r.ax, c.ax & 0xFF00) << what;
      EXPECT_EQ(r.bx, 0xFFFF) << what;
    }
  }
}

}  // namespace
