#include "host_files.h"

#include <ctype.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "sim/dos/drive.h"
#include "sim/pc/keys.h"
#include "tests/support/whole_file.h"

namespace e2e {

using tovim_test::ReadHostFile;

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
  return ReadHostFile(from, &bytes) && WriteFile(to, bytes.data(), bytes.size());
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FindInFolder(const std::string& folder, const std::string& dos_name) {
  std::string found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (sim::UpperCase(entry.path().filename().string()) == dos_name) found = entry.path().string();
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
      ReadHostFile(host, &tree->files[dos]);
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
  bat += "\\RUNDUMP \\RESULT.BIN " + program + (run.args.empty() ? "" : " " + run.args) + "\r\n";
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

void ReadBack(const std::string& drive, const std::vector<DosMount>& mounts, DosRunResult* result) {
  std::vector<uint8_t> bytes;
  if (ReadHostFile(FindInFolder(drive, "DOSVER.TXT"), &bytes))
    result->dos_version = Trim(std::string(bytes.begin(), bytes.end()));
  DosTree c_tree;
  CollectTree(drive, "", &c_tree);
  result->files = std::move(c_tree.files);
  for (const DosMount& mount : mounts) CollectTree(mount.folder, "", &result->drives[mount.letter]);
}

bool ReadRecord(const std::string& drive, DosRunResult* result) {
  std::vector<uint8_t> bytes;
  std::string record_path = FindInFolder(drive, "RESULT.BIN");
  if (!FindInFolder(drive, "NOKEYS.TXT").empty()) {
    result->problem = "KEYS.COM could not store all the keys (the BIOS buffer holds 15)";
  } else if (record_path.empty() || !ReadHostFile(record_path, &bytes)) {
    result->problem = "RUNDUMP.COM left no RESULT.BIN";
  } else if (ParseDumpRecord(bytes, &result->record, &result->problem)) {
    result->ok = true;
    result->screen = ScreenText(result->record);
    result->cursor_row = result->record.cursor_row + 1;
    result->cursor_col = result->record.cursor_col + 1;
  }
  return result->ok;
}

}  // namespace e2e
