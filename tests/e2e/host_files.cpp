#include "host_files.h"

#include <ctype.h>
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
#include <filesystem>
#include <fstream>
#include <utility>

#include "sim/dos/drive.h"
#include "sim/pc/keys.h"

namespace e2e {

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

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FindInFolder(const std::string& folder, const std::string& dos_name) {
  std::string found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (sim::UpperCase(entry.path().filename().string()) == dos_name)
      found = entry.path().string();
  return found;
}

void RemoveTree(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

std::string HostPath(const std::string& folder, const std::string& dos_path) {
  std::string path = folder;
  if (!dos_path.empty()) path += "/" + dos_path;
  for (size_t i = folder.size(); i < path.size(); ++i)
    if (path[i] == '\\') path[i] = '/';
  return path;
}

bool MakeDirectories(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  return std::filesystem::is_directory(path, error);
}

bool PutFile(const std::string& folder, const DosFile& file) {
  const std::string path = HostPath(folder, file.path);
  return MakeDirectories(path.substr(0, path.find_last_of('/'))) &&
         WriteFile(path, file.bytes.data(), file.bytes.size());
}

void CollectTree(const std::string& folder, const std::string& prefix, DosTree* tree) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string host = entry.path().string();
    const std::string dos = prefix + sim::UpperCase(entry.path().filename().string());
    if (entry.is_directory(error) && !entry.is_symlink(error)) {
      tree->directories.insert(dos);
      CollectTree(host, dos + "\\", tree);
    } else {
      ReadFile(host, &tree->files[dos]);
    }
  }
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \r\n") - first + 1);
}

std::string Cycles(const DosRun& run) {
  return run.cycles > 0 ? "fixed " + std::to_string(run.cycles) : "max";
}

bool KeyWords(const std::string& keys, std::string* words, std::string* problem) {
  std::vector<sim::KeyPress> presses;
  std::string error;
  if (!sim::ParseKeys(keys, &presses, &error)) {
    *problem = "bad key text: " + error;
    return false;
  }
  for (const sim::KeyPress& press : presses) {
    if (press.is_break()) {
      // The BIOS raises a break from its keyboard interrupt, not from the buffer, so typing
      // ahead cannot deliver one.
      *problem = "Ctrl+Break cannot be typed ahead";
      return false;
    }
    char word[6];
    snprintf(word, sizeof word, " %04X", unsigned(press.bios_word));
    *words += word;
  }
  return true;
}

std::string BatchFileRun(const std::string& key_words, const DosRun& run,
                         const std::string& program) {
  // DOS batch files want CR LF line ends. The runner's own files stay in the root, whatever
  // the start directory.
  std::string bat = "@echo off\r\n";
  if (!run.path.empty()) bat += "set PATH=" + run.path + "\r\n";
  if (!run.start_directory.empty()) bat += "cd \\" + run.start_directory + "\r\n";
  if (!key_words.empty()) {
    bat += "\\KEYS" + key_words + "\r\n";
    bat += "if errorlevel 1 goto nokeys\r\n";
  }
  // Before the started file, so that DOSBox-X, which sometimes traps in CLS, starts a lost
  // attempt again.
  if (run.clear_screen) bat += "cls\r\n";
  bat += "ver > \\DOSVER.TXT\r\n";
  bat += "\\RUNDUMP \\RESULT.BIN " + program + (run.args.empty() ? "" : " " + run.args) +
         "\r\n";
  for (const std::string& line : run.after) bat += line + "\r\n";
  return bat;
}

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

void ReadBack(const std::string& drive, const std::vector<DosMount>& mounts,
              DosRunResult* result) {
  std::vector<uint8_t> bytes;
  if (ReadFile(FindInFolder(drive, "DOSVER.TXT"), &bytes))
    result->dos_version = Trim(std::string(bytes.begin(), bytes.end()));
  DosTree c_tree;
  CollectTree(drive, "", &c_tree);
  result->files = std::move(c_tree.files);
  for (const DosMount& mount : mounts)
    CollectTree(mount.folder, "", &result->drives[mount.letter]);
}

bool ReadRecord(const std::string& drive, DosRunResult* result) {
  std::vector<uint8_t> bytes;
  std::string record_path = FindInFolder(drive, "RESULT.BIN");
  if (!FindInFolder(drive, "NOKEYS.TXT").empty()) {
    result->problem = "KEYS.COM could not store all the keys (the BIOS buffer holds 15)";
  } else if (record_path.empty() || !ReadFile(record_path, &bytes)) {
    result->problem = "RUNDUMP.COM left no RESULT.BIN";
  } else if (ParseDumpRecord(bytes, &result->record, &result->problem)) {
    result->ok = true;
    result->screen = ScreenText(result->record);
    result->cursor_row = result->record.cursor_row + 1;
    result->cursor_col = result->record.cursor_col + 1;
  }
  return result->ok;
}

std::string NewRunFolder(const std::string& kind) {
  const char* tmp = getenv("TMPDIR");
  std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovim-" + kind + "-XXXXXX";
  return mkdtemp(&name[0]) ? name : "";
}

bool RunChild(const ChildRun& child, double* seconds, int* exit_code, std::string* problem) {
  // Everything the child needs is built before fork, so that the child only calls exec.
  std::vector<std::string> args = child.args, env = child.env;
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);

  int log = open(child.log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int null_in = open("/dev/null", O_RDONLY);
  if (log < 0 || null_in < 0) {
    *problem = "cannot open " + child.log_path + " or /dev/null";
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
    static const char kFailed[] = "exec failed\n";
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

  auto deadline = start + std::chrono::seconds(child.limit_seconds);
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
      *problem = child.args[0] + " did not finish within " + std::to_string(child.limit_seconds) +
                 " s and was killed; the program probably waited for a key it never got, or "
                 "ran away";
      return false;
    } else {
      struct timespec pause = {0, 20 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (*exit_code == 127) {
    *problem = "could not start " + child.args[0];
    return false;
  }
  return true;
}

}  // namespace e2e
