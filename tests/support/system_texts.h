// Every text the installer shows or writes, kept once for every test: the start-up refusals,
// the first screen, the drive question, the progress messages, the loader's one message, the
// lines of the start-up batch file, the command lines it hands the interpreter and the words
// of its error report. Written out here on their own, not taken from the installer's sources
// (src/), so that a changed letter there fails the tests instead of passing through both; a
// message that changes on purpose is changed here alone.
#pragma once

#include <string>
#include <vector>

namespace tovim_test {

// ---- before the first screen, through DOS's string output, with no line end ---------------

inline const std::string kNoDos2Message = "No DOS 2.0+";
inline const std::string kTooBigMessage = "Program too big";

// ---- the first screen ----------------------------------------------------------------------

inline const std::string kBanner = "Tovimbra STANDARD Installation Assistant";
inline const std::string kCreditNotice =
    "Copyright (C) 2026 The Tovimbra Team.  Free to copy with the door.";
inline const std::string kIntroduction1 =
    "To install Tovimbra in a standard setup, I need only one (1) piece of";
inline const std::string kIntroduction2 = "information from you:";

// ---- the drive question --------------------------------------------------------------------

// The prompt as its row reads before a key is typed: the question, which ends with a blank,
// then "?" and a blank; typing starts right after it (column 60 on 80 columns).
inline const std::string kPrompt = "Which DRIVE to use for your Tovimbra CDRom Door, e.g., C ? ";
// The two lines printed for an empty answer.
inline const std::string kNoAnswer1 = "You must specify your DRIVE where I am to make the TOVIM";
inline const std::string kNoAnswer2 = "subdirectories.  Thanks!";

// ---- the directory step and the extraction -------------------------------------------------

inline const std::string kMakingMain = "Making your MAIN Tovimbra subdirectory...";
inline const std::string kMakingTemporary = "Making your TEMPORARY Tovimbra subdirectories...";
inline const std::string kMakingHold = "Making your HOLD Tovimbra subdirectory...";
inline const std::string kDirectoriesMade = "Subdirectories are made.  Thanks.";
inline const std::string kUnarchieving = "Unarchieving TOVIFILZ.ZIP to appropriate subdirectory.";

// The four messages of the directory step, in their order.
inline const std::vector<std::string> kDirectoryMessages = {kMakingMain, kMakingTemporary,
                                                            kMakingHold, kDirectoriesMade};

// The five messages up to the interpreter call, in their order.
inline const std::vector<std::string> kMessagesToTheExtraction = {
    kMakingMain, kMakingTemporary, kMakingHold, kDirectoriesMade, kUnarchieving};

// The extraction command for the start directory `source` (no trailing backslash) and
// `main_dir`, as the interpreter receives it behind "/C ".
inline std::string ExpectedExtractionCommand(const std::string& source,
                                             const std::string& main_dir) {
  return "pkunzip " + source + "\\tovifilz.zip " + main_dir;
}

// ---- the configuration edits ---------------------------------------------------------------

inline const std::string kModifyingCompanion = "Modifying QUORVEL.CNF...";
inline const std::string kModifyingConfiguration = "Modifying TOVIMBRA.CNF...";
inline const std::string kModifyingSettings = "Modifying TOVIMBRA.CFG...";
// What the three messages begin with, for a test that sees none of them on the screen.
inline const std::string kModifyingWord = "Modifying";

// ---- the door's start ----------------------------------------------------------------------

inline const std::string kStartingDoor = "Starting Tovimbra up now...";
// What the resident loader prints when DOS refuses to load COMSPEC.
inline const std::string kCannotLoadComspec = "Cannot load COMSPEC";
// The one command line the installer replaces itself with.
inline const std::string kDoorCommandLine = "tovimbra.exe tovimbra.cnf";

// The four lines of the start-up batch file for `main_dir` (for instance C:\tovim).
inline std::vector<std::string> ExpectedBatchLines(const std::string& main_dir) {
  return {"@echo off", main_dir.substr(0, 2), "cd " + main_dir, "tovimbra tovimbra.cnf"};
}

// The batch file's bytes: each of its lines followed by CR LF, nothing after the last.
inline std::string ExpectedBatchFile(const std::string& main_dir) {
  std::string bytes;
  for (const std::string& line : ExpectedBatchLines(main_dir)) bytes += line + "\r\n";
  return bytes;
}

// ---- the error report ----------------------------------------------------------------------

// The report's first word and what comes before its location number.
inline const std::string kErrorWord = "Error";
inline const std::string kAtLocation = " at pgm-ctr:";

}  // namespace tovim_test
