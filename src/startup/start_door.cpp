#include "start_door.h"

#include "config/text_file.h"
#include "installer/console.h"
#include "installer/error_stop.h"
#include "installer/locations.h"
#include "replace_program.h"

void WriteStartupBatch(Text main_dir) {
  Text path = Concat(main_dir, Literal("\\tovimdgo.bat"));
  SetLocation(kAtDeleteStartupBatch);
  DeleteFiles(path);
  SetLocation(kAtOpenStartupBatch);
  OpenForAppend(path);
  SetLocation(kAtWriteStartupBatch);
  WriteLine(Literal("@echo off"));
  SetLocation(kAtWriteStartupBatch + 1);
  WriteLine(Left(main_dir, 2));
  SetLocation(kAtWriteStartupBatch + 2);
  WriteLine(Concat(Literal("cd "), main_dir));
  SetLocation(kAtWriteStartupBatch + 3);
  WriteLine(Literal("tovimbra tovimbra.cnf"));
  SetLocation(kAtCloseStartupBatch);
  Close();
}

void StartDoor(Text main_dir) {
  PrintLine(Literal("Starting Tovimbra up now..."));
  WriteStartupBatch(main_dir);
  SetLocation(kAtReplaceProgram);
  ReplaceProgram(Literal("tovimbra.exe tovimbra.cnf"));
}
