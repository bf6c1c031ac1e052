#include "run_end.h"

#include "console.h"
#include "platform/platform.h"

RunFiles run_files;

void LetGoOfFiles() {
  if (run_files.open_handle != 0) platform::CloseFile(run_files.open_handle);
  run_files.open_handle = 0;
  if (run_files.unplaced_copy != nullptr) platform::DeleteFile(run_files.unplaced_copy);
  run_files.unplaced_copy = nullptr;
}

void CheckBreak() {
  if (BreakRequest == 0) return;
  BreakRequest = 0;
  while (platform::KeyWaiting()) platform::ReadKey();
  EndRun();
}

void EndRun() {
  LetGoOfFiles();
  RestoreStartupCursorShape();
  // The console writes into the display page without moving the hardware cursor; it goes to
  // where the next character would appear, so what DOS writes next follows the installer's
  // last text.
  PlaceHardwareCursor();
  platform::RestoreHandlers();
  platform::EndProcess();
}
