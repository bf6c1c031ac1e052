// The DOS model's directories, files, handles, searches and drive faults, driven through
// INT 21h by a native first program, each over drives of both kinds: over host folders, with
// the bytes checked there, and in memory, with the bytes checked on the drives.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/dos/dos.h"
#include "sim/dos/drive.h"
#include "sim/system/machine.h"
#include "tests/simulated_pc/pc_facts.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
namespace err = pc_facts::error;

using tovim_test::TempFolder;

// Where the program keeps what it hands DOS, inside its own block.
constexpr uint16_t kPathOffset = 0x200;
// Each path has 80h bytes or more: 127 characters and the closing zero fit at 200h before this one
// begins, and this one may run up to the buffer at 400h.
constexpr uint16_t kSecondPathOffset = 0x280;
// Reads and writes have 200h bytes here before they reach the DTA at 600h. The helpers check no
// lengths, so a test that also searches must keep its texts shorter than that.
constexpr uint16_t kBufferOffset = 0x400;
// A find record takes 2Bh bytes, so a second DTA 80h further on does not touch this one, and both
// end well inside the 1000h bytes the program keeps.
constexpr uint16_t kDtaOffset = 0x600;

// A disk of the test's machine as the test sets it up and looks at it: a host folder, which a
// drive in memory copies when the machine starts; what the test puts on the disk later goes
// into that drive as well.
class Disk {
 public:
  // The number counts from zero, as the machine's drive table does: 2 is C: and 3 is D:.
  Disk(uint8_t number, sim::DriveKind kind) : number_(number), kind_(kind) {}
  // The machine is borrowed, not owned. Start replaces it, so the disk has to be attached again
  // each time; until the first time, what a test writes goes to the host folder alone.
  void Attach(sim::Machine* machine) { machine_ = machine; }
  const std::string& path() const { return folder_.path(); }

  // The folder is written for both kinds of drive, so that a machine started later finds the file
  // too. The name must not be empty, because the last of its parts is split off as the file's own
  // name.
  void WriteText(const std::string& name, const std::string& text) {
    folder_.WriteText(name, text);
    if (sim::Drive* drive = Memory()) {
      sim::PathParts parts = Parts(name);
      // The parts before the last are the folders: "full/f.txt" makes "full" first, while for
      // "a.txt" the list is empty and nothing is made.
      MakeFolders(*drive, sim::PathParts(parts.begin(), parts.end() - 1));
      uint32_t written = 0;
      drive->CreateFile(parts);
      drive->WriteFile(parts, 0, std::vector<uint8_t>(text.begin(), text.end()), &written);
    }
  }
  void MakeFolder(const std::string& name) {
    folder_.MakeFolder(name);
    if (sim::Drive* drive = Memory()) MakeFolders(*drive, Parts(name));
  }
  sim::EntryKind Kind(const std::string& name) const { return OnDrive().Kind(Parts(name)); }
  bool Has(const std::string& name) const { return Kind(name) != sim::EntryKind::kNone; }
  // The result of ReadFile is not passed on, so an empty text does not show that the file exists;
  // Has answers that.
  std::string ReadText(const std::string& name) const {
    std::vector<uint8_t> bytes;
    OnDrive().ReadFile(Parts(name), &bytes);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  // Cuts a name at its slashes, so "full/f.txt" gives "full" and "f.txt". Names are relative to
  // the root and carry no drive letter; a slash in front would give an empty first part.
  static sim::PathParts Parts(const std::string& name) {
    sim::PathParts parts;
    std::stringstream split(name);
    for (std::string part; std::getline(split, part, '/');) parts.push_back(part);
    return parts;
  }
  // Makes the path one level at a time from the root: for "A/B" first A, then A/B. The results are
  // not looked at, so a folder that is there already does not stop the levels below it.
  static void MakeFolders(sim::Drive& drive, const sim::PathParts& parts) {
    for (size_t n = 1; n <= parts.size(); ++n)
      drive.MakeDirectory(sim::PathParts(parts.begin(), parts.begin() + long(n)));
  }
  // Null means that there is nothing to touch besides the host folder, either because the drive
  // works on that folder directly or because no machine is attached yet. The functions that write
  // and OnDrive both branch on it.
  sim::Drive* Memory() const {
    // Not the machine's calls: the disk's faults and free space stay as they were.
    return kind_ == sim::DriveKind::kMemory && machine_ ? &machine_->Faults(number_).disk()
                                                        : nullptr;
  }
  // What the disk holds now: the host folder's drive of its own, or the machine's in memory.
  const sim::Drive& OnDrive() const {
    if (sim::Drive* drive = Memory()) return *drive;
    // A new drive is made for each look, so nothing is carried over from an earlier one. The
    // reference handed out lasts until the next look, which replaces the object.
    host_ = std::make_unique<sim::HostFolderDrive>(folder_.path());
    return *host_;
  }

  TempFolder folder_;
  uint8_t number_;
  sim::DriveKind kind_;
  sim::Machine* machine_ = nullptr;
  // Mutable because the const functions that look at the disk replace it.
  mutable std::unique_ptr<sim::HostFolderDrive> host_;
};

// Google Test takes only letters, digits and underscores in this part of a test's name, so the
// kinds are spelled without spaces.
std::string KindName(const testing::TestParamInfo<sim::DriveKind>& info) {
  return info.param == sim::DriveKind::kMemory ? "InMemory" : "OverHostFolders";
}

// A machine with drives C: and D: of the kind the test is made with and a native first program
// that has shrunk its block, so that a second process fits beside it.
class DosFiles : public testing::TestWithParam<sim::DriveKind> {
 protected:
  // Tests get DOS 5.0 unless they call Start again for another version, a limit on D: or files
  // held open by another program.
  void SetUp() override { Start(5); }

  // Builds a new machine over the same two disks. Open handles, drive faults, the DTA and
  // interrupt vectors belonged to the old one, so a test that needs them sets them up again. A
  // d_free_bytes of -1 sets no limit on D:, and C: has none in either case.
  void Start(uint8_t dos_major, int64_t d_free_bytes = -1,
             const std::vector<sim::HeldFile>& held_files = {}) {
    sim::MachineConfig config;
    config.held_files = held_files;
    config.drives = {{2, sim::DriveConfig{c_.path(), "", false, false, -1, GetParam()}},
                     {3, sim::DriveConfig{d_.path(), "", false, false, d_free_bytes, GetParam()}}};
    config.dos_major = dos_major;
    config.dos_minor = dos_minor_;
    // Drives in memory take their copy of the folders here, so what a test wrote beforehand is on
    // them from the start.
    machine_ = std::make_unique<sim::Machine>(config);
    // Must follow the replacement of the machine at once, since both disks still point at the one
    // just destroyed.
    c_.Attach(machine_.get());
    d_.Attach(machine_.get());
    program_ = machine_->dos().CreateProcess("");
    sim::Regs r;
    r.ax = 0x4A00;
    r.es = program_;
    // 100h paragraphs are 1000h bytes, which covers the PSP and every offset the tests use. A
    // smaller block would leave the paths, the buffer or the DTA in memory that a child process
    // can be given.
    r.bx = 0x100;
    machine_->Interrupt(0x21, r);
    // A failed assertion here leaves Start but not the test that called it.
    ASSERT_FALSE(r.carry());
  }

  sim::Memory& memory() { return machine_->memory(); }
  // The linear address is the segment times 16 plus the offset: with the program at 1000h, offset
  // 200h is 10200h.
  uint32_t At(uint16_t offset) { return sim::Memory::Linear(program_, offset); }
  void Put(uint16_t offset, const std::string& text) {
    // One byte more than the text, so that the zero DOS ends a path at is written as well.
    memory().WriteBytes(At(offset), text.c_str(), text.size() + 1);
  }

