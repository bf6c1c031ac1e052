// The DOS of the simulated PC: version, processes with their program segment prefix and
// environment, the memory arena, drives and their current directories, exec of child
// programs, the break and critical-error machinery, and the INT 21h functions the installer
// and its helpers call. Int21 applies the injected faults, keeps the trace and dispatches
// (dos.cpp). The typed services keep their own state and know no registers: the clock
// (clock.h), the console (console.h), the memory arena (memory_arena.h), the files and the
// handles to them (files.h, file_table.h), the searches and the DTAs (directory_search.h),
// the drives, the current drive and each drive's current directory (directories.h), what DOS
// keeps of each entry (drive.h, faulty_drive.h), the disks and devices as a program asks about
// them (devices.h), the parsing of a file name into an FCB (file_name_parser.h), the current
// process, the processes' names, the last exit status and the children loaded without running
// (processes.h); for them the dispatcher alone moves registers and buffers, and raises a
// drive's faults around them. The making, loading and ending of processes (dos_process.cpp,
// dos_exec.cpp) are typed calls of this class over those services, the registers of their
// functions moved by the dispatcher too.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/dos/clock.h"
#include "sim/dos/console.h"
#include "sim/dos/devices.h"
#include "sim/dos/directories.h"
#include "sim/dos/directory_search.h"
#include "sim/dos/drive.h"
#include "sim/dos/file_table.h"
#include "sim/dos/files.h"
#include "sim/dos/memory_arena.h"
#include "sim/dos/processes.h"
#include "sim/facts/facts.h"
#include "sim/pc/pc.h"

namespace sim {

struct ProgramEntry;

// Thrown when the first program has ended; carries what DOS keeps for its parent.
struct ProcessEnded {
  uint8_t exit_code;
  uint8_t termination;  // 0 normal, 1 by a break DOS detected, 2 by a critical-error abort
};

// What DOS is set up with.
struct DosConfig {
  uint8_t dos_major = 5;
  uint8_t dos_minor = 0;
  bool break_on = false;
  std::vector<std::string> environment;
  std::map<uint8_t, DriveConfig> drives = {{2, DriveConfig{}}};  // by number, 0 for A
  // Files held open from start-up by another program; on DOS 3.0 and later their sharing
  // modes refuse the opens, creates, deletions and renames they exclude.
  std::vector<HeldFile> held_files;
  uint8_t current_drive = 2;
  std::string program_path = "C:\\TOVINST.COM";
};

// A fault the DOS model injects into a call; a break is Ctrl+Break pressed just before it,
// through the keyboard interrupt, the call itself then made as usual.
struct DosFault {
  enum Kind { kCriticalError, kDosError, kBreak } kind;
  uint8_t code;          // of the critical error or DOS error
  int on_function = -1;  // the INT 21h function it strikes, -1 for any
  int on_call = 0;       // the number of the call it strikes, counted from 1; 0 for the first match
};

// One INT 21h call as the trace keeps it.
struct DosCallRecord {
  uint8_t function;
  Regs in;
  Regs out;
  bool returned;        // false for a call that ended the process or faulted
  std::string process;  // the name of the process that made the call
  bool takes_path;      // whether the function takes a path in DS:DX (DS:SI for 6Ch)
  std::string path;     // that path as the call gave it
};

// A program that runs as a host function rather than as code: DOS makes its process as for
// any program and calls the function with its PSP; the function ends the process as a
// program does, through INT 21h.
using HostProgram = std::function<void(uint16_t psp)>;

// The host programs DOS is handed: the one a program file's image stands for (an empty
// function for an image of real code), and the bytes each needs from the start of its PSP.
struct HostPrograms {
  std::function<HostProgram(const std::vector<uint8_t>& image)> find;
  uint32_t least_bytes = 0;
};

class Dos {
 public:
  // A DOS on `machine` over `drives`, whose current directories `config` gives; the top of
  // its memory is what the BIOS reports.
  Dos(Pc& machine, const DosConfig& config, Drives drives, HostPrograms programs);
  ~Dos();

  // The PC DOS runs on.
  Pc& machine() { return machine_; }

  // Installs DOS's interrupt handlers (20h to 24h, its own break handler on 1Bh, and the
  // multiplex interrupt 2Fh).
  void InstallVectors();

  // Makes the first process as the loader of a .COM program does: environment block, a
  // memory block holding all free memory, the program segment prefix with its command tail.
  // Returns the PSP segment; the program's image goes at its offset 100h. Its end reaches the
  // harness as ProcessEnded; throws MachineFault when memory is short. The program's path is
  // the machine's `program_path` unless `program_path` names another (a second program the
  // harness runs after a first one that stayed resident).
  uint16_t CreateProcess(const std::string& command_tail, const std::string& program_path = "");
  uint16_t CurrentPsp() const { return processes_.Current(); }
  // The name the trace gives a process: its program's file name, or "PSP xxxx" without one.
  std::string ProcessName(uint16_t psp) const { return processes_.NameOf(psp); }

