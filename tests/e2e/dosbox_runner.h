// Runs one DOS program inside DOSBox with keys typed ahead, and brings back how it ended and
// the text screen it left.
//
// Each run gets a fresh folder that DOSBox mounts as drive C:. It holds the program, KEYS.COM
// (which puts the keys into the BIOS keyboard buffer before the program starts) and
// RUNDUMP.COM (which runs the program and then records its exit and the screen), and a RUN.BAT
// that calls them in turn. DOSBox runs with no window and no sound, and is killed if it has
// not finished in time: a program that waits for a key it never gets, or runs away, would
// otherwise keep it open for good.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/dump_record.h"

namespace e2e {

// Where the programs and DOSBox itself are on the host.
struct HostPaths {
  std::string dosbox;
  std::string keys_com;
  std::string rundump_com;
};

// A file to put on drive C: before the run, at a DOS path below its root ("INSTALL\A.ZIP");
// the directories on the way are made.
struct DosFile {
  std::string path;
  std::vector<uint8_t> bytes;
};

// A further drive for the run: a host folder that DOSBox mounts under the letter. A folder
// the caller names is the caller's, and the run leaves it in place with whatever the program
// made in it; with no folder named, the drive is a new empty folder of the run's own, removed
// with the rest of the run once it has been read back.
struct DosMount {
  char letter;
  std::string folder;
  // DOSBox-X mounts the drive read-only; DOSBox 0.74 has no such mount.
  bool read_only = false;
};

// Keys typed while the program runs, once `text` shows on the screen, the way a person types
// them: through the keyboard's interrupt, so Ctrl+Break reaches the program's own handler.
// The keys are in the notation of sim::ParseKeys. Only DOSBox-X reads the screen as it runs;
// DOSBox refuses such a run.
struct KeysOnText {
  std::string text;
  std::string keys;
};

// What a drive holds, as DOS names it: the path below the root, in capitals and joined by
// backslashes ("TOVIM\HOLD"), of every directory, and of every file with its bytes.
struct DosTree {
  std::set<std::string> directories;
  std::map<std::string, std::vector<uint8_t>> files;
  // What each further drive held after the run, by its letter in capitals.
  std::map<char, DosTree> drives;
};

struct DosRun {
  // The host file to copy onto drive C:, into the start directory, the DOS name to run there
  // (the file's own name in capitals when left empty) and its command tail. With no file,
  // the name is run as it is, which lets a run try a program that is not there.
  std::string program_path;
  std::string program;
  std::string args;
  // Key text in the notation of sim::ParseKeys, typed before the program starts. The BIOS
  // buffer holds 15 keys, so that is the most a run can type.
  std::string keys;
  // Keys typed later, each set once its text shows, in order.
  std::vector<KeysOnText> keys_when_shown;
  // Commands that the DOSBox autoexec runs on drive C: before RUN.BAT, such as "ver set 2 11"
  // to make DOS report another version.
  std::vector<std::string> before;
  // Commands that RUN.BAT runs after RUNDUMP.COM has written its record, in the same DOSBox
  // session, such as "call D:\TOVIM\TOVIMDGO.BAT" (a batch file needs CALL to come back).
  // What they print is not in the record.
  std::vector<std::string> after;
  // More files and empty directories (DOS paths below the root) for drive C:.
  std::vector<DosFile> files;
  std::vector<std::string> directories;
  // More drives, mounted before anything runs.
  std::vector<DosMount> mounts;
  // The directory of drive C: the program runs in ("" for the root), and the PATH it gets
  // ("" keeps DOSBox's own).
  std::string start_directory;
  std::string path;
  // RUN.BAT clears the screen just before RUNDUMP.COM starts the program, so that the screen
  // holds what the program showed and nothing of the shell's.
  bool clear_screen = false;
  // The emulated CPU's speed in instructions per millisecond; 0 runs it as fast as it goes.
  int cycles = 0;
  // The processor DOSBox-X emulates, its `cputype` ("8086": an 8086, which runs no
  // instruction of a later processor as that one does); "" keeps the emulator's own. DOSBox
  // 0.74 has no 8086 and refuses such a run.
  std::string cpu_type;
  // How long DOSBox may take before it is killed.
  int time_limit_seconds = 30;
};

struct DosRunResult {
  // False when the run could not be made or gave no record; `problem` then says why, and
  // `log` holds what DOSBox printed.
  bool ok = false;
  std::string problem;
  std::string log;
  DumpRecord record;
  std::vector<std::string> screen;  // ScreenText of the record
  int cursor_row = 0;               // from 1
  int cursor_col = 0;               // from 1
  std::string dos_version;          // what VER printed just before the program ran
  double seconds = 0;               // wall time of the DOSBox process
  // DOSBox-X: why each attempt before the last was lost before the program under test
  // started, and the texts whose keys were typed in the last one.
  std::vector<std::string> restarts;
  std::vector<std::string> typed;
  // Every file left on drive C: after the run, by its DOS path below the root in capitals
  // ("TARGET\A.TXT"), the runner's own files included.
  std::map<std::string, std::vector<uint8_t>> files;
  // What each further drive held after the run, by its letter in capitals.
  std::map<char, DosTree> drives;
};

DosRunResult RunInDosbox(const HostPaths& host, const DosRun& run);

}  // namespace e2e
