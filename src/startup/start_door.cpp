#include "start_door.h"

#include "files/file_anew.h"
#include "installer/error_stop.h"
#include "installer/locations.h"
#include "installer/print.h"
#include "replace_program.h"

namespace {

// The drive, then the main directory, made current before the door starts.
Text StartupBatchLine(uint16_t number, Text main_dir) {
  if (number == 1) return Literal("@echo off");
  if (number == 2) return Left(main_dir, 2);
  if (number == 3) return Concat(Literal("cd "), main_dir);
  return Literal("tovimbra tovimbra.cnf");
}

}  // namespace

void WriteStartupBatch(Text main_dir) {
  WriteFileAnew({kAtStartupBatch, main_dir, Literal("\\tovimdgo.bat"), OldFile::kDeletedFirst,
                 nullptr, StartupBatchLine, 4, main_dir});
}

void StartDoor(Text main_dir) {
  PrintMessage("Starting Tovimbra up now...");
  WriteStartupBatch(main_dir);
  SetLocation(kAtReplaceProgram);
  ReplaceProgram(Literal("tovimbra.exe tovimbra.cnf"));
}
