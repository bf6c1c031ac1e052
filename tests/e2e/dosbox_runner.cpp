#include "dosbox_runner.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <utility>

#include "sim/keys.h"

extern char** environ;

namespace e2e {
namespace {

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), std::streamsize(size));
  return bool(out);
}

bool WriteText(const std::string& path, const std::string& text) {
  return WriteFile(path, text.data(), text.size());
}

bool CopyFile(const std::string& from, const std::string& to) {
  std::vector<uint8_t> bytes;
  return ReadFile(from, &bytes) && WriteFile(to, bytes.data(), bytes.size());
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// DOS programs name their files in capitals, but DOSBox may create a file on the host with
// the case the program used; look it up as DOS would, without regard to case.
std::string FindInFolder(const std::string& folder, const std::string& dos_name) {
  std::string found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (Upper(entry->d_name) == dos_name) found = folder + "/" + entry->d_name;
    closedir(dir);
  }
  return found;
}

void RemoveTree(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      std::string child = path + "/" + name;
      struct stat st;
      if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        RemoveTree(child);
      else
        unlink(child.c_str());
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

// The host path of a DOS path below the root of the drive in `folder`.
std::string HostPath(const std::string& folder, const std::string& dos_path) {
  std::string path = folder;
  if (!dos_path.empty()) path += "/" + dos_path;
  for (size_t i = folder.size(); i < path.size(); ++i)
    if (path[i] == '\\') path[i] = '/';
  return path;
}

// Makes the directory at `path` and every one above it that is missing.
bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool PutFile(const std::string& folder, const DosFile& file) {
  const std::string path = HostPath(folder, file.path);
  return MakeDirectories(path.substr(0, path.find_last_of('/'))) &&
         WriteFile(path, file.bytes.data(), file.bytes.size());
}

// Adds every directory and file below `folder` to *tree, by its DOS path (`prefix` and the
// names in capitals, joined by backslashes).
void CollectTree(const std::string& folder, const std::string& prefix, DosTree* tree) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string host = folder + "/" + name;
    const std::string dos = prefix + Upper(name);
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      tree->directories.insert(dos);
      CollectTree(host, dos + "\\", tree);
    } else {
      ReadFile(host, &tree->files[dos]);
    }
  }
  closedir(dir);
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \r\n") - first + 1);
}

// The KEYS.COM command tail for the key text: one BIOS word per key.
bool KeyWords(const std::string& keys, std::string* words, std::string* problem) {
  std::vector<sim::KeyPress> presses;
  std::string error;
  if (!sim::ParseKeys(keys, &presses, &error)) {
    *problem = "bad key text: " + error;
    return false;
  }
  for (const sim::KeyPress& press : presses) {
    if (press.is_break()) {
      // The BIOS raises a break from its keyboard interrupt, not from the buffer, and DOSBox
      // ignores Ctrl+Break altogether, so typing ahead cannot deliver one.
      *problem = "Ctrl+Break cannot be typed ahead in DOSBox";
      return false;
    }
    char word[6];
    snprintf(word, sizeof word, " %04X", unsigned(press.bios_word));
    *words += word;
  }
  return true;
}

std::string BatchFile(const std::string& key_words, const DosRun& run,
                      const std::string& program) {
  // DOS batch files want CR LF line ends. The DOS version goes to a file first, so that a
  // test can tell that a faked version took effect. No redirect is put on an IF line: this
  // DOSBox creates the file of such a redirect even when the condition is false. The
  // runner's own files stay in the root, whatever the start directory.
  std::string bat = "@echo off\r\nver > \\DOSVER.TXT\r\n";
  if (!run.path.empty()) bat += "set PATH=" + run.path + "\r\n";
  if (!run.start_directory.empty()) bat += "cd \\" + run.start_directory + "\r\n";
  if (!key_words.empty()) {
    bat += "\\KEYS" + key_words + "\r\n";
    bat += "if errorlevel 1 goto nokeys\r\n";
  }
  bat += "\\RUNDUMP \\RESULT.BIN " + program + (run.args.empty() ? "" : " " + run.args) +
         "\r\n";
  for (const std::string& line : run.after) bat += line + "\r\n";
  bat += "exit\r\n";
  bat += ":nokeys\r\necho KEYS.COM failed > \\NOKEYS.TXT\r\nexit\r\n";
  return bat;
}

