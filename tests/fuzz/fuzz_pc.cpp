#include "fuzz_pc.h"

#include <stdio.h>
#include <stdlib.h>

#include "installer/console.h"
#include "installer/error_stop.h"
#include "installer/text.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"
#include "sim/dos/dos.h"
#include "sim/pc/cpu.h"
#include "tests/support/emulated_cpu.h"
#include "tests/support/expected_reports.h"

namespace tovim_fuzz {
namespace {

struct Unbind {
  ~Unbind() { platform::BindMachine(nullptr); }
};

}  // namespace

PieceEnd RunPiece(const std::function<void()>& body, const sim::MachineConfig& config,
                  const std::function<void(sim::Machine&)>& prepare) {
  sim::Machine machine(config);
  // The handlers the installer installs are callbacks, but the DOS model may still reach real
  // code through the vector table, which needs a CPU attached.
  sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
  machine.dos().CreateProcess("");
  if (prepare) prepare(machine);
  platform::BindMachine(&machine);
  Unbind unbind;
  PieceEnd end;
  try {
    platform::InstallHandlers();
    ResetTextStore();
    SetDosVersion(platform::DosMajorVersion());
    StartConsole(platform::ReadVideoState());
    body();
  } catch (const sim::ProcessEnded& ended) {
    end.process_ended = true;
    end.exit_code = ended.exit_code;
  } catch (const sim::MachineFault& fault) {
    end.fault = fault.what();
  }
  end.rows = machine.ScreenRows();
  return end;
}

bool ReportedError(const PieceEnd& end, int* number, int* location) {
  const std::string format = tovim_test::kErrorWord + " %d" + tovim_test::kAtLocation + " %d%c";
  for (const std::string& row : end.rows) {
    *location = 0;
    char rest = 0;
    int fields = sscanf(row.c_str(), format.c_str(), number, location, &rest);
    if (fields == 2) return true;
    if (fields == 1 && row == tovim_test::ExpectedReport(*number, 0)) return true;
  }
  return false;
}

void Require(bool holds, const char* what) {
  if (holds) return;
  fprintf(stderr, "broken property: %s\n", what);
  abort();
}

}  // namespace tovim_fuzz
