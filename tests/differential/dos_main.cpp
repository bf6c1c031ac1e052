// The differential table as a DOS program of the 8086 build: writes the table to OUT.TXT in
// the current directory and ends. Its own start-up code is TOVINST.COM's, which calls StartUp.
#include "installer/script.h"
#include "platform/platform.h"
#include "tests/differential/cases.h"

namespace {

uint16_t out_handle;

void WriteToFile(const char* bytes, uint16_t count) {
  platform::WriteFile(out_handle, bytes, count);
}

// A failed create leaves no OUT.TXT, which the test reports.
void WriteTable() {
  platform::DosResult created = platform::CreateFile("OUT.TXT");
  if (!created.failed) {
    out_handle = created.code;
    WriteCases(WriteToFile);
    platform::CloseFile(out_handle);
  }
  platform::EndProcess();
}

}  // namespace

void StartUp() { platform::EnterRun(WriteTable); }
