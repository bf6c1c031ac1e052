#include "dosbox_runner.h"

#include <string.h>

#include <utility>

#include "host_files.h"
#include "sim/dos/drive.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

extern char** environ;

namespace e2e {
namespace {

std::string BatchFile(const std::string& key_words, const DosRun& run, const std::string& program) {
  // No redirect is put on an IF line: this DOSBox creates the file of such a redirect even
  // when the condition is false.
  return BatchFileRun(key_words, run, program) + "exit\r\n" +
         ":nokeys\r\necho KEYS.COM failed > \\NOKEYS.TXT\r\nexit\r\n";
}

std::string Config(const std::string& drive_folder, const std::vector<DosMount>& mounts,
                   const DosRun& run) {
  std::string conf =
      "[sdl]\n"
      "output=surface\n"
      "[dosbox]\n"
      "machine=svga_s3\n"
      "memsize=16\n"
      "[cpu]\n"
      "cycles=" +
      Cycles(run) +
      "\n"
      "[mixer]\n"
      "nosound=true\n"
      "[midi]\n"
      "mpu401=none\n"
      "mididevice=none\n"
      "[dos]\n"
      "keyboardlayout=none\n"
      "[autoexec]\n"
      "mount c \"" +
      drive_folder + "\"\n";
  for (const DosMount& mount : mounts)
    conf += std::string("mount ") + mount.letter + " \"" + mount.folder + "\"\n";
  conf += "c:\n";
  for (const std::string& line : run.before) conf += line + "\n";
  conf += "RUN.BAT\nexit\n";
  return conf;
}

// Runs DOSBox on the config with no window and no sound and waits for it, for at most
// `limit_seconds`. Returns false with *problem set when it could not start, or had to be
// killed. Its output goes to `log_path`.
bool RunDosbox(const std::string& dosbox, const std::string& conf_path, const std::string& home,
               const std::string& log_path, int limit_seconds, double* seconds,
               std::string* problem) {
  tovim_test::ChildRun child;
  child.args = {dosbox, "-conf", conf_path, "-noconsole", "-exit"};
  for (char** e = environ; *e; ++e) {
    if (strncmp(*e, "SDL_VIDEODRIVER=", 16) == 0 || strncmp(*e, "SDL_AUDIODRIVER=", 16) == 0 ||
        strncmp(*e, "HOME=", 5) == 0)
      continue;
    child.env.push_back(*e);
  }
  child.env.push_back("SDL_VIDEODRIVER=dummy");
  child.env.push_back("SDL_AUDIODRIVER=dummy");
  // DOSBox may keep settings under the home folder; give it the run's own.
  child.env.push_back("HOME=" + home);
  child.log_path = log_path;
  child.limit_seconds = limit_seconds;
  const tovim_test::ChildEnd end = tovim_test::RunChild(child);
  *seconds = end.seconds;
  *problem = end.problem;
  return end.ended;
}

// Runs the program in DOSBox with the drives, files and batch file of `run` in the folder
// `root`, and reads back what the run left into *result.
void RunInFolder(const HostPaths& host, const DosRun& run, const std::string& key_words,
                 const std::string& root, DosRunResult* result) {
  const std::string drive = root + "/c";
  const std::string program =
      run.program.empty() ? sim::UpperCase(BaseName(run.program_path)) : run.program;
  const std::string start = HostPath(drive, run.start_directory);
  MakeDirectories(start);
  for (const std::string& directory : run.directories) MakeDirectories(HostPath(drive, directory));

  if ((!run.program_path.empty() && !CopyFile(run.program_path, start + "/" + program)) ||
      !CopyFile(host.keys_com, drive + "/KEYS.COM") ||
      !CopyFile(host.rundump_com, drive + "/RUNDUMP.COM")) {
    result->problem = "cannot copy " + run.program_path + ", " + host.keys_com + " and " +
                      host.rundump_com + " to " + drive;
    return;
  }
  for (const DosFile& file : run.files) {
    if (!PutFile(drive, file)) {
      result->problem = "cannot put " + file.path + " on drive C: in " + drive;
      return;
    }
  }
  const std::vector<DosMount> mounts = MountFolders(root, run.mounts);
  if (!WriteText(drive + "/RUN.BAT", BatchFile(key_words, run, program)) ||
      !WriteText(root + "/dosbox.conf", Config(drive, mounts, run))) {
    result->problem = "cannot write the batch file and config in " + root;
    return;
  }

  const std::string log_path = root + "/dosbox.log";
  bool ran = RunDosbox(host.dosbox, root + "/dosbox.conf", root, log_path, run.time_limit_seconds,
                       &result->seconds, &result->problem);
  tovim_test::ReadHostFile(log_path, &result->log);
  ReadBack(drive, mounts, result);
  if (ran) ReadRecord(drive, result);
}

}  // namespace

DosRunResult RunInDosbox(const HostPaths& host, const DosRun& run) {
  DosRunResult result;
  std::string key_words;
  if (!KeyWords(run.keys, &key_words, &result.problem)) return result;
  if (!run.keys_when_shown.empty()) {
    result.problem = "DOSBox cannot type keys while the program runs";
    return result;
  }
  if (!run.cpu_type.empty()) {
    result.problem = "DOSBox 0.74 has no CPU type " + run.cpu_type;
    return result;
  }

  tovim_test::TempFolder root("e2e");
  if (root.path().empty()) {
    result.problem = "cannot make a folder for the run";
    return result;
  }
  RunInFolder(host, run, key_words, root.path(), &result);
  if (!result.ok) result.problem += " (files kept in " + root.Keep() + ")";
  return result;
}

}  // namespace e2e
