// What both DOS runners do on the host: the folder that stands for a drive, read back as DOS
// names it. The emulator runs as a child process with the time limit of
// tests/support/child_process.h.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "dosbox_runner.h"

namespace e2e {

bool WriteFile(const std::string& path, const void* data, size_t size);
bool WriteText(const std::string& path, const std::string& text);
bool CopyFile(const std::string& from, const std::string& to);
std::string BaseName(const std::string& path);
// The text without the blanks and line ends around it.
std::string Trim(const std::string& text);

// DOS programs name their files in capitals, but the emulator may create a file on the host
// with the case the program used; look it up as DOS would, without regard to case. "" when
// there is none.
std::string FindInFolder(const std::string& folder, const std::string& dos_name);

void RemoveTree(const std::string& path);
// Makes the directory at `path` and every one above it that is missing.
bool MakeDirectories(const std::string& path);
// The host path of a DOS path below the root of the drive in `folder`.
std::string HostPath(const std::string& folder, const std::string& dos_path);
// Writes the file below the root of the drive in `folder`, making the directories on its way.
bool PutFile(const std::string& folder, const DosFile& file);
// Adds every directory and file below `folder` to *tree, by its DOS path (`prefix` and the
// names in capitals, joined by backslashes).
void CollectTree(const std::string& folder, const std::string& prefix, DosTree* tree);

// The configuration's value of cycles for the run's speed.
std::string Cycles(const DosRun& run);

// The KEYS.COM command tail for the key text: one BIOS word per key.
bool KeyWords(const std::string& keys, std::string* words, std::string* problem);

// RUN.BAT up to the commands after the program: the PATH, the start directory, KEYS.COM
// with the keys (on to the label nokeys when they do not all fit), a CLS when the run asks
// for a clear screen, the DOS version into \DOSVER.TXT right before RUNDUMP.COM runs the
// program (so that its file tells both which version DOS reported and that the program was
// about to start), and `run.after`.
std::string BatchFileRun(const std::string& key_words, const DosRun& run,
                         const std::string& program);

// The host folder of each further drive: the caller's, or a new empty one in `root`.
std::vector<DosMount> MountFolders(const std::string& root, const std::vector<DosMount>& mounts);

// Reads back what the run left: the DOS version it wrote, every file of drive C: in `drive`
// and each further drive's tree.
void ReadBack(const std::string& drive, const std::vector<DosMount>& mounts, DosRunResult* result);
// Reads RUNDUMP.COM's record from drive C: in `drive` into *result and sets its screen and
// cursor; false with result->problem set when the keys could not be typed or there is no
// whole record.
bool ReadRecord(const std::string& drive, DosRunResult* result);

}  // namespace e2e
