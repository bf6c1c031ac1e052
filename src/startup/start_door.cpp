#include "start_door.h"

#include "files/text_file.h"
#include "installer/print.h"
#include "installer/error_stop.h"
#include "installer/locations.h"
#include "replace_program.h"

void WriteStartupBatch(Text main_dir) {
  Text path = Concat(main_dir, Literal("\\tovimdgo.bat"));
  SetLocation(kAtStartupBatch + kOldFile);
  DeleteFiles(path);
  SetLocation(kAtStartupBatch + kOpening);
  OpenForAppend(path);
  SetLocation(kAtStartupBatch + kWriting);
  WriteLine(Literal("@echo off"));
  SetLocation(kAtStartupBatch + kWriting + 1);
  WriteLine(Left(main_dir, 2));
  SetLocation(kAtStartupBatch + kWriting + 2);
  WriteLine(Concat(Literal("cd "), main_dir));
  SetLocation(kAtStartupBatch + kWriting + 3);
  WriteLine(Literal("tovimbra tovimbra.cnf"));
  SetLocation(kAtStartupBatch + kClosing);
  Close();
}

void StartDoor(Text main_dir) {
  PrintMessage("Starting Tovimbra up now...");
  WriteStartupBatch(main_dir);
  SetLocation(kAtReplaceProgram);
  ReplaceProgram(Literal("tovimbra.exe tovimbra.cnf"));
}