  // An INT 21h call with a path at DS:DX (and a second one at ES:DI) and the buffer at
  // PSP:0400h in DS:DX for calls on a handle.
  sim::Regs Call(uint16_t ax, const std::string& path = "", uint16_t cx = 0, uint16_t bx = 0,
                 const std::string& second = "") {
    // Both paths are written on each call, empty ones too, so that no path of an earlier call is
    // left for this one to pick up.
    Put(kPathOffset, path);
    Put(kSecondPathOffset, second);
    sim::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    // ES gets the program's segment as well because a rename (56h) takes its new name at ES:DI.
    r.ds = r.es = program_;
    // DX is 200h on each call made here, which makes DL 0. A function that reads a number from DL
    // or DX therefore needs registers of its own, as CurrentDirectory and UseDta have.
    r.dx = kPathOffset;
    r.di = kSecondPathOffset;
    machine_->Interrupt(0x21, r);
    return r;
  }
  // CX and DX mean what the function makes of them: a count and a buffer for 3Fh and 40h, the high
  // and low halves of an offset for 42h, a time and a date for 5701h.
  sim::Regs OnHandle(uint16_t ax, uint16_t handle, uint16_t cx = 0, uint16_t dx = kBufferOffset) {
    sim::Regs r;
    r.ax = ax;
    r.bx = handle;
    r.cx = cx;
    r.dx = dx;
    r.ds = program_;
    machine_->Interrupt(0x21, r);
    return r;
  }
  // Opens or creates, expecting a handle.
  uint16_t Handle(uint16_t ax, const std::string& path, uint16_t cx = 0) {
    sim::Regs r = Call(ax, path, cx);
    // The test goes on after a failure here, and the value returned is then DOS's error code
    // rather than a handle.
    EXPECT_FALSE(r.carry()) << path << " AX=" << r.ax;
    return r.ax;
  }
  // An empty text makes CX 0, which DOS does not treat as a write of nothing: it sets the file's
  // end at the pointer.
  sim::Regs Write(uint16_t handle, const std::string& text) {
    memory().WriteBytes(At(kBufferOffset), text.data(), text.size());
    return OnHandle(0x4000, handle, uint16_t(text.size()));
  }
  std::string Read(uint16_t handle, uint16_t count) {
    sim::Regs r = OnHandle(0x3F00, handle, count);
    EXPECT_FALSE(r.carry()) << "AX=" << r.ax;
    std::string text;
    // AX, not the count asked for, says how many bytes came, so a read near the end gives a
    // shorter text and one at the end an empty one.
    for (uint16_t i = 0; i < r.ax; ++i) text.push_back(char(memory().Read8(At(kBufferOffset) + i)));
    return text;
  }
  // Moves the pointer from the start (0), from where it is (1) or from the end (2), and gives the
  // new position. Seek(file, 1, 0) thus asks for the position without changing it.
  uint32_t Seek(uint16_t handle, uint8_t how, int32_t offset) {
    sim::Regs r;
    r.ax = uint16_t(0x4200 | how);
    r.bx = handle;
    // The signed offset goes over in two halves, so -2 is sent as CX FFFFh and DX FFFEh. The
    // position comes back the same way, with its high half in DX.
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(offset);
    machine_->Interrupt(0x21, r);
    EXPECT_FALSE(r.carry());
    return uint32_t(r.dx) << 16 | r.ax;
  }
  uint16_t Attributes(const std::string& path) {
    sim::Regs r = Call(0x4300, path);
    EXPECT_FALSE(r.carry()) << path << " AX=" << r.ax;
    return r.cx;
  }
  // Drives are counted here as 47h counts them, from 1 with 0 for the current one: C: is 3,
  // although Disk and the machine call it 2. The text comes back without a drive or a leading
  // backslash, so the root is "".
  std::string CurrentDirectory(uint8_t drive) {
    sim::Regs r;
    r.ax = 0x4700;
    r.set_dl(drive);
    r.ds = program_;
    r.si = kBufferOffset;
    machine_->Interrupt(0x21, r);
    return std::string(reinterpret_cast<const char*>(memory().data() + At(kBufferOffset)));
  }

