#include "run_end.h"

#include "config/text_file.h"
#include "console.h"
#include "platform/platform.h"

void CheckBreak() {
  if (BreakRequest == 0) return;
  BreakRequest = 0;
  while (platform::KeyWaiting()) platform::ReadKey();
  EndRun();
}

void EndRun() {
  CloseOpenFile();
  RestoreStartupCursorShape();
  // The console writes into the display page without moving the hardware cursor; it goes to
  // where the next character would appear, so what DOS writes next follows the installer's
  // last text.
  PlaceHardwareCursor();
  platform::RestoreHandlers();
  platform::EndProcess();
}