  // The drive of a number (0 for A), or nullptr when the machine has none there.
  Drive* DriveAt(uint8_t number) { return directories_.DriveAt(number); }

  // Faults, each striking once.
  void AddFault(const DosFault& fault) { faults_.push_back(fault); }
  // Runs before every INT 21h call, with its number counted from 1 (for tests that need to act
  // at a given moment, such as typing a key during a call).
  void OnCall(std::function<void(Regs&, int)> hook) { on_call_ = std::move(hook); }
  const std::vector<DosCallRecord>& Trace() const { return trace_; }
  // One trace line: the process, the function, the registers it was given, the path it was
  // given in DS:DX where it takes one, what it gave back.
  static std::string Describe(const DosCallRecord& call);

  // Ends the current process as DOS does: vectors 22h to 24h back from its PSP, its memory
  // and environment freed, and on to its terminate address (into the exec call of its parent,
  // or to the harness for the first program).
  [[noreturn]] void Terminate(uint8_t exit_code, uint8_t termination);

  // Gives the block at `segment` the size `paragraphs`, as 4Ah does, and the PSP there its
  // new top of memory; false when it cannot have it.
  bool ResizeBlockOf(uint16_t segment, uint16_t paragraphs);

  // Paragraph counts of the memory arena, for tests: the size of the block at a segment.
  uint16_t BlockParagraphs(uint16_t segment) const;
  // The paragraphs of the largest free block, for tests.
  uint16_t LargestFreeBlock() const;
  // Every block of the arena in address order, free ones included.
  std::vector<MemoryBlock> MemoryBlocks() const;
  // The files open in the system file table for a process of the machine (the files that
  // another program holds from start-up are not among them).
  std::vector<OpenFileRecord> OpenFiles() const { return files_.table().OpenFiles(); }
  // The questions a critical error puts to a handler that keeps answering Retry; the last
  // Retry is taken as Fail. DOS asks for ever, but here no fault goes away while it asks.
  static constexpr int kMostCriticalErrorQuestions = 3;
  // How often DOS's own critical-error handler, which on a real PC asks the operator
  // "Abort, Retry, Fail?", was reached: 0 when every critical error met a program's handler.
  int CriticalErrorQuestions() const { return critical_error_questions_; }

 private:
  // A drive a call is about to touch, for the drive's faults.
  struct DriveUse {
    bool touches = false;
    uint8_t drive = 0;
    bool writes = false;
  };

  void Int21(Regs& r);
  void Dispatch(Regs& r);
  bool ChecksBreak(uint8_t function) const;
  // A Ctrl+C in the keyboard buffer, or a Ctrl+Break the BIOS reported: "^C", then INT 23h.
  void CheckForBreak(Regs& r, uint8_t function);
  // "^C" on the console and INT 23h with the registers of the call; back when its handler
  // lets the call go on.
  void Break(const Regs& r);
  // The highest INT 21h function of the DOS version; DOS answers one above it with AL 0.
  uint8_t HighestFunction() const;
  // Puts the injected fault that strikes this call into effect; true when the call must fail
  // with `r` already set.
  bool InjectFault(Regs& r, int call);
  // Takes the first fault of `kind` that strikes this call off the list; false when none does.
  bool TakeFault(DosFault::Kind kind, const Regs& r, int call, DosFault* struck);
  // Calls INT 24h for a critical error on a drive (AL) and acts on its answer; true when the
  // call fails.
  bool RaiseCriticalError(Regs& r, uint8_t code, uint8_t drive, bool writing);
  void Fail(Regs& r, uint16_t code);
  // The end of a call that a service answered with 0 or a DOS error.
  void Finish(Regs& r, uint16_t error) { error ? Fail(r, error) : Succeed(r); }
  void Succeed(Regs& r) { r.set_carry(false); }
  // The zero-ended text at an address, at most `limit` bytes of it.
  std::string ReadText(uint32_t linear, size_t limit) const;

  // The console's character functions, 01h to 0Ch: those that check for a break (01h, 02h,
  // 08h, 09h, 0Ah, 0Bh) act on a Ctrl+C typed while they wait as on one that was waiting.
  void ConsoleFunction(Regs& r);
  // 0Ah: DS:DX holds the size of the buffer, then what it held before as the template.
  void BufferedInput(Regs& r, const Console::OnCtrlC& on_break);
  // 0Ch: the keys typed ahead are dropped, then the input function in AL runs; any other AL
  // only drops them.
  void FlushThenInput(Regs& r);

  // 44h over the devices service: AL the call, BX the handle or BL the drive.
  void DeviceControl(Regs& r);

  // 29h over the parser: the name at DS:SI into the FCB at ES:DI; AL the flags and then the
  // result, SI moved past what the name took.
  void ParseFileNameAt(Regs& r);

