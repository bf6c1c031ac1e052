// Runs the installer in DOSBox on a package, as an operator would: drive C: holds C:\INSTALL
// with TOVINST.COM and tovifilz.zip and C:\TOOLS with PKUNZIP.COM on the PATH, and an empty
// host folder stands for the drive the door goes on. scripts/run builds and calls it.
//
// The installer ends by starting the door through the command interpreter, which looks for it
// on the current drive: started from C:\INSTALL, it does not find the door on the drive
// installed on, as designed. So the headless run then starts the door as the operator does
// later, with L:\TOVIM\TOVIMDGO.BAT, and reports what the door recorded in its DOOR.LOG.
//
// Usage: tovim_run [--window] [--drive L] [--package FILE] [--target DIR] [--no-door]
//   --window        open a DOSBox window for a person to answer and watch; without it the
//                   answer is typed, DOSBox runs headless, and the final screen, the files
//                   made on the drive and what the door recorded are printed
//   --drive L       the drive to answer with and to mount the target folder as (default D)
//   --package FILE  the archive to install from (default the sample package of the build)
//   --target DIR    the host folder for the drive; it must be empty or missing (default a
//                   folder of the build, emptied first)
//   --no-door       leave out the start of the door with TOVIMDGO.BAT (for a package whose
//                   door waits for a caller and would keep DOSBox open)
// Exit code: 0 the run was made (whatever the installer did), 1 DOSBox failed or the run gave
// no record, 2 a bad command line, an unreadable package or a target folder that is not empty.

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "artefact_paths.h"
#include "dosbox_runner.h"
#include "host_files.h"
#include "tests/support/door_log.h"
#include "tests/support/whole_file.h"

namespace {

struct Options {
  bool window = false;
  char drive = 'D';
  std::string package = TOVIFILZ_ZIP_PATH;
  std::string target;
  bool start_door = true;
};

const char kUsage[] =
    "usage: tovim_run [--window] [--drive L] [--package FILE] [--target DIR] [--no-door]";

// Reads the command line into *options; returns "" or what is wrong with it.
std::string ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--window") {
      options->window = true;
    } else if (arg == "--drive" && has_value) {
      const std::string letter = argv[++i];
      if (letter.size() != 1 || !isalpha(static_cast<unsigned char>(letter[0])))
        return "--drive takes one letter, not \"" + letter + "\"";
      options->drive = char(toupper(static_cast<unsigned char>(letter[0])));
      // C: holds the installer and Z: is DOSBox's own drive.
      if (options->drive == 'C' || options->drive == 'Z')
        return std::string("drive ") + options->drive + ": is taken in this DOSBox set-up";
    } else if (arg == "--package" && has_value) {
      options->package = argv[++i];
    } else if (arg == "--target" && has_value) {
      options->target = argv[++i];
    } else if (arg == "--no-door") {
      options->start_door = false;
    } else {
      return std::string("unknown option or missing value: ") + arg + "\n" + kUsage;
    }
  }
  return "";
}

// The whole of a regular file into *bytes; "" or why it cannot be read.
std::string ReadPackage(const std::string& path, std::vector<uint8_t>* bytes) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return "the package " + path + " is not there: " + strerror(errno);
  if (!S_ISREG(st.st_mode)) return "the package " + path + " is not a file";
  if (!tovim_test::ReadHostFile(path, bytes) || bytes->size() != size_t(st.st_size))
    return "the package " + path + " cannot be read";
  return "";
}

// The names in a folder; false when it cannot be opened.
bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names->push_back(entry.path().filename().string());
  return !error;
}

