/*
 * Binds each emulator's runner to the shell text and memory figure that tests compare against, so
 * a scenario can take the DOS as a parameter. A test builds a DosRun, often with InstallationRun,
 * and hands it to RunOn, which calls through the run pointer and reports timing. The descriptions
 * are function-local statics, built on first call, so other statics may be initialised from them.
 */
#include "dos_implementations.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include "artefact_paths.h"
#include "dosboxx_runner.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace e2e {
namespace {

DosRunResult RunOnDosbox(const DosRun& run) {
  return RunInDosbox({TOVIM_E2E_DOSBOX, KEYS_COM_PATH, RUNDUMP_COM_PATH}, run);
}

DosRunResult RunOnDosboxX(const DosRun& run) {
  return RunInDosboxX({TOVIM_E2E_NODE, TOVIM_E2E_DOSBOXX_SCRIPT, TOVIM_E2E_DOSBOXX_DIST,
                       KEYS_COM_PATH, RUNDUMP_COM_PATH, STAGE_COM_PATH},
                      run);
}

DosRunResult RunOnDosboxX8086(const DosRun& run) {
  // The caller's run is const, so the processor is set on a copy, replacing any cpu_type it had.
  DosRun on_8086 = run;
  on_8086.cpu_type = "8086";
  return RunOnDosboxX(on_8086);
}

}  // namespace

const DosImplementation& Dosbox() {
  // 0x0A paragraphs of 16 bytes are 160 bytes of environment; DosboxX's 0x49 are 1168.
  static const DosImplementation kDosbox = {
      "Dosbox", RunOnDosbox, "Illegal command: tovimbra.exe.", 0x0A, {"RUN.BAT", "DOSVER.TXT"}};
  return kDosbox;
}

const DosImplementation& DosboxX() {
  static const DosImplementation kDosboxX = {
      "DosboxX",
      RunOnDosboxX,
      "Bad command or filename - \"TOVIMBRA.EXE\"",
      0x49,
      {"RUN.BAT", "DOSVER.TXT", "STAGE.COM", "FONT.BIN", "END.TXT"}};
  return kDosboxX;
}

const DosImplementation& DosboxX8086() {
  static const DosImplementation kOn8086 = [] {
    // Starts from a copy, so shell text, environment size and runner files stay equal to
    // DosboxX's.
    DosImplementation on_8086 = DosboxX();
    on_8086.name = "DosboxX8086";
    on_8086.run = RunOnDosboxX8086;
    return on_8086;
  }();
  return kOn8086;
}

DosRun InstallationRun(const std::string& keys) {
  DosRun run;
  run.program_path = TOVINST_COM_PATH;
  run.start_directory = "INSTALL";
  run.path = "C:\\TOOLS;Z:\\";
  run.files = {{"INSTALL\\TOVIFILZ.ZIP", tovim_test::HostFileBytes(TOVIFILZ_ZIP_PATH)},
               {"TOOLS\\PKUNZIP.COM", tovim_test::HostFileBytes(PKUNZIP_COM_PATH)}};
  run.keys = keys;
  // Twice the default of 30 seconds.
  run.time_limit_seconds = 60;
  return run;
}

DosRunResult RunOn(const DosImplementation& dos, const DosRun& run) {
  // A failed run is reported too and comes back unchecked, so callers must test result.ok.
  DosRunResult result = dos.run(run);
  printf("[   info   ] %s ran for %.2f s\n", dos.name, result.seconds);
  // A second run in the same test overwrites this property; the printed lines keep both.
  testing::Test::RecordProperty("dos_seconds", std::to_string(result.seconds));
  for (const std::string& restart : result.restarts) printf("[ restart  ] %s\n", restart.c_str());
  testing::Test::RecordProperty("dos_restarts", std::to_string(result.restarts.size()));
  return result;
}

}  // namespace e2e
