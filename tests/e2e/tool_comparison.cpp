// Our DOS tools run once on a DOS of the end-to-end tests (DOSBox, and DOSBox-X under the
// label e2e-x) and once in the simulated PC, each run the same way: KEYS.COM types the keys
// ahead, RUNDUMP.COM runs the tool and records how it ended and the screen it left, both on
// drive C: beside the tool and the files it starts with. What the two leave is compared field
// by field: the record's ending, screen and cursor, the blocks of memory left, the files on
// drive C: and what the door wrote of its start. What a DOS does its own way (where memory
// lies, the runner's files, what an exec gives back) is named in the first section below and
// left out of the comparison there, and only there.
//
// The tools' paths come from the build's artefact_paths.h.
#include "tool_comparison.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "dosbox_runner.h"
#include "host_files.h"
#include "sim/dos/drive.h"
#include "sim/pc/cpu.h"
#include "sim/system/load_program.h"
#include "sim/system/machine.h"
#include "sim/tool/isolated.h"
#include "tests/support/door_log.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"
#include "tools/zip_writer.h"

namespace e2e {
namespace {

using e2e::DosFile;
using e2e::DosRun;
using e2e::DosRunResult;
using tovim_test::TempFolder;

// ---- what differs because the DOS differs --------------------------------------------------

// The runner's own files that only the DOS's drive holds (DosImplementation::runner_files):
// the simulated PC starts KEYS.COM and RUNDUMP.COM itself, one after the other, where DOSBox
// has a batch file do it.

// Each DOS lays out its memory its own way: the segments of the programs' PSPs, of the blocks
// and of the interrupt handlers differ, and so does the environment it gives a program (DOSBox
// gives PATH, COMSPEC and BLASTER and rounds the block up further: 9 paragraphs for
// COUNT21.COM's, where the simulated PC, with PATH and COMSPEC, gives 4). So RESULT.BIN and
// DOOR.LOG are compared by their fields, these left out: of RUNDUMP's record the INT 2Fh
// vector (compared is whether the tool left it as it found it), and of the memory blocks
// their segments, the size of an environment and that of the free block at the end (compared
// is what holds each block, and the size of each that holds a program); of the door's log
// its PSP, the INT 2Fh vector and the memory blocks.
const std::vector<std::string> kRecordsComparedByFields = {"RESULT.BIN", "TOVIM\\DOOR.LOG"};

// The runs whose exit code reports what the DOS did, on the DOS (DosImplementation::name) that
// does it otherwise than the simulated PC, and what each makes it. The test checks both and
// compares the rest of the run as any other.
struct ExitCodeDifference {
  const char* run;
  const char* dos;
  int on_dos;
  int on_simulated_pc;
};
const ExitCodeDifference kExitCodeDifferences[] = {
    // EXECREGS.COM sets a bit for each register an exec came back without: DOS promises back
    // only CS:IP, and the simulated PC scrambles the rest as DOS 2.x loses them (SS, SP, DS,
    // BX, SI and BP: all six bits); DOSBox and DOSBox-X keep every one.
    {"ExecregsKeepsRegisters", "Dosbox", 0x00, 0x3F},
    {"ExecregsKeepsRegisters", "DosboxX", 0x00, 0x3F},
    {"ExecregsKeepsRegisters", "DosboxX8086", 0x00, 0x3F},
    // LOADRUN.COM ends with the exit code that 4Dh gives once its child, loaded with exec
    // AL=1, has ended with 4Ch 07h: DOS keeps that code for 4Dh however the child was
    // started, and so do the simulated PC and DOSBox-X; DOSBox 0.74 gives 0 (every check of
    // LOADRUN's held, or it would have set bit 7).
    {"LoadrunStartsItsChild", "Dosbox", 0x00, 0x07},
};

const ExitCodeDifference* ExitCodeDifferenceOf(const std::string& run, const std::string& dos) {
  for (const ExitCodeDifference& difference : kExitCodeDifferences)
    if (run == difference.run && dos == difference.dos) return &difference;
  return nullptr;
}

// ---- the runs -------------------------------------------------------------------------------

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

e2e::ZipEntry Stored(const std::string& name, const std::string& data) {
  e2e::ZipEntry entry;
  entry.name = name;
  entry.data = data;
  return entry;
}

// An entry of method 8 (deflate), which PKUNZIP.COM refuses whatever its data.
e2e::ZipEntry Packed(const std::string& name) {
  e2e::ZipEntry entry = Stored(name, "packed");
  entry.method = 8;
  return entry;
}

// Content that differs at every offset, larger than PKUNZIP.COM's 8 KiB copy buffer and than
// 64 KiB, where its count of the bytes left borrows from its upper word.
std::string LargeContent() {
  std::string content;
  for (int i = 0; content.size() < 70000; ++i) content += std::to_string(i) + ",";
  return content;
}

// A child that prints its command tail with 09h and ends with exit code 7.
const std::string kChild(
    "\x8A\x1E\x80\x00"       // mov bl, [80h]
    "\x30\xFF"               // xor bh, bh
    "\xC6\x87\x81\x00\x24"   // mov byte [bx+81h], '$'
    "\xBA\x81\x00"           // mov dx, 81h
    "\xB4\x09\xCD\x21"       // mov ah, 09h; int 21h
    "\xB8\x07\x4C\xCD\x21",  // mov ax, 4C07h; int 21h
    23);

DosRun Run(const char* tool, const std::string& args, std::vector<DosFile> files = {}) {
  DosRun run;
  run.program_path = tool;
  run.args = args;
  run.files = std::move(files);
  run.clear_screen = true;
  return run;
}

DosRun Door(const std::string& args) {
  DosRun run = Run(DOOR_COM_PATH, args);
  run.program = "TOVIMBRA.EXE";
  run.start_directory = "TOVIM";
  return run;
}

DosRun Unzip(const std::vector<e2e::ZipEntry>& entries) {
  DosRun run = Run(PKUNZIP_COM_PATH, "PKG.ZIP OUT", {{"PKG.ZIP", e2e::ZipArchive(entries)}});
  run.directories = {"OUT"};
  return run;
}

}  // namespace

// Each tool of the end-to-end tests on its main path, and on its refusals where it meets what
// DOS said (an archive or a program not there, a full keyboard buffer) or a command line it
// cannot take. STAGE.COM, DOSBox-X's staging helper, is not among them: it asks the video
// BIOS for its 8x16 font (INT 10h AX=1130h), which the simulated PC, holding no glyphs, does
// not model and stops on by name.
std::vector<ToolRun> ToolRuns() {
  DosRun keys_fill = Run(KEYS_COM_PATH, "1E61 3062 2E63 2064 1265 2166");
  keys_fill.keys = "ghijklmnop";  // ten keys already waiting: the six more fill the buffer
  DosRun missing = Run("", "x");
  missing.program = "NONE.COM";
  DosRun handhost_door = Door("TOVIMBRA.EXE");
  handhost_door.program_path = HANDHOST_COM_PATH;
  handhost_door.program = "";
  handhost_door.files = {{"TOVIM\\TOVIMBRA.EXE", tovim_test::HostFileBytes(DOOR_COM_PATH)}};
  return {
      {"PkunzipUnpacks", Unzip({Stored("BIG.DAT", LargeContent()), Stored("DOCS/READ.ME", "x"),
                                Stored("a.txt", "line\r\n")})},
      {"PkunzipRefusesAPackedEntry", Unzip({Stored("A.TXT", "a"), Packed("B.TXT")})},
      {"PkunzipWithoutItsArchive", Run(PKUNZIP_COM_PATH, "NONE.ZIP C:\\")},
      {"DoorRecordsItsStart", Door("tovimbra.cnf")},
      {"KeysFillsTheBuffer", keys_fill},
      {"RundumpWithoutItsProgram", missing},
      {"HandhostRunsTheDoor", handhost_door, true},
      {"HandhostWithoutAProgram", Run(HANDHOST_COM_PATH, "")},
      {"ExecregsKeepsRegisters", Run(EXECREGS_COM_PATH, "", {{"CHILD.COM", Bytes(kChild)}})},
      {"LoadrunStartsItsChild", Run(LOADRUN_COM_PATH, "", {{"CHILD.COM", Bytes(kChild)}})},
      {"Count21StaysResident", Run(COUNT21_COM_PATH, "")},
  };
}

namespace {

// ---- the simulated PC -----------------------------------------------------------------------

// Runs one program to its end on the emulated CPU; "" when it ended with exit code 0, else
// what became of it.
std::string RunProgram(sim::Machine& machine, sim::Cpu& cpu, const std::string& host_path,
                       const std::string& dos_path, const std::string& tail) {
  try {
    uint16_t psp = sim::LoadComProgram(machine, sim::ReadProgramFile(host_path), tail, dos_path);
    sim::RunComProgram(machine, cpu, psp);
  } catch (const sim::ProcessEnded& ended) {
    if (ended.exit_code == 0 && ended.termination == 0) return "";
    return dos_path + " ended with exit code " + std::to_string(ended.exit_code) +
           ", termination " + std::to_string(ended.termination);
  } catch (const sim::MachineFault& fault) {
    return dos_path + ": machine fault: " + fault.what();
  }
}

// The run as the DOSBox runner makes it, with drive C: a host folder laid out the same way.
DosRunResult RunInSimulatedPc(const DosRun& run) {
  DosRunResult result;
  if (!run.mounts.empty() || !run.keys_when_shown.empty() || !run.before.empty() ||
      !run.after.empty() || !run.path.empty()) {
    result.problem =
        "the simulated PC's run has drive C: alone, DOS's own PATH and no batch "
        "file around it";
    return result;
  }
  std::string key_words;
  if (!e2e::KeyWords(run.keys, &key_words, &result.problem)) return result;
  TempFolder drive;
  const std::string program =
      run.program.empty() ? sim::UpperCase(e2e::BaseName(run.program_path)) : run.program;
  e2e::MakeDirectories(e2e::HostPath(drive.path(), run.start_directory));
  for (const std::string& directory : run.directories)
    e2e::MakeDirectories(e2e::HostPath(drive.path(), directory));
  if (!run.program_path.empty())
    e2e::CopyFile(run.program_path,
                  e2e::HostPath(drive.path(), run.start_directory) + "/" + program);
  e2e::CopyFile(KEYS_COM_PATH, drive / "KEYS.COM");
  e2e::CopyFile(RUNDUMP_COM_PATH, drive / "RUNDUMP.COM");
  for (const DosFile& file : run.files) e2e::PutFile(drive.path(), file);

  sim::IsolatedResult ran = sim::RunIsolated([&] {
    sim::MachineConfig config;
    config.drives = {{2, sim::DriveConfig{drive.path(), run.start_directory}}};
    sim::Machine machine(config);
    sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
    cpu.set_instruction_limit(50'000'000);
    std::string problem;
    if (!key_words.empty())
      problem = RunProgram(machine, cpu, drive / "KEYS.COM", "C:\\KEYS.COM", key_words);
    if (problem.empty())
      problem = RunProgram(machine, cpu, drive / "RUNDUMP.COM", "C:\\RUNDUMP.COM",
                           " \\RESULT.BIN " + program + (run.args.empty() ? "" : " " + run.args));
    return problem;
  });
  if (!ran.ok || !ran.output.empty()) {
    result.problem = ran.ok ? ran.output : ran.problem;
    return result;
  }
  e2e::ReadBack(drive.path(), {}, &result);
  e2e::ReadRecord(drive.path(), &result);
  return result;
}

// ---- the comparison -------------------------------------------------------------------------

bool Named(const std::vector<std::string>& names, const std::string& path) {
  return std::find(names.begin(), names.end(), path) != names.end();
}

// A file's bytes as text: printable ASCII as itself, other bytes as \xHH.
std::string Shown(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    char hex[8];
    snprintf(hex, sizeof hex, "\\x%02X", byte);
    text += byte >= 0x20 && byte < 0x7F ? std::string(1, char(byte)) : hex;
  }
  return text;
}

// FNV-1a of the bytes, which tells a large file's content from another's.
uint32_t Hash(const std::vector<uint8_t>& bytes) {
  uint32_t hash = 2166136261u;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
  return hash;
}

// What the door wrote of its start, all but the fields kRecordsComparedByFields leaves out.
std::string DoorFields(const std::vector<uint8_t>& bytes) {
  e2e::DoorLog log;
  std::string error;
  if (!e2e::ParseDoorLog(bytes, &log, &error)) return "door log unreadable: " + error + "\n";
  std::string text = "door: drive " + std::string(1, log.drive) + " directory \"" + log.directory +
                     "\" tail \"" + log.tail + "\" memory " + std::to_string(log.memory_kib) +
                     " KiB mode " + std::to_string(log.video_mode) + " " +
                     std::to_string(log.columns) + "x" + std::to_string(log.rows) + " page " +
                     std::to_string(log.page) + " cursor " + std::to_string(log.cursor_row) + "," +
                     std::to_string(log.cursor_column) + " shape " +
                     std::to_string(log.cursor_shape) + "\n";
  for (const std::string& row : log.screen_rows) text += "door found |" + row + "\n";
  return text;
}

// The blocks after RUNDUMP's own, by what holds them rather than where they lie, with the size
// only of those that hold a program (see kRecordsComparedByFields).
std::string BlocksLeft(const e2e::DumpRecord& record) {
  const std::vector<e2e::MemoryBlock>& blocks = record.blocks;
  std::string text;
  for (size_t i = 1; i < blocks.size(); ++i) {
    const e2e::MemoryBlock& block = blocks[i];
    std::string owner = block.owner == 0 ? "none" : "a program not in the chain";
    bool holds_its_owner = block.owner == block.segment + 1;
    for (size_t at = 1; at < blocks.size(); ++at)
      if (block.owner != 0 && block.owner == blocks[at].segment + 1)
        owner = "the program of block " + std::to_string(at);
    text += "block " + std::to_string(i) + " " + std::string(1, block.type) + " owner " + owner;
    if (holds_its_owner) text += " size " + std::to_string(block.size);
    text += "\n";
  }
  return text;
}

// The rows of the screen whose cells are not all of attribute 07h (grey on black), each with
// its attribute bytes in hex.
std::string AttributesOtherThanGrey(const e2e::DumpRecord& record) {
  std::string text;
  const size_t row_bytes = size_t(record.columns) * 2;
  for (size_t row = 0; row_bytes && (row + 1) * row_bytes <= record.cells.size(); ++row) {
    std::string attributes;
    bool all_grey = true;
    for (size_t cell = 0; cell < record.columns; ++cell) {
      uint8_t attribute = record.cells[row * row_bytes + 2 * cell + 1];
      char hex[4];
      snprintf(hex, sizeof hex, "%02X", attribute);
      attributes += hex;
      all_grey = all_grey && attribute == 0x07;
    }
    if (!all_grey) text += "attributes of row " + std::to_string(row + 1) + " " + attributes + "\n";
  }
  return text;
}

// Everything of a run that both DOSes must leave alike, one field a line; the exit code only
// when it is not one of kExitCodeDifferences, the files but the runner's own.
std::string Compared(const DosRunResult& run, bool with_exit_code,
                     const std::vector<std::string>& runner_files) {
  const e2e::DumpRecord& record = run.record;
  std::string text =
      "exec failed " + std::to_string(record.exec_failed) + " error " +
      std::to_string(record.exec_error) + "\nexit code " +
      (with_exit_code ? std::to_string(record.exit_code) : "") + " termination " +
      std::to_string(record.termination_type) + "\nmode " + std::to_string(record.video_mode) +
      " " + std::to_string(record.columns) + "x" + std::to_string(record.rows) + " page " +
      std::to_string(record.page) + "\ncursor " + std::to_string(run.cursor_row) + "," +
      std::to_string(run.cursor_col) + " shape " + std::to_string(record.cursor_start) + "-" +
      std::to_string(record.cursor_end) + "\nINT 2Fh left as found " +
      std::to_string(record.int2f_before == record.int2f_after) + "\n";
  text += BlocksLeft(record);
  text += AttributesOtherThanGrey(record);
  for (const std::string& row : run.screen) text += "screen |" + row + "\n";
  for (const auto& [path, bytes] : run.files) {
    if (Named(runner_files, path)) continue;
    if (path == "TOVIM\\DOOR.LOG") text += DoorFields(bytes);
    if (Named(kRecordsComparedByFields, path)) continue;
    text += "file " + path + " " + std::to_string(bytes.size()) + " bytes " +
            (bytes.size() <= 200 ? Shown(bytes) : "hash " + std::to_string(Hash(bytes))) + "\n";
  }
  return text;
}

}  // namespace

// Runs the tool on `dos` and in the simulated PC and compares what each left.
void CompareOn(const e2e::DosImplementation& dos, const ToolRun& tool) {
  DosRunResult real = e2e::RunOn(dos, tool.run);
  ASSERT_TRUE(real.ok) << real.problem << "\n" << dos.name << " printed:\n" << real.log;
  DosRunResult simulated = RunInSimulatedPc(tool.run);
  ASSERT_TRUE(simulated.ok) << simulated.problem;
  const ExitCodeDifference* difference = ExitCodeDifferenceOf(tool.name, dos.name);
  if (difference) {
    EXPECT_EQ(int(real.record.exit_code), difference->on_dos);
    EXPECT_EQ(int(simulated.record.exit_code), difference->on_simulated_pc);
  }
  EXPECT_EQ(Compared(simulated, !difference, {}), Compared(real, !difference, dos.runner_files));
}

std::vector<ToolRun> ToolRunsThrough(bool the_installers_loader) {
  std::vector<ToolRun> runs;
  for (const ToolRun& tool : ToolRuns())
    if (tool.runs_the_installers_loader == the_installers_loader) runs.push_back(tool);
  return runs;
}

}  // namespace e2e