// Makes the target folder ready: a folder given on the command line must be empty or
// missing; the build's own folder is emptied. Returns "" or why it cannot be used.
std::string PrepareTarget(Options* options) {
  if (options->target.empty()) {
    options->target = TOVIM_RUN_DEFAULT_TARGET;
    e2e::RemoveTree(options->target);
  }
  struct stat st;
  if (stat(options->target.c_str(), &st) == 0) {
    std::vector<std::string> names;
    if (!S_ISDIR(st.st_mode) || !ListFolder(options->target, &names))
      return "the target " + options->target + " is not a folder that can be read";
    if (!names.empty())
      return "the target folder " + options->target + " is not empty; give an empty one";
  } else if (!e2e::MakeDirectories(options->target)) {
    return "cannot make the target folder " + options->target + ": " + strerror(errno);
  }
  char* absolute = realpath(options->target.c_str(), nullptr);
  if (!absolute) return "cannot resolve " + options->target;
  options->target = absolute;
  free(absolute);
  return "";
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Prints the folders and files below `folder`, one a line with its size, indented by depth.
void PrintTree(const std::string& folder, const std::string& indent) {
  std::vector<std::string> names;
  ListFolder(folder, &names);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      printf("%s%s/\n", indent.c_str(), name.c_str());
      PrintTree(path, indent + "  ");
    } else {
      printf("%s%-14s %8lld bytes\n", indent.c_str(), name.c_str(), (long long)st.st_size);
    }
  }
}

// The door's main directory on the drive installed on, as DOS names it.
std::string MainDir(const Options& options) { return std::string(1, options.drive) + ":\\TOVIM"; }

// Prints the lines of a batch file, indented; nothing when it is not there.
void PrintBatchFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    printf("  |%s\n", line.c_str());
  }
}

// Reports what the door recorded in DOOR.LOG in the main directory, or that it left none.
void PrintDoorRecord(const Options& options) {
  const std::string host_log = options.target + "/TOVIM/DOOR.LOG";
  const std::string dos_log = MainDir(options) + "\\DOOR.LOG";
  e2e::DoorLog log;
  std::string error;
  struct stat st;
  if (stat(host_log.c_str(), &st) != 0) {
    printf("The door did not start: it left no %s.\n", dos_log.c_str());
  } else if (!e2e::ParseDoorLog(tovim_test::HostFileBytes(host_log), &log, &error)) {
    printf("The door left a %s that cannot be read: %s\n", dos_log.c_str(), error.c_str());
  } else {
    printf("The door started and recorded in %s:\n", dos_log.c_str());
    printf("  current drive      %c:\n", log.drive);
    printf("  current directory  \\%s\n", log.directory.c_str());
    printf("  command tail       \"%s\"\n", log.tail.c_str());
  }
}

int RunHeadless(const Options& options, const std::vector<uint8_t>& package) {
  e2e::DosRun run;
  run.program_path = TOVINST_COM_PATH;
  run.start_directory = "INSTALL";
  run.path = "C:\\TOOLS;Z:\\";
  run.files = {{"INSTALL\\TOVIFILZ.ZIP", package},
               {"TOOLS\\PKUNZIP.COM", tovim_test::HostFileBytes(PKUNZIP_COM_PATH)}};
  run.mounts = {{options.drive, options.target}};
  run.keys = std::string(1, char(tolower(options.drive))) + "\r";
  // A batch file needs CALL to come back to the runner's own batch file.
  if (options.start_door) run.after = {"call " + MainDir(options) + "\\TOVIMDGO.BAT"};
  run.time_limit_seconds = 60;
  printf("TOVINST.COM runs in C:\\INSTALL, headless, and is answered \"%c\".\n",
         tolower(options.drive));
  fflush(stdout);
  const e2e::DosRunResult result =
      e2e::RunInDosbox({TOVIM_E2E_DOSBOX, KEYS_COM_PATH, RUNDUMP_COM_PATH}, run);
  if (!result.ok) {
    fprintf(stderr, "tovim_run: %s\n%sDOSBox printed:\n%s", result.problem.c_str(),
            options.start_door ? "(a door that waits for a caller keeps DOSBox open: try "
                                 "--no-door)\n"
                               : "",
            result.log.c_str());
    return 1;
  }
  size_t rows = result.screen.size();
  while (rows > 0 && result.screen[rows - 1].empty()) --rows;
  printf(
      "The screen when it had ended (its last step has the command interpreter start the\n"
      "door; the interpreter looks on the current drive, C:, so it does not find it):\n");
  for (size_t row = 0; row < rows; ++row) printf("  |%s\n", result.screen[row].c_str());
  printf("Cursor at row %d, column %d; exit code %d.\n\n", result.cursor_row, result.cursor_col,
         int(result.record.exit_code));
  if (options.start_door) {
    printf("Then, as the operator does, the run called %s\\TOVIMDGO.BAT, which reads:\n",
           MainDir(options).c_str());
    PrintBatchFile(options.target + "/TOVIM/TOVIMDGO.BAT");
    PrintDoorRecord(options);
    printf("\n");
  }
  std::vector<std::string> names;
  ListFolder(options.target, &names);
  printf("Drive %c: (%s) now holds %s\n", options.drive, options.target.c_str(),
         names.empty() ? "nothing." : "these files:");
  PrintTree(options.target, "  ");
  return 0;
}