// The host folder of each further drive: the caller's, or a new empty one in `root`.
std::vector<DosMount> MountFolders(const std::string& root, const std::vector<DosMount>& mounts) {
  std::vector<DosMount> resolved;
  for (const DosMount& mount : mounts) {
    std::string folder = mount.folder;
    if (folder.empty()) {
      folder = root + "/drive-" + char(tolower(mount.letter));
      MakeDirectories(folder);
    }
    resolved.push_back({char(toupper(mount.letter)), folder});
  }
  return resolved;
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
      "cycles=max\n"
      "[mixer]\n"
      "nosound=true\n"
      "[midi]\n"
      "mpu401=none\n"
      "mididevice=none\n"
      "[dos]\n"
      "keyboardlayout=none\n"
      "[autoexec]\n"
      "mount c \"" + drive_folder + "\"\n";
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
  // Everything the child needs is built before fork, so that the child only calls exec.
  std::vector<std::string> args = {dosbox, "-conf", conf_path, "-noconsole", "-exit"};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (strncmp(*e, "SDL_VIDEODRIVER=", 16) == 0 || strncmp(*e, "SDL_AUDIODRIVER=", 16) == 0 ||
        strncmp(*e, "HOME=", 5) == 0)
      continue;
    env.push_back(*e);
  }
  env.push_back("SDL_VIDEODRIVER=dummy");
  env.push_back("SDL_AUDIODRIVER=dummy");
  // DOSBox may keep settings under the home folder; give it the run's own.
  env.push_back("HOME=" + home);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int null_in = open("/dev/null", O_RDONLY);
  if (log < 0 || null_in < 0) {
    *problem = "cannot open " + log_path + " or /dev/null";
    return false;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // its own group, so that a kill reaches anything it started
    dup2(null_in, 0);
    dup2(log, 1);
    dup2(log, 2);
    execve(argv[0], argv.data(), envp.data());
    static const char kFailed[] = "exec of dosbox failed\n";
    (void)!write(2, kFailed, sizeof kFailed - 1);
    _exit(127);
  }
  close(log);
  close(null_in);
  if (pid < 0) {
    *problem = std::string("fork failed: ") + strerror(errno);
    return false;
  }
  setpgid(pid, pid);

  auto deadline = start + std::chrono::seconds(limit_seconds);
  int status = 0;
  bool finished = false;
  while (!finished) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      finished = true;
    } else if (done < 0 && errno != EINTR) {
      *problem = std::string("waitpid failed: ") + strerror(errno);
      return false;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      *problem = "DOSBox did not finish within " + std::to_string(limit_seconds) +
                 " s and was killed; the program probably waited for a key it never got, or "
                 "ran away";
      return false;
    } else {
      struct timespec pause = {0, 20 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    *problem = "could not start " + dosbox;
    return false;
  }
  return true;
}

}  // namespace

DosRunResult RunInDosbox(const HostPaths& host, const DosRun& run) {
  DosRunResult result;
  std::string key_words;
  if (!KeyWords(run.keys, &key_words, &result.problem)) return result;

  const char* tmp = getenv("TMPDIR");
  std::string root_template = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovim-e2e-XXXXXX";
  if (!mkdtemp(&root_template[0])) {
    result.problem = "cannot make a folder from " + root_template;
    return result;
  }
  const std::string root = root_template;
  const std::string drive = root + "/c";
  const std::string program =
      run.program.empty() ? Upper(BaseName(run.program_path)) : run.program;
  const std::string start = HostPath(drive, run.start_directory);
  MakeDirectories(start);
  for (const std::string& directory : run.directories) MakeDirectories(HostPath(drive, directory));

  if ((!run.program_path.empty() && !CopyFile(run.program_path, start + "/" + program)) ||
      !CopyFile(host.keys_com, drive + "/KEYS.COM") ||
      !CopyFile(host.rundump_com, drive + "/RUNDUMP.COM")) {
    result.problem = "cannot copy " + run.program_path + ", " + host.keys_com + " and " +
                     host.rundump_com + " to " + drive;
    return result;
  }
  for (const DosFile& file : run.files) {
    if (!PutFile(drive, file)) {
      result.problem = "cannot put " + file.path + " on drive C: in " + drive;
      return result;
    }
  }
  const std::vector<DosMount> mounts = MountFolders(root, run.mounts);
  if (!WriteText(drive + "/RUN.BAT", BatchFile(key_words, run, program)) ||
      !WriteText(root + "/dosbox.conf", Config(drive, mounts, run))) {
    result.problem = "cannot write the batch file and config in " + root;
    return result;
  }

  const std::string log_path = root + "/dosbox.log";
  bool ran = RunDosbox(host.dosbox, root + "/dosbox.conf", root, log_path,
                       run.time_limit_seconds, &result.seconds, &result.problem);
  std::vector<uint8_t> bytes;
  if (ReadFile(log_path, &bytes)) result.log.assign(bytes.begin(), bytes.end());
  if (ReadFile(FindInFolder(drive, "DOSVER.TXT"), &bytes))
    result.dos_version = Trim(std::string(bytes.begin(), bytes.end()));

  DosTree c_tree;
  CollectTree(drive, "", &c_tree);
  result.files = std::move(c_tree.files);
  for (const DosMount& mount : mounts) CollectTree(mount.folder, "", &result.drives[mount.letter]);
  std::string record_path = FindInFolder(drive, "RESULT.BIN");
  if (ran) {
    if (!FindInFolder(drive, "NOKEYS.TXT").empty()) {
      result.problem = "KEYS.COM could not store all the keys (the BIOS buffer holds 15)";
    } else if (record_path.empty() || !ReadFile(record_path, &bytes)) {
      result.problem = "RUNDUMP.COM left no RESULT.BIN";
    } else if (ParseDumpRecord(bytes, &result.record, &result.problem)) {
      result.ok = true;
      result.screen = ScreenText(result.record);
      result.cursor_row = result.record.cursor_row + 1;
      result.cursor_col = result.record.cursor_col + 1;
    }
  }
  if (result.ok)
    RemoveTree(root);
  else
    result.problem += " (files kept in " + root + ")";
  return result;
}

}  // namespace e2e