  // 48h, 49h, 4Ah and 58h over the memory arena.
  void MemoryFunction(Regs& r);

  // Processes (dos_process.cpp).
  // 31h: ends the current process with `exit_code` but keeps `paragraphs` of its block and
  // its open files, as a program that stays resident does; its parent sees termination 3.
  [[noreturn]] void KeepProcess(uint8_t exit_code, uint16_t paragraphs);
  // On to the terminate address of the process at `ended`, which has just ended: a call of it
  // from the host, or for a child loaded by AL=1 the parent's code going on there.
  [[noreturn]] void GoToTerminateAddress(uint16_t ended);
  // 52h: the address such that the word before it is the segment of the first memory block's
  // header, which is all of DOS's list of lists the model keeps.
  FarPtr ListOfLists();
  // The environment block of a process: the strings, an empty one, and on DOS 3.0 and later a
  // count of 1 and the program's full path.
  std::vector<uint8_t> EnvironmentBlock(const std::vector<std::string>& strings,
                                        const std::string& program_path) const;
  // The strings of the environment block at a segment.
  std::vector<std::string> EnvironmentStrings(uint16_t segment) const;
  // A process of the current one: its environment, all free memory (at least `min_bytes` from
  // the start of the PSP) and its PSP with the command tail. Returns its PSP segment, or 0,
  // leaving nothing allocated, when memory is short.
  uint16_t MakeProcess(const std::vector<uint8_t>& environment, const std::string& command_tail,
                       uint32_t min_bytes);
  // Gives the process at `psp` its program's file name: in the trace, and from DOS 4.0 on in
  // the name field of its memory block's header, without the extension.
  void NameProcess(uint16_t psp, const std::string& file_name);

  // The drive the call in `r` touches, and whether it writes there.
  DriveUse DriveUseOf(const Regs& r);
  // Raises the critical error of a not-ready or write-protected drive the call touches; true
  // when the call must not go on, `r` holding its failure.
  bool StrikesDriveFault(Regs& r);
  // The path at an address made full; 0 or the DOS error.
  uint16_t ResolvePathAt(uint16_t segment, uint16_t offset, DosPath* resolved) const {
    return directories_.Resolve(PathAt(segment, offset), resolved);
  }

  // Exec (dos_exec.cpp).
  enum : uint8_t { kLoadAndRun = 0, kLoadOnly = 1, kLoadOverlay = 3 };
  // 4Bh: loads the program at `path` with the parameter block at `block`; `mode` 0 runs it and
  // comes back when it has ended, 1 and 3 as below. Returns 0 or the DOS error.
  uint16_t Exec(uint8_t mode, const std::string& path, uint32_t block);
  uint16_t LoadOnly(uint16_t child, const ProgramEntry& entry, uint32_t block);
  uint16_t LoadOverlay(const std::vector<uint8_t>& image, uint32_t block);
  // Copies the FCBs that the parameter block at `block` names into the child's PSP.
  void CopyFcbs(uint32_t block, uint16_t child);
  // For an exec that the current process's own code makes: throws MachineFault unless the
  // frame of its INT 21h lies in the process's memory blocks. A child may use all memory DOS
  // gives it, so a parent whose stack lies outside its own blocks would find it overwritten.
  void CheckCallerStackIsItsOwn() const;
  // The owner of the memory block that holds a linear address: a PSP, 0 for a free block or
  // memory outside the arena.
  uint16_t OwnerAt(uint32_t linear) const;
  // Runs the loaded child at `child` until it ends: a host program, or else real
  // code on the CPU, with the caller's CPU state kept around it.
  void RunChild(uint16_t child, const HostProgram& host_program, const ProgramEntry& entry);

  // The file functions over the files service: 3Ch to 43h, 45h, 46h, 56h, 57h, 5Ah, 5Bh, 6Ch.
  void FileFunction(Regs& r);
  // The path a program gave at an address.
  std::string PathAt(uint16_t segment, uint16_t offset) const;
  // The system file a handle of the current process points to, or nullptr.
  SystemFile* FileOfHandle(uint16_t handle) {
    return files_.table().FileOf(processes_.Current(), handle);
  }

  Pc& machine_;
  Memory& memory_;
  HostPrograms host_programs_;
  Clock clock_;
  Console console_;
  MemoryArena arena_;
  Files files_;
  DirectorySearches searches_;
  uint8_t major_, minor_;
  bool break_on_;
  bool break_pending_ = false;
  uint16_t top_segment_;
  std::vector<std::string> environment_;
  std::string program_path_;
  Directories directories_;
  Devices devices_;
  Processes processes_;
  uint16_t last_error_ = 0;  // for function 59h
  FarPtr parent_return_;
  FarPtr exec_return_;
  std::vector<DosFault> faults_;
  std::function<void(Regs&, int)> on_call_;
  std::vector<DosCallRecord> trace_;
  int calls_ = 0;
  int critical_error_questions_ = 0;
};

}  // namespace sim
