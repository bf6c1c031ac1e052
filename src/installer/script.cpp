#include "script.h"

#include "config/configuration_edits.h"
#include "console.h"
#include "error_stop.h"
#include "fsprep/current_directory.h"
#include "fsprep/directory_step.h"
#include "fsprep/extraction.h"
#include "locations.h"
#include "platform/platform.h"
#include "print.h"
#include "run_end.h"
#include "startup/start_door.h"

namespace {

RunState run;

// Tests of the real program read the run state out of its memory as ten texts, each a
// pointer and a length padded to the pointer's size, and take its size from the image.
static_assert(sizeof(RunState) == 10 * sizeof(Text) && sizeof(Text) == 2 * sizeof(void*),
              "the run state's layout has changed");

void ShowFirstScreen() {
  ClearScreen();
  PrintMessage("Tovimbra STANDARD Installation Assistant");
  PrintMessage("Copyright (C) 2026 The Tovimbra Team.  Free to copy with the door.");
  NewLine();
  PrintMessage("To install Tovimbra in a standard setup, I need only one (1) piece of");
  PrintMessage("information from you:");
  NewLine();
}

// A refusal at start-up: the message through DOS at the cursor, with no line end, and the
// end of the process. Nothing else is shown or done.
[[noreturn]] void Refuse(const char* dollar_ended_message) {
  platform::WriteDosString(dollar_ended_message);
  platform::RestoreHandlers();
  platform::EndProcess();
}

// The run proper, on the program's own stack. Every piece of state is set here, since the
// native build runs the installer many times in one process.
[[noreturn]] void BeginRun() {
  ResetTextStore();
  SetDosVersion(platform::DosMajorVersion());
  SetLocation(0);
  run = RunState{};
  StartConsole(platform::ReadVideoState());
  RunInstallation();
}

}  // namespace

const RunState& CurrentRun() { return run; }

void RunInstallation() {
  CheckBreak();
  ShowFirstScreen();
  SetLocation(kAtCurrentDirectory);
  run.source_dir = CurrentDirectory();
  SetLocation(kAtAskDrive);
  run.drive = AskDrive();
  MakeInstallDirectories(run.drive.paths);
  ExtractPackage(run.source_dir, run.drive.paths.main_dir);
  EditConfigurationFiles(run.drive.paths);
  StartDoor(run.drive.paths.main_dir);
}

void StartUp() {
  // The installer counts, but does no real-number arithmetic: it takes over no divide-error,
  // overflow or coprocessor interrupt, only the keyboard and critical-error ones.
  platform::InstallHandlers();
  if (platform::DosMajorVersion() < 2) Refuse("No DOS 2.0+$");
  if (platform::GrowMemoryBlock() < platform::RequiredParagraphs()) Refuse("Program too big$");
  platform::EnterRun(BeginRun);
}