// Opens DOSBox in a window at the installer's prompt; the person ends it with EXIT.
int RunInWindow(const Options& options, const std::vector<uint8_t>& package) {
  const std::string drive = std::string(TOVIM_RUN_FOLDER) + "/c";
  e2e::RemoveTree(drive);
  if (!e2e::MakeDirectories(drive + "/INSTALL") || !e2e::MakeDirectories(drive + "/TOOLS") ||
      !WriteBytes(drive + "/INSTALL/TOVIFILZ.ZIP", package) ||
      !WriteBytes(drive + "/INSTALL/TOVINST.COM", tovim_test::HostFileBytes(TOVINST_COM_PATH)) ||
      !WriteBytes(drive + "/TOOLS/PKUNZIP.COM", tovim_test::HostFileBytes(PKUNZIP_COM_PATH))) {
    fprintf(stderr, "tovim_run: cannot fill %s\n", drive.c_str());
    return 1;
  }
  const std::string conf_path = std::string(TOVIM_RUN_FOLDER) + "/dosbox-window.conf";
  // No sound device at all: without one on the machine, each would have DOSBox print the
  // sound system's complaints.
  std::ofstream conf(conf_path);
  conf << "[mixer]\nnosound=true\n"
       << "[midi]\nmpu401=none\nmididevice=none\n"
       << "[sblaster]\nsbtype=none\n"
       << "[gus]\ngus=false\n"
       << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
       << "[autoexec]\n"
       << "mount c \"" << drive << "\"\n"
       << "mount " << options.drive << " \"" << options.target << "\"\n"
       << "set PATH=C:\\TOOLS;Z:\\\n"
       << "c:\n"
       << "cd \\INSTALL\n"
       << "TOVINST.COM\n";
  conf.close();
  printf(
      "Drive %c: is %s. Once the installer has ended, %s\\TOVIMDGO.BAT starts the door;\n"
      "type EXIT in DOSBox to close it.\n",
      options.drive, options.target.c_str(), MainDir(options).c_str());
  fflush(stdout);
  // The sound library probes the machine's sound system even with no device configured.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  execlp(TOVIM_E2E_DOSBOX, TOVIM_E2E_DOSBOX, "-conf", conf_path.c_str(), (char*)nullptr);
  fprintf(stderr, "tovim_run: cannot start %s: %s\n", TOVIM_E2E_DOSBOX, strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<uint8_t> package;
  std::string problem = ParseOptions(argc, argv, &options);
  if (problem.empty()) problem = ReadPackage(options.package, &package);
  if (problem.empty()) problem = PrepareTarget(&options);
  if (!problem.empty()) {
    fprintf(stderr, "tovim_run: %s\n", problem.c_str());
    return 2;
  }
  return options.window ? RunInWindow(options, package) : RunHeadless(options, package);
}