  // The disks stand before the machine because members are destroyed in reverse order: the machine
  // goes first, while the folders under its drives are still there.
  Disk c_{2, GetParam()}, d_{3, GetParam()};
  std::unique_ptr<sim::Machine> machine_;
  // The segment of the first program's PSP, which is also what DOS names the process by.
  uint16_t program_ = 0;
  uint8_t dos_minor_ = 0;  // of the DOS that Start makes
};

// The fixture of the error table: C:\DIR (empty), C:\FULL\F.TXT, C:\A.TXT, C:\RO.TXT
// read-only.
TEST_P(DosFiles, EachFunctionFailsWithTheCodeDosGives) {
  // The names are put down in mixed case and asked for in capitals, so the table also relies on
  // DOS paths not telling the two apart.
  c_.MakeFolder("Dir");
  c_.WriteText("full/f.txt", "f");
  c_.WriteText("a.txt", "a");
  c_.WriteText("RO.TXT", "r");
  ASSERT_FALSE(Call(0x4301, "C:\\RO.TXT", pc_facts::attribute::kReadOnly).carry());
  struct Case {
    uint16_t ax;
    const char* path;
    uint16_t cx;
    uint16_t code;
    const char* second = "";
  };
  // All the calls share one fixture, and none may succeed, or the ones after it would meet another
  // disk. In the calls on files a missing last name gives "file not found" and a missing directory
  // on the way "path not found"; removing or changing to a directory gives "path not found" for
  // both.
  const Case cases[] = {
      {0x3900, "C:\\DIR", 0, err::kAccessDenied},
      {0x3900, "C:\\A.TXT", 0, err::kAccessDenied},
      {0x3900, "C:\\NODIR\\X", 0, err::kPathNotFound},
      {0x3900, "Q:\\X", 0, err::kPathNotFound},
      {0x3900, "C:\\D*\\X", 0, err::kPathNotFound},
      {0x3900, "", 0, err::kPathNotFound},
      {0x3A00, "C:\\FULL", 0, err::kAccessDenied},
      {0x3A00, "C:\\NONE", 0, err::kPathNotFound},
      {0x3A00, "C:\\A.TXT", 0, err::kPathNotFound},
      {0x3B00, "C:\\NONE", 0, err::kPathNotFound},
      {0x3B00, "C:\\A.TXT", 0, err::kPathNotFound},
      {0x3B00, "C:\\DI?", 0, err::kPathNotFound},
      {0x3C00, "C:\\RO.TXT", 0, err::kAccessDenied},
      {0x3C00, "C:\\DIR", 0, err::kAccessDenied},
      {0x3C00, "C:\\NODIR\\X.TXT", 0, err::kPathNotFound},
      {0x3D00, "C:\\NONE.TXT", 0, err::kFileNotFound},
      {0x3D00, "C:\\NODIR\\A.TXT", 0, err::kPathNotFound},
      {0x3D00, "C:\\DIR", 0, err::kAccessDenied},
      {0x3D01, "C:\\RO.TXT", 0, err::kAccessDenied},
      {0x3D02, "C:\\RO.TXT", 0, err::kAccessDenied},
      {0x3D03, "C:\\A.TXT", 0, err::kInvalidAccess},
      {0x4100, "C:\\RO.TXT", 0, err::kAccessDenied},
      {0x4100, "C:\\NONE.TXT", 0, err::kFileNotFound},
      {0x4100, "C:\\DIR", 0, err::kAccessDenied},
      {0x4300, "C:\\NONE.TXT", 0, err::kFileNotFound},
      {0x4302, "C:\\A.TXT", 0, err::kInvalidFunction},
      {0x4301, "C:\\A.TXT", pc_facts::attribute::kDirectory, err::kAccessDenied},
      {0x4E00, "C:\\NODIR\\*.*", 0, err::kPathNotFound},
      {0x4E00, "C:\\D*\\*.*", 0, err::kPathNotFound},
      {0x4E00, "C:\\*.XYZ", 0, err::kNoMoreFiles},
      {0x5600, "C:\\NONE.TXT", 0, err::kFileNotFound, "C:\\B.TXT"},
      {0x5600, "C:\\A.TXT", 0, err::kNotSameDevice, "D:\\A.TXT"},
      {0x5600, "C:\\A.TXT", 0, err::kAccessDenied, "C:\\RO.TXT"},
      {0x5600, "C:\\A.TXT", 0, err::kPathNotFound, "C:\\NODIR\\A.TXT"},
      {0x5600, "C:\\DIR", 0, err::kAccessDenied, "C:\\FULL\\DIR"},
  };
  for (const Case& c : cases) {
    sim::Regs r = Call(c.ax, c.path, c.cx, 0, c.second);
    EXPECT_TRUE(r.carry()) << std::hex << c.ax << " " << c.path;
    EXPECT_EQ(r.ax, c.code) << std::hex << c.ax << " " << c.path;
    // 59h reports on the last call that failed, so it has to come directly after the one it is
    // asked about.
    EXPECT_EQ(Call(0x5900).ax, c.code) << std::hex << c.ax << " " << c.path << ": extended";
  }
  // A refused call must also leave the disk alone: everything is still there, and neither target
  // of a rename has appeared.
  EXPECT_TRUE(c_.Has("Dir") && c_.Has("full/f.txt") && c_.Has("RO.TXT") && c_.Has("a.txt"));
  EXPECT_FALSE(c_.Has("B.TXT") || c_.Has("FULL/DIR"));
}

TEST_P(DosFiles, HandleCallsRefuseABadHandleOrHowToSeek) {
  c_.WriteText("A.TXT", "a");
  uint16_t read_only = Handle(0x3D00, "C:\\A.TXT");
  uint16_t write_only = Handle(0x3D01, "C:\\A.TXT");
  struct Case {
    uint16_t ax;
    uint16_t handle;
    uint16_t code;
  };
  // Handle 19 is the last of a process's twenty and is not open here, 20 is the first number past
  // them and 300 lies far outside. The last three cases use open handles, so that the method of
  // seeking or the access mode is what gets refused.
  const Case cases[] = {
      {0x3E00, 19, err::kInvalidHandle},          {0x3F00, 19, err::kInvalidHandle},
      {0x4000, 20, err::kInvalidHandle},          {0x4200, 300, err::kInvalidHandle},
      {0x4203, read_only, err::kInvalidFunction}, {0x4000, read_only, err::kAccessDenied},
      {0x3F00, write_only, err::kAccessDenied},
  };
  for (const Case& c : cases) {
    sim::Regs r = OnHandle(c.ax, c.handle, 1);
    EXPECT_TRUE(r.carry()) << std::hex << c.ax << " handle " << c.handle;
    EXPECT_EQ(r.ax, c.code) << std::hex << c.ax << " handle " << c.handle;
  }
  // The first close must succeed for the second to show that a freed number is refused.
  ASSERT_FALSE(OnHandle(0x3E00, read_only).carry());
  EXPECT_EQ(OnHandle(0x3E00, read_only).ax, err::kInvalidHandle) << "closed twice";
  EXPECT_EQ(c_.ReadText("A.TXT"), "a");
}

TEST_P(DosFiles, DirectoriesAreMadeChangedToAndRemovedOnTheDrivePathsName) {
  ASSERT_FALSE(Call(0x3900, "C:\\DOOR").carry());
  ASSERT_FALSE(Call(0x3900, "door/sub").carry()) << "relative, with a slash";
  EXPECT_EQ(c_.Kind("DOOR/SUB"), sim::EntryKind::kDirectory);
  // The ".." is worked out before the directory is set, so 47h then gives "DOOR" and not the path
  // as it was typed.
  ASSERT_FALSE(Call(0x3B00, "C:\\DOOR\\SUB\\..").carry());
  EXPECT_EQ(CurrentDirectory(3), "DOOR");
  ASSERT_FALSE(Call(0x3900, ".\\NEW").carry());
  EXPECT_EQ(c_.Kind("DOOR/NEW"), sim::EntryKind::kDirectory);

  // Another drive's current directory changes alone; the current drive stays C:.
  d_.MakeFolder("DATA");
  // A drive letter without a backslash is relative to that drive's own current directory, here
  // still the root of D:.
  ASSERT_FALSE(Call(0x3B00, "D:DATA").carry());
  // 19h counts from zero, so 2 is C:, while the 4 given to CurrentDirectory below is D:.
  EXPECT_EQ(Call(0x1900).al(), 2);
  EXPECT_EQ(CurrentDirectory(4), "DATA");
  EXPECT_EQ(CurrentDirectory(0), "DOOR");

  // DOOR is the current directory and holds SUB and NEW as well; being current is reported before
  // not being empty. Once SUB is current, the same call on DOOR gives the other code.
  EXPECT_EQ(Call(0x3A00, "C:\\DOOR").ax, err::kCurrentDirectory);
  ASSERT_FALSE(Call(0x3B00, "SUB").carry());
  EXPECT_EQ(Call(0x3A00, "C:\\DOOR").ax, err::kAccessDenied) << "not empty";
  EXPECT_EQ(Call(0x3A00, "C:\\DOOR\\SUB").ax, err::kCurrentDirectory);
  // SUB cannot go while it is current, so the program steps out to the root, from which the
  // relative "DOOR\\SUB" below then counts.
  ASSERT_FALSE(Call(0x3B00, "\\").carry());
  EXPECT_EQ(CurrentDirectory(0), "");
  ASSERT_FALSE(Call(0x3A00, "DOOR\\SUB").carry());
  EXPECT_FALSE(c_.Has("DOOR/SUB"));
}

TEST_P(DosFiles, FilesAreWrittenReadAndSoughtThroughHandles) {
  uint16_t file = Handle(0x3C00, "C:\\new.txt");
  // Handles 0 to 4 are the standard ones, and a new file takes the lowest free number.
  EXPECT_EQ(file, 5) << "the first handle after the standard ones";
  EXPECT_EQ(Write(file, "Hello, world").ax, 12);
  // Offset 7 is the "w" of "world". Writing "DOS" over "wor" leaves "Hello, DOSld", still 12 bytes
  // long.
  EXPECT_EQ(Seek(file, 0, 7), 7u);
  EXPECT_EQ(Write(file, "DOS").ax, 3);
  EXPECT_EQ(Seek(file, 2, 0), 12u);
  EXPECT_EQ(Write(file, "").ax, 0) << "nothing written at the end leaves the file";
  ASSERT_FALSE(OnHandle(0x3E00, file).carry());
  EXPECT_EQ(c_.ReadText("NEW.TXT"), "Hello, DOSld") << "a new name is made in upper case";

  uint16_t again = Handle(0x3D02, "C:\\NEW.TXT");
  EXPECT_EQ(again, 5) << "the closed handle is free again";
  EXPECT_EQ(Read(again, 5), "Hello");
  // The read left the pointer at 5, and two bytes on from there is 7, where "DOSld" begins.
  EXPECT_EQ(Seek(again, 1, 2), 7u);
  EXPECT_EQ(Read(again, 100), "DOSld") << "no more than the file holds";
  EXPECT_EQ(Read(again, 100), "") << "at the end";
  // Two back from the end of 12 bytes is 10. "LD!" replaces "ld" and adds one byte, so the file
  // grows to 13.
  EXPECT_EQ(Seek(again, 2, -2), 10u);
  EXPECT_EQ(Write(again, "LD!").ax, 3);
  EXPECT_EQ(c_.ReadText("NEW.TXT"), "Hello, DOSLD!");

  // Creating a file that exists empties it, even with the program's own earlier handle still open
  // on it.
  uint16_t truncated = Handle(0x3C00, "C:\\NEW.TXT");
  EXPECT_EQ(truncated, 6) << "the other handle is still open";
  EXPECT_EQ(c_.ReadText("NEW.TXT"), "");

  // An open file can be neither renamed nor deleted.
  ASSERT_FALSE(OnHandle(0x3E00, again).carry());
  ASSERT_FALSE(OnHandle(0x3E00, truncated).carry());
  ASSERT_FALSE(Call(0x5600, "C:\\NEW.TXT", 0, 0, "C:\\MOVED.TXT").carry());
  EXPECT_TRUE(c_.Has("MOVED.TXT"));
  EXPECT_FALSE(c_.Has("NEW.TXT"));
  ASSERT_FALSE(Call(0x4100, "moved.txt").carry());
  EXPECT_FALSE(c_.Has("MOVED.TXT"));
}

// DOS takes a write of no bytes for "the file ends here": it is cut at the file pointer, or
// grows with zero bytes up to it. D: has room for 2 more bytes.
TEST_P(DosFiles, AWriteOfNoBytesMakesTheFileEndAtItsPointer) {
  struct Case {
    const char* drive;
    uint32_t position;
    std::string after;
  };
  // The file holds 6 bytes, so positions 0 and 3 cut it, 6 leaves it and 8 adds two zero bytes.
  // The length is given with the text because a plain literal would end at the first zero.
  const Case cases[] = {
      {"C", 0, ""},
      {"C", 3, "abc"},
      {"C", 6, "abcdef"},
      {"C", 8, std::string("abcdef\0\0", 8)},
      {"D", 8, std::string("abcdef\0\0", 8)},
      {"D", 9, "abcdef"},  // three more bytes than the disk can take: it stays as it was
  };
  for (const Case& c : cases) {
    Start(5, 2);
    Disk& folder = std::string(c.drive) == "C" ? c_ : d_;
    // Written after the start and past DOS, so the six bytes do not count against the 2 free on
    // D:. Growing to 8 uses both, and growing to 9 would need three.
    folder.WriteText("F.TXT", "abcdef");
    uint16_t file = Handle(0x3D02, std::string(c.drive) + ":\\F.TXT");
    EXPECT_EQ(Seek(file, 0, int32_t(c.position)), c.position);
    sim::Regs r = Write(file, "");
    // The call reports success with AX 0 whether or not the file could grow, so its contents are
    // what tells the cases apart.
    EXPECT_FALSE(r.carry()) << c.drive << c.position;
    EXPECT_EQ(r.ax, 0) << c.drive << c.position;
    EXPECT_EQ(folder.ReadText("F.TXT"), c.after) << c.drive << c.position;
    EXPECT_EQ(Seek(file, 1, 0), c.position) << c.drive << c.position << ": the pointer stays";
    ASSERT_FALSE(OnHandle(0x3E00, file).carry());
  }
  // The loop closed its last handle, so this open gets number 5, the one written to next.
  Handle(0x3D00, "C:\\F.TXT");
  EXPECT_EQ(Write(5, "").ax, err::kAccessDenied) << "not on a file opened for reading";
}

TEST_P(DosFiles, AttributesAreKeptByTheModelAndActOnTheCalls) {
  c_.WriteText("HOST.TXT", "h");
  c_.MakeFolder("DIR");
  EXPECT_EQ(Attributes("C:\\HOST.TXT"), pc_facts::attribute::kArchive) << "a file nobody marked";
  EXPECT_EQ(Attributes("C:\\DIR"), pc_facts::attribute::kDirectory);
  // The inner call creates the file and the outer one closes the handle it gave. Creation adds the
  // archive bit to the attributes asked for.
  OnHandle(0x3E00, Handle(0x3C00, "C:\\HIDDEN.TXT", pc_facts::attribute::kHidden));
  EXPECT_EQ(Attributes("C:\\hidden.txt"),
            pc_facts::attribute::kHidden | pc_facts::attribute::kArchive);
  // Setting attributes replaces them all: hidden and archive are both gone afterwards, and
  // read-only alone remains.
  ASSERT_FALSE(Call(0x4301, "C:\\HIDDEN.TXT", pc_facts::attribute::kReadOnly).carry());
  EXPECT_EQ(Attributes("C:\\HIDDEN.TXT"), pc_facts::attribute::kReadOnly);
  ASSERT_FALSE(Call(0x5600, "C:\\HIDDEN.TXT", 0, 0, "C:\\DIR\\KEPT.TXT").carry());
  EXPECT_EQ(Attributes("C:\\DIR\\KEPT.TXT"), pc_facts::attribute::kReadOnly) << "through a rename";
  EXPECT_EQ(Call(0x4100, "C:\\DIR\\KEPT.TXT").ax, err::kAccessDenied);
  ASSERT_FALSE(Call(0x4301, "C:\\DIR\\KEPT.TXT", 0).carry());
  EXPECT_FALSE(Call(0x4100, "C:\\DIR\\KEPT.TXT").carry());

  // The file stays open while its attributes are cleared, so that the write which follows is what
  // brings the archive bit back.
  uint16_t file = Handle(0x3C00, "C:\\PLAIN.TXT");
  ASSERT_FALSE(Call(0x4301, "C:\\PLAIN.TXT", 0).carry());
  Write(file, "x");
  EXPECT_EQ(Attributes("C:\\PLAIN.TXT"), pc_facts::attribute::kArchive) << "marked by a write";
}

// What DOS keeps of a file besides its bytes, its attributes and the stamp 57h set, is the
// file's own: it goes with the file when its directory takes a new name, and a file made
// anew where one was deleted has none of it.
TEST_P(DosFiles, AFilesAttributesAndStampGoWithItAndEndWithIt) {
  namespace attribute = pc_facts::attribute;
  // The time has the hour from bit 11 up: 12 * 2048 is 6000h. The date has the years since 1980
  // from bit 9, the month from bit 5 and the day below: 14 * 512 + 1 * 32 + 20 is 1C34h.
  constexpr uint16_t kTime = 0x6000, kDate = 0x1C34;  // 12:00:00 on 20 January 1994
  c_.MakeFolder("OLD");
  uint16_t file = Handle(0x3C00, "C:\\OLD\\F.TXT", attribute::kHidden);
  ASSERT_FALSE(OnHandle(0x5701, file, kTime, kDate).carry());
  OnHandle(0x3E00, file);
  // The rename names the directory alone; the file inside must still be found with its attributes
  // and stamp under the new path.
  ASSERT_FALSE(Call(0x5600, "C:\\OLD", 0, 0, "C:\\NEW").carry());
  EXPECT_EQ(Attributes("C:\\NEW\\F.TXT"), attribute::kHidden | attribute::kArchive);
  file = Handle(0x3D00, "C:\\NEW\\F.TXT");
  sim::Regs stamp = OnHandle(0x5700, file);
  EXPECT_EQ(stamp.cx, kTime);
  EXPECT_EQ(stamp.dx, kDate);
  OnHandle(0x3E00, file);

  // The same path is used again on purpose: anything remembered by name rather than by file would
  // turn up on the new one.
  ASSERT_FALSE(Call(0x4100, "C:\\NEW\\F.TXT").carry());
  file = Handle(0x3C00, "C:\\NEW\\F.TXT");
  EXPECT_EQ(Attributes("C:\\NEW\\F.TXT"), attribute::kArchive) << "a new file";
  EXPECT_NE(OnHandle(0x5700, file).dx, kDate) << "today's date, not the deleted file's";
  OnHandle(0x3E00, file);
  // The rename freed the name OLD, so a directory and a file can be made there again. What
  // belonged to the first OLD\\F.TXT went to NEW and must not be found here.
  ASSERT_FALSE(Call(0x3900, "C:\\OLD").carry());
  OnHandle(0x3E00, Handle(0x3C00, "C:\\OLD\\F.TXT"));
  EXPECT_EQ(Attributes("C:\\OLD\\F.TXT"), attribute::kArchive) << "where the renamed one was";
}

// The fixture of the searches: files of every attribute, a name DOS cannot hold, and a
// subdirectory.
class DosSearch : public DosFiles {
 protected:
  void SetUp() override {
    DosFiles::SetUp();
    // LONGNAME1 has nine letters where DOS allows eight, so no search may return it. The five
    // bytes in each file are the size that the DTA test looks for.
    for (const char* name :
         {"b.txt", "A.TXT", "C", "LONGNAME1.TXT", "HID.TXT", "SYS.DAT", "RO.DAT"})
      c_.WriteText(name, "12345");
    c_.MakeFolder("SUB");
    Call(0x4301, "C:\\HID.TXT", pc_facts::attribute::kHidden);
    Call(0x4301, "C:\\SYS.DAT", pc_facts::attribute::kSystem);
    Call(0x4301, "C:\\RO.DAT", pc_facts::attribute::kReadOnly);
    UseDta();
  }
  // Moves the DTA away from offset 80h of the PSP. The address belongs to the process, so a test
  // that calls Start again must call this again too.
  void UseDta() {
    sim::Regs r;
    r.ax = 0x1A00;
    r.ds = program_;
    r.dx = kDtaOffset;
    machine_->Interrupt(0x21, r);
  }
  // The name stands at offset 1Eh of the find record and ends with a zero byte.
  std::string FoundName() {
    return std::string(reinterpret_cast<const char*>(memory().data() + At(kDtaOffset + 0x1E)));
  }
  // Every name a search finds, in order, and the code that ended it.
  std::string Names(const std::string& pattern, uint16_t mask) {
    // The state of the search lives in the DTA. Call writes at 200h and 280h alone, so 4Fh can go
    // on from it. Two files found and then "no more files" read "A.TXT B.TXT (18)".
    std::string names;
    sim::Regs r = Call(0x4E00, pattern, mask);
    while (!r.carry()) {
      names += FoundName() + " ";
      r = Call(0x4F00);
    }
    return names + "(" + std::to_string(r.ax) + ")";
  }
};

TEST_P(DosSearch, FindsTheNamesThePatternAndTheMaskMatch) {
  struct Case {
    const char* pattern;
    uint16_t mask;
    const char* names;
  };
  // Hidden and system files and directories turn up only when the mask has their bit, while RO.DAT
  // is found with a mask of 0. 37h sets every bit but the volume label's. "*" has no extension and
  // so matches names without one; "A*.TXTX" is cut to the three letters of TXT. A mask of the
  // label alone finds no files.
  const Case cases[] = {
      {"*.*", 0, "A.TXT B.TXT C RO.DAT (18)"},
      {"C:\\*.*", pc_facts::attribute::kHidden, "A.TXT B.TXT C HID.TXT RO.DAT (18)"},
      {"*.*", pc_facts::attribute::kSystem | pc_facts::attribute::kDirectory,
       "A.TXT B.TXT C RO.DAT SUB SYS.DAT (18)"},
      {"*.*", 0x37, "A.TXT B.TXT C HID.TXT RO.DAT SUB SYS.DAT (18)"},
      {"*", 0x37, "C SUB (18)"},
      {"?.*", 0, "A.TXT B.TXT C (18)"},
      {"*.T?T", 0, "A.TXT B.TXT (18)"},
      {"A*.TXTX", 0, "A.TXT (18)"},
      {"B.TXT", 0, "B.TXT (18)"},
      {"LONGNAME1.TXT", 0, "(18)"},
      {"*.*", pc_facts::attribute::kVolumeLabel, "(18)"},
      {"SUB\\*.*", pc_facts::attribute::kDirectory, ". .. (18)"},
      {"SUB\\*.*", 0, "(18)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Names(c.pattern, c.mask), c.names) << c.pattern << " mask " << c.mask;
}

TEST_P(DosSearch, TheDtaHoldsTheEntryWhereDosPutsIt) {
  // A drive in memory takes the host's time of a file when it starts.
  fs::last_write_time(c_.path() + "/A.TXT",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  // A second start, after the file's time was changed, lets a drive in memory copy the new time.
  // It also brings a new process, whose DTA has to be set again.
  Start(5);
  UseDta();
  ASSERT_FALSE(Call(0x4E00, "A.TXT", 0).carry());
  uint32_t dta = At(kDtaOffset);
  sim::Regs r = Call(0x2F00);
  EXPECT_EQ(r.es, program_);
  EXPECT_EQ(r.bx, kDtaOffset);
  // The record holds the attributes at 15h, the time at 16h, the date at 18h and the size as two
  // words, low word first, at 1Ah. The size of 5 is therefore 5 and then 0.
  EXPECT_EQ(memory().Read8(dta + 0x15), pc_facts::attribute::kArchive);
  EXPECT_EQ(memory().Read16(dta + 0x1A), 5);
  EXPECT_EQ(memory().Read16(dta + 0x1C), 0);
  EXPECT_EQ(FoundName(), "A.TXT");
  EXPECT_EQ(memory().Read8(dta + 0x1E + 5), 0);
  // DOS keeps local time, so the moment 400 days ago is broken down in the host's time zone before
  // it is compared. Minutes and seconds are left out.
  time_t written = time(nullptr) - 400 * 24 * 3600;
  struct tm local {};
  localtime_r(&written, &local);
  uint16_t date = memory().Read16(dta + 0x18), time_of_day = memory().Read16(dta + 0x16);
  // The date word has the year since 1980 in bits 9 to 15, the month in bits 5 to 8 and the day in
  // bits 0 to 4; the time word has the hour in bits 11 to 15.
  EXPECT_EQ(date >> 9, local.tm_year + 1900 - 1980);
  EXPECT_EQ((date >> 5) & 0x0F, local.tm_mon + 1);
  EXPECT_EQ(date & 0x1F, local.tm_mday);
  EXPECT_EQ(time_of_day >> 11, local.tm_hour);
}

// A process that sets no DTA of its own has it at offset 80h of its PSP, over its command
// tail, where find first then writes.
TEST_P(DosFiles, WithoutADtaOfItsOwnAProcessFindsIntoItsPsp) {
  c_.WriteText("A.TXT", "12345");
  // This runs on the plain fixture because the one for searches sets a DTA in its SetUp. 2Fh shows
  // the default address before the search relies on it.
  sim::Regs r = Call(0x2F00);
  EXPECT_EQ(r.es, program_);
  EXPECT_EQ(r.bx, 0x80);
  ASSERT_FALSE(Call(0x4E00, "C:\\*.TXT").carry());
  EXPECT_STREQ(reinterpret_cast<const char*>(memory().data() + At(0x80 + 0x1E)), "A.TXT");
}

TEST_P(DosSearch, TwoSearchesRunAtOnceFromTwoDtas) {
  ASSERT_FALSE(Call(0x4E00, "*.TXT", 0).carry());
  EXPECT_EQ(FoundName(), "A.TXT");
  sim::Regs r;
  r.ax = 0x1A00;
  r.ds = program_;
  // The second search gets a DTA of its own at 680h; in the first one's it would overwrite the
  // state that 4Fh goes on from.
  r.dx = kDtaOffset + 0x80;
  machine_->Interrupt(0x21, r);
  ASSERT_FALSE(Call(0x4E00, "*.DAT", 0).carry());
  // Only DX changes. 1Ah returns nothing, so AX still holds 1A00h and the same registers serve
  // again.
  r.dx = kDtaOffset;
  machine_->Interrupt(0x21, r);
  ASSERT_FALSE(Call(0x4F00).carry());
  EXPECT_EQ(FoundName(), "B.TXT") << "the first search goes on where it was";
}

TEST_P(DosFiles, OnDos2ASearchThatFindsNothingIsAMissingFile) {
  Start(2);
  c_.WriteText("A.TXT", "a");
  // DOS 2 gives "file not found" when the first search finds nothing; the end of a search that did
  // find something has the same code as on later versions.
  EXPECT_EQ(Call(0x4E00, "*.XYZ", 0).ax, err::kFileNotFound);
  ASSERT_FALSE(Call(0x4E00, "*.TXT", 0).carry());
  EXPECT_EQ(Call(0x4F00).ax, err::kNoMoreFiles);
}

TEST_P(DosFiles, TheStandardHandlesAreTheConsoleAndTwoDevicesThatTakeNothing) {
  EXPECT_EQ(Write(1, "one ").ax, 4);
  EXPECT_EQ(Write(2, "two").ax, 3);
  // Handles 3 and 4 report all bytes as written, but nothing of them may show on the screen, which
  // is why the row below holds the first two texts alone.
  EXPECT_EQ(Write(3, "aux").ax, 3);
  EXPECT_EQ(Write(4, "prn").ax, 3);
  EXPECT_EQ(machine_->ScreenRows()[0], "one two");
  std::vector<sim::KeyPress> keys;
  std::string error;
  // The keys are h, x, backspace, i and Enter. DOS edits the line before the program gets it, so
  // the x is gone and the line reads "hi" with a carriage return and a line feed.
  ASSERT_TRUE(sim::ParseKeys("hx\\bi\\r", &keys, &error)) << error;
  machine_->Type(keys);
  // Two bytes of the four are taken; the rest waits for the next read, which gets it without
  // another key being typed.
  EXPECT_EQ(Read(0, 2), "hi");
  EXPECT_EQ(Read(0, 10), "\r\n") << "the rest of the typed line";
  EXPECT_EQ(Read(3, 10), "");
  EXPECT_EQ(machine_->ScreenRows()[0], "one twohi");
}

TEST_P(DosFiles, AProcessHasTwentyHandlesAndItsFilesCloseWhenItEnds) {
  c_.WriteText("A.TXT", "abc");
  uint16_t shared = Handle(0x3D00, "C:\\A.TXT");
  sim::Dos& dos = machine_->dos();
  uint16_t child = dos.CreateProcess("");
  ASSERT_EQ(dos.CurrentPsp(), child);
  EXPECT_EQ(Read(shared, 1), "a") << "the child inherits the handle";
  // Five standard handles and the inherited one make 6, so 14 more fill the twenty and the next
  // open has to fail.
  for (int i = 0; i < 14; ++i) Handle(0x3D00, "C:\\A.TXT");
  sim::Regs full = Call(0x3D00, "C:\\A.TXT");
  EXPECT_TRUE(full.carry());
  EXPECT_EQ(full.ax, err::kTooManyOpenFiles);
  // Ending a process throws here, because the native program has no code of its own for DOS to
  // return to.
  EXPECT_THROW(Call(0x4C00), sim::ProcessEnded);
  ASSERT_EQ(dos.CurrentPsp(), program_);
  // Parent and child share one pointer on the inherited file: the child read "a", so the parent
  // goes on with "bc".
  EXPECT_EQ(Read(shared, 5), "bc") << "still open, and moved on by the child's read";
  // The parent has its standard handles and the shared file, again 6, so 14 more fit: the child's
  // opens took none of the parent's numbers.
  for (int i = 0; i < 14; ++i) Handle(0x3D00, "C:\\A.TXT");
  EXPECT_EQ(Call(0x3D00, "C:\\A.TXT").ax, err::kTooManyOpenFiles);
}

TEST_P(DosFiles, AFullDiskTakesWhatItCanAcrossTheFilesOfItsDrive) {
  Start(5, 10);
  // Of the 10 free bytes ONE.TXT takes 6, and writing "ab" inside it takes none. TWO.TXT then gets
  // 4 of its 6, and DOS reports this by a smaller AX without setting carry.
  uint16_t first = Handle(0x3C00, "D:\\ONE.TXT");
  EXPECT_EQ(Write(first, "123456").ax, 6);
  EXPECT_EQ(Seek(first, 0, 2), 2u);
  EXPECT_EQ(Write(first, "ab").ax, 2) << "bytes inside the file cost nothing";
  uint16_t second = Handle(0x3C00, "D:\\TWO.TXT");
  sim::Regs r = Write(second, "abcdef");
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, 4);
  EXPECT_EQ(Write(second, "x").ax, 0);
  EXPECT_EQ(d_.ReadText("TWO.TXT"), "abcd");
  EXPECT_EQ(Write(Handle(0x3C00, "C:\\OTHER.TXT"), "many bytes").ax, 10) << "another drive";
  // An open file cannot be deleted, so it is closed first. Its 6 bytes become free, just enough
  // for "efghij".
  ASSERT_FALSE(OnHandle(0x3E00, first).carry());
  ASSERT_FALSE(Call(0x4100, "D:\\ONE.TXT").carry());
  EXPECT_EQ(Write(second, "efghij").ax, 6) << "a deleted file gives its bytes back";
}

// The AL of an open (3Dh): a sharing mode and an access code.
constexpr uint16_t Open(uint8_t sharing, uint8_t access) {
  // The access code is in the low bits and the sharing mode from bit 4 up: deny write with read
  // and write gives 3D22h. The low byte alone is also what HeldFile takes as its mode.
  return uint16_t(0x3D00 | sharing << 4 | access);
}
constexpr uint8_t kCompatible = 0, kDenyAll = 1, kDenyWrite = 2, kDenyRead = 3, kDenyNone = 4;
constexpr uint8_t kRead = 0, kWrite = 1, kReadWrite = 2;

// Each case holds C:\A.TXT open by another program, or by the program itself, and makes a
// second open or a create of it.
TEST_P(DosFiles, OnDos3TheSharingModesOfTwoOpensDecideWhetherTheyExcludeEachOther) {
  struct Case {
    uint16_t held;  // the AX of the first open
    bool same_process;
    uint16_t ax;  // the second call, 3Dh or 3Ch
    bool excluded;
  };
  // Both opens must allow each other: deny write held with read and write refuses a second deny
  // write, since the first open writes already. Between programs, compatibility mode goes only
  // with itself, and a create (3Ch) counts as such an open. Within one program it also goes with a
  // held deny none, but not with deny all.
  const Case cases[] = {
      {Open(kCompatible, kRead), false, Open(kCompatible, kReadWrite), false},
      {Open(kCompatible, kRead), false, 0x3C00, false},
      {Open(kCompatible, kRead), false, Open(kDenyNone, kRead), true},
      {Open(kDenyNone, kReadWrite), false, Open(kCompatible, kRead), true},
      {Open(kDenyNone, kRead), false, 0x3C00, true},
      {Open(kDenyAll, kRead), false, Open(kDenyNone, kRead), true},
      {Open(kDenyWrite, kRead), false, Open(kDenyNone, kRead), false},
      {Open(kDenyWrite, kRead), false, Open(kDenyWrite, kRead), false},
      {Open(kDenyWrite, kRead), false, Open(kDenyNone, kWrite), true},
      {Open(kDenyWrite, kRead), false, Open(kDenyNone, kReadWrite), true},
      {Open(kDenyWrite, kReadWrite), false, Open(kDenyWrite, kRead), true},
      {Open(kDenyRead, kWrite), false, Open(kDenyNone, kWrite), false},
      {Open(kDenyRead, kWrite), false, Open(kDenyNone, kRead), true},
      {Open(kDenyNone, kRead), false, Open(kDenyRead, kWrite), true},
      {Open(kDenyNone, kWrite), false, Open(kDenyWrite, kRead), true},
      {Open(kDenyNone, kReadWrite), false, Open(kDenyNone, kReadWrite), false},
      {Open(kDenyNone, kReadWrite), true, Open(kCompatible, kRead), false},
      {Open(kCompatible, kReadWrite), true, Open(kDenyWrite, kRead), true},
      {Open(kDenyAll, kRead), true, Open(kCompatible, kRead), true},
      {Open(kDenyAll, kRead), true, Open(kDenyAll, kRead), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "held " << c.held
                                    << (c.same_process ? " by itself" : "") << ", then " << c.ax);
    // Written again for each case, since a create that is let through empties the file, and before
    // the start, so that it exists when another program is to hold it.
    c_.WriteText("A.TXT", "kept");
    if (c.same_process) {
      Start(5);
      Handle(c.held, "C:\\A.TXT");
    } else {
      Start(5, -1, {sim::HeldFile{"C:\\A.TXT", uint8_t(c.held)}});
    }
    sim::Regs r = Call(c.ax, "C:\\A.TXT");
    EXPECT_EQ(r.carry(), c.excluded);
    // The checks below concern a refusal. Where the call was let through, 59h would have no error
    // of this call to report.
    if (!c.excluded) continue;
    EXPECT_EQ(r.ax, err::kSharingViolation);
    EXPECT_EQ(Call(0x5900).ax, err::kSharingViolation) << "extended";
    EXPECT_EQ(c_.ReadText("A.TXT"), "kept") << "a refused create truncates nothing";
  }
}

TEST_P(DosFiles, OnDos3AnOpenFileIsNeitherDeletedNorRenamed) {
  c_.WriteText("HELD.TXT", "held");
  c_.WriteText("MINE.TXT", "mine");
  Start(5, -1, {sim::HeldFile{"C:\\HELD.TXT", uint8_t(Open(kDenyNone, kRead))}});
  // The program's own open counts as much as another program's, and the different case of the path
  // does not hide that it is the same file.
  uint16_t mine = Handle(Open(kCompatible, kRead), "C:\\mine.txt");
  for (const char* path : {"C:\\HELD.TXT", "C:\\MINE.TXT"}) {
    SCOPED_TRACE(path);
    sim::Regs deleted = Call(0x4100, path);
    EXPECT_TRUE(deleted.carry());
    EXPECT_EQ(deleted.ax, err::kAccessDenied);
    EXPECT_EQ(Call(0x5900).ax, err::kAccessDenied) << "extended";
    EXPECT_EQ(Call(0x5600, path, 0, 0, "C:\\NEW.TXT").ax, err::kAccessDenied);
  }
  EXPECT_EQ(c_.ReadText("HELD.TXT"), "held");
  EXPECT_FALSE(c_.Has("NEW.TXT"));
  // Closing the one handle lifts the ban, so the same rename and then a delete go through.
  ASSERT_FALSE(OnHandle(0x3E00, mine).carry());
  EXPECT_FALSE(Call(0x5600, "C:\\MINE.TXT", 0, 0, "C:\\NEW.TXT").carry()) << "once closed";
  EXPECT_FALSE(Call(0x4100, "C:\\NEW.TXT").carry());
}

TEST_P(DosFiles, DosTwoIgnoresTheSharingBitsAndSharesEverything) {
  c_.WriteText("A.TXT", "a");
  Start(2, -1, {sim::HeldFile{"C:\\A.TXT", uint8_t(Open(kDenyAll, kReadWrite))}});
  uint16_t first = Handle(Open(kDenyAll, kReadWrite), "C:\\A.TXT");
  // 7 is not a sharing mode that DOS defines. DOS 2 looks at the access code alone and opens the
  // file, while the last line of this test shows DOS 5 refusing the same call.
  Handle(Open(7, kRead), "C:\\A.TXT");
  EXPECT_EQ(Read(first, 5), "a");
  EXPECT_FALSE(Call(0x5600, "C:\\A.TXT", 0, 0, "C:\\B.TXT").carry());
  EXPECT_FALSE(Call(0x4100, "C:\\B.TXT").carry());
  Start(5);
  // The file was renamed and deleted above, so it is put back; the refusal below must come from
  // the mode and not from a missing file.
  c_.WriteText("A.TXT", "a");
  EXPECT_EQ(Call(Open(7, kRead), "C:\\A.TXT").ax, err::kInvalidAccess) << "no such mode on 3.0+";
}

TEST_P(DosFiles, AFileIsReleasedWhenTheProcessHoldingItClosesIt) {
  c_.WriteText("A.TXT", "a");
  uint16_t held = Handle(Open(kDenyAll, kRead), "C:\\A.TXT");
  sim::Dos& dos = machine_->dos();
  // A second process makes the open, and the parent's deny-all handle keeps it out although it is
  // the parent's child.
  dos.CreateProcess("");
  EXPECT_EQ(Call(Open(kCompatible, kRead), "C:\\A.TXT").ax, err::kSharingViolation);
  EXPECT_THROW(Call(0x4C00), sim::ProcessEnded);
  // The child had inherited this handle too. It has ended and its copy is closed, so this close is
  // the one that releases the file.
  ASSERT_FALSE(OnHandle(0x3E00, held).carry());
  dos.CreateProcess("");
  EXPECT_FALSE(Call(Open(kDenyAll, kReadWrite), "C:\\A.TXT").carry());
}

// The test's own critical-error handler at INT 24h: what it was called with, and its answer.
struct CriticalCalls {
  std::vector<sim::Regs> calls;
  // The answer goes back in AL: 0 ignore, 1 retry, 2 abort, 3 fail. Tests that leave it alone
  // answer ignore.
  uint8_t answer = 0;
};

class DriveFaults : public DosFiles {
 protected:
  void SetUp() override {
    DosFiles::SetUp();
    TakeCriticalErrors();
    d_.WriteText("A.TXT", "abc");
    d_.MakeFolder("DIR");
  }
  void TakeCriticalErrors() {
    // The vector belongs to the machine, so this must be done again after each Start.
    machine_->SetVector(0x24,
                        machine_->AddCallback("test critical-error handler", [this](sim::Regs& r) {
                          // The registers are kept before the answer is put in, because AL comes
                          // in holding the number of the drive.
                          critical_.calls.push_back(r);
                          r.set_al(critical_.answer);
                        }));
  }
  // Looked up on each use, since Start may have put another machine in place.
  sim::FaultyDrive& d() { return machine_->Faults(3); }
  CriticalCalls critical_;
};

TEST_P(DriveFaults, EveryCallOnANotReadyDriveRaisesDriveNotReadyForIt) {
  // Opened while the drive still answers, so that the calls on a handle have one to fail with.
  uint16_t handle = Handle(0x3D02, "D:\\A.TXT");
  d().SetNotReady(true);
  struct Case {
    const char* name;
    std::function<sim::Regs()> call;
    bool writes;
  };
  // The last field tells whether AH's bit 0 must mark the error as one on writing. The seek is
  // made from the end, which needs the length of the file. A.COM does not exist, but the drive's
  // error comes before any search for it.
  const Case cases[] = {
      {"39h", [&] { return Call(0x3900, "D:\\NEW"); }, true},
      {"3Ah", [&] { return Call(0x3A00, "D:\\DIR"); }, true},
      {"3Bh", [&] { return Call(0x3B00, "D:\\DIR"); }, false},
      {"3Ch", [&] { return Call(0x3C00, "D:\\B.TXT"); }, true},
      {"3Dh", [&] { return Call(0x3D00, "D:\\A.TXT"); }, false},
      {"3Fh", [&] { return OnHandle(0x3F00, handle, 1); }, false},
      {"40h", [&] { return Write(handle, "x"); }, true},
      {"42h", [&] { return OnHandle(0x4202, handle); }, false},
      {"41h", [&] { return Call(0x4100, "D:\\A.TXT"); }, true},
      {"43h", [&] { return Call(0x4300, "D:\\A.TXT"); }, false},
      {"47h", [&] { return Call(0x4700, "", 0, 0); }, false},
      {"4Eh", [&] { return Call(0x4E00, "D:\\*.*"); }, false},
      {"56h", [&] { return Call(0x5600, "D:\\A.TXT", 0, 0, "D:\\B.TXT"); }, true},
      {"4Bh", [&] { return Call(0x4B00, "D:\\A.COM"); }, false},
  };
  // 47h is given DL 0, the current drive, which D: now is.
  sim::Regs select;
  // 0Eh takes the drive in DL from zero, so 3 is D:. Call cannot make this selection because it
  // leaves DL 0, and that same 0 is what makes 47h ask for the current drive.
  select.ax = 0x0E00;
  select.dx = 3;
  machine_->Interrupt(0x21, select);
  for (const Case& c : cases) {
    // Emptied before each call, so that exactly one question can be expected from it.
    critical_.calls.clear();
    sim::Regs r = c.call();
    ASSERT_EQ(critical_.calls.size(), 1u) << c.name;
    EXPECT_EQ(critical_.calls[0].di, pc_facts::critical_error::kDriveNotReady) << c.name;
    EXPECT_EQ(critical_.calls[0].al(), 3) << c.name << ": drive D:";
    EXPECT_EQ(critical_.calls[0].ah() & 1, c.writes ? 1 : 0) << c.name << ": a write";
    EXPECT_TRUE(r.carry()) << c.name;
    // The answer was ignore, and the call still fails, with the code of the drive's own error; the
    // separate code for a fail answer is tested further down.
    EXPECT_EQ(r.ax, err::kFirstCriticalError + pc_facts::critical_error::kDriveNotReady) << c.name;
  }
  // The disks are looked at past the faults, so this works although D: is still not ready.
  EXPECT_EQ(d_.ReadText("A.TXT"), "abc");
  EXPECT_FALSE(d_.Has("NEW") || d_.Has("B.TXT"));
  EXPECT_TRUE(d_.Has("DIR"));
}

TEST_P(DriveFaults, AWriteProtectedDriveRefusesTheCallsThatWriteOnly) {
  uint16_t handle = Handle(0x3D02, "D:\\A.TXT");
  d().SetWriteProtected(true);
  struct Case {
    const char* name;
    std::function<sim::Regs()> call;
    bool raises;
  };
  // The calls that write come first and must all be refused, so the reading ones find A.TXT and
  // DIR still there. The create names an existing file, which would be emptied if it got through.
  const Case cases[] = {
      {"39h", [&] { return Call(0x3900, "D:\\NEW"); }, true},
      {"3Ah", [&] { return Call(0x3A00, "D:\\DIR"); }, true},
      {"3Ch", [&] { return Call(0x3C00, "D:\\A.TXT"); }, true},
      {"40h", [&] { return Write(handle, "x"); }, true},
      {"41h", [&] { return Call(0x4100, "D:\\A.TXT"); }, true},
      {"43h set", [&] { return Call(0x4301, "D:\\A.TXT", 0); }, true},
      {"56h", [&] { return Call(0x5600, "D:\\A.TXT", 0, 0, "D:\\B.TXT"); }, true},
      {"3Bh", [&] { return Call(0x3B00, "D:\\DIR"); }, false},
      {"3Dh", [&] { return Call(0x3D00, "D:\\A.TXT"); }, false},
      {"3Fh", [&] { return OnHandle(0x3F00, handle, 1); }, false},
      {"43h get", [&] { return Call(0x4300, "D:\\A.TXT"); }, false},
      {"4Eh", [&] { return Call(0x4E00, "D:\\*.*"); }, false},
  };
  for (const Case& c : cases) {
    critical_.calls.clear();
    sim::Regs r = c.call();
    // Calls that only read must not bring up the handler at all, so none is expected for them.
    ASSERT_EQ(critical_.calls.size(), c.raises ? 1u : 0u) << c.name;
    EXPECT_EQ(r.carry(), c.raises) << c.name;
    if (!c.raises) continue;
    EXPECT_EQ(critical_.calls[0].di, pc_facts::critical_error::kWriteProtected) << c.name;
    EXPECT_EQ(critical_.calls[0].al(), 3) << c.name;
    EXPECT_EQ(critical_.calls[0].ah() & 1, 1) << c.name;
    EXPECT_EQ(r.ax, err::kFirstCriticalError + pc_facts::critical_error::kWriteProtected) << c.name;
  }
  EXPECT_EQ(d_.ReadText("A.TXT"), "abc");
  EXPECT_FALSE(d_.Has("NEW") || d_.Has("B.TXT"));
}

// DOS 3.0 and later offer fail, retry and ignore in AH's bits 3 to 5 and fail the call on a
// fail answer; DOS 2.x offers nothing and takes fail for an abort. A handler that keeps
// answering Retry is asked three times, and its last Retry is taken as Fail.
TEST_P(DriveFaults, AFailAnswerFailsTheCallFromDos3On) {
  struct Version {
    uint8_t major, minor;
    bool fails;
  };
  // An answer code and the number of times the handler must be asked: once for fail (3), three
  // times for retry (1).
  struct Answer {
    uint8_t code;
    size_t questions;
  };
  for (const Version& v :
       {Version{2, 11, false}, Version{3, 0, true}, Version{3, 30, true}, Version{5, 0, true}}) {
    for (const Answer& a : {Answer{3, 1}, Answer{1, 3}}) {
      std::string version = std::to_string(v.major) + "." + std::to_string(v.minor) + ", answer " +
                            std::to_string(a.code);
      // Start reads the minor version from here, so it has to be set first.
      dos_minor_ = v.minor;
      Start(v.major);
      TakeCriticalErrors();
      d().SetNotReady(true);
      critical_.answer = a.code;
      critical_.calls.clear();
      // There are two ways out, and each checks that it is the right one for the version: from 3.0
      // on the call returns with an error, on 2.11 the process ends.
      try {
        sim::Regs r = Call(0x3900, "D:\\NEW");
        EXPECT_TRUE(v.fails) << version << ": the call came back";
        EXPECT_TRUE(r.carry()) << version;
        EXPECT_EQ(r.ax, err::kFailOnCriticalError) << version;
      } catch (const sim::ProcessEnded& ended) {
        EXPECT_FALSE(v.fails) << version << ": the process ended";
        EXPECT_EQ(ended.termination, 2) << version;
      }
      ASSERT_EQ(critical_.calls.size(), a.questions) << version;
      // 38h is bits 3, 4 and 5 together, the offer of fail, retry and ignore.
      EXPECT_EQ(critical_.calls[0].ah() & 0x38, v.major >= 3 ? 0x38 : 0) << version;
    }
  }
}

TEST_P(DriveFaults, TheHandlersAnswerDecidesHowTheCallEnds) {
  d().SetNotReady(true);
  critical_.answer = 3;  // fail
  sim::Regs r = Call(0x3900, "D:\\NEW");
  EXPECT_EQ(r.ax, err::kFailOnCriticalError);
  // The failed call left the program running, so the same machine can be asked again, now with an
  // answer that ends it.
  critical_.answer = 2;  // abort
  try {
    Call(0x3900, "D:\\NEW");
    // Reached only if the call returns, which an abort must not allow.
    ADD_FAILURE() << "the process went on after an abort";
  } catch (const sim::ProcessEnded& ended) {
    EXPECT_EQ(ended.termination, 2);
  }
  EXPECT_FALSE(d_.Has("NEW"));
}

// Each fixture is a suite of its own and has to be given the kinds separately; without its line
// below, its tests would not run on either.
const auto kBothKinds = testing::Values(sim::DriveKind::kHostFolder, sim::DriveKind::kMemory);
INSTANTIATE_TEST_SUITE_P(Drives, DosFiles, kBothKinds, KindName);
INSTANTIATE_TEST_SUITE_P(Drives, DosSearch, kBothKinds, KindName);
INSTANTIATE_TEST_SUITE_P(Drives, DriveFaults, kBothKinds, KindName);

}  // namespace
