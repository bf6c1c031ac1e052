/*
 * Runs installer code natively against a simulated PC and turns what is left behind into an
 * Outcome that tests can compare. RunNative passes the whole installer and RunPiece a short body,
 * both to Run, which builds a new machine, binds it to the platform layer, calls the program and
 * reads back the results. The program ends by an exception thrown through Run, not by returning a
 * status. Expected screens are rendered by the same Screen function as actual ones, so the two
 * texts can differ only in content.
 */
#include "scenario.h"

#include <stdexcept>

#include "installer/console.h"
#include "installer/error_stop.h"
#include "installer/script.h"
#include "platform/sim/sim_platform.h"
#include "sim/dos.h"

namespace tovim_test {
namespace {

std::string ToString(Text text) {
  return text.length != 0 ? std::string(text.bytes, text.length) : std::string();
}

// Clears the binding on every way out of Run, including exceptions it does not catch. It must be
// declared after the machine, so that it is destroyed first and the platform never points at a
// dead machine.
struct Unbind {
  ~Unbind() { platform::BindMachine(nullptr); }
};

}  // namespace

std::string Outcome::Screen() const {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text + "cursor " + std::to_string(cursor_row) + "," + std::to_string(cursor_column) + "\n";
}

// Missing rows are filled with empty ones and surplus rows are dropped: two rows with screen_rows
// 25 give 23 empty lines before the cursor line.
std::string ExpectedScreen(const std::vector<std::string>& rows, int cursor_row, int cursor_column,
                           int screen_rows) {
  Outcome expected;
  expected.rows = rows;
  expected.rows.resize(size_t(screen_rows));
  expected.cursor_row = cursor_row;
  expected.cursor_column = cursor_column;
  return expected.Screen();
}

std::vector<std::string> FirstScreenWith(const std::string& typed) {
  return {
      "Tovimbra STANDARD Installation Assistant",
      "Copyright (C) 2026 The Tovimbra Team.  Free to copy with the door.",
      "",
      "To install Tovimbra in a standard setup, I need only one (1) piece of",
      "information from you:",
      "",
      "Which DRIVE to use for your Tovimbra CDRom Door, e.g., C ? " + typed,
  };
}

std::vector<std::string> FirstScreenOn40Columns() {
  // The banner ends exactly in the last column, so its line end leaves an empty row; the
  // longer lines go on from the cursor across row ends.
  return {"Tovimbra STANDARD Installation Assistant",
          "",
          "Copyright (C) 2026 The Tovimbra Team.  F",
          "ree to copy with the door.",
          "",
          "To install Tovimbra in a standard setup,",
          " I need only one (1) piece of",
          "information from you:",
          ""};
}

namespace {

// Runs `run` as the program of a fresh simulated PC and reads back what it left.
Outcome Run(const Scenario& scenario, const std::function<void()>& program) {
  std::vector<sim::KeyPress> keys;
  std::string error;
  // A malformed key script throws to the test before any machine exists, so it cannot pass for an
  // outcome of the run.
  if (!sim::ParseKeys(scenario.keys, &keys, &error)) throw std::invalid_argument(error);

  sim::Machine machine(scenario.machine);
  machine.dos().CreateProcess("");
  machine.Type(keys);
  for (const sim::DosFault& fault : scenario.faults) machine.dos().AddFault(fault);
  if (scenario.prepare) scenario.prepare(machine);
  // Taken after prepare, so a vector hooked there counts as part of the state the program must
  // give back.
  std::vector<sim::FarPtr> vectors_before = machine.VectorTable();

  Outcome outcome;
  platform::BindMachine(&machine);
  Unbind unbind;
  try {
    program();
  } catch (const sim::ProcessEnded& ended) {
    outcome.exit_code = ended.exit_code;
    outcome.termination = ended.termination;
  } catch (const sim::MachineFault& fault) {
    outcome.fault = fault.what();
  }
  outcome.rows = machine.ScreenRows();
  outcome.cursor_row = machine.CursorRow();
  outcome.cursor_column = machine.CursorColumn();
  outcome.cursor_visible = machine.CursorVisible();
  outcome.vectors_restored = machine.VectorTable() == vectors_before;
  outcome.dos_calls = machine.dos().Trace();
  const RunState& run = CurrentRun();
  outcome.source_dir = ToString(run.source_dir);
  outcome.drive_answer = ToString(run.drive.drive_answer);
  outcome.main_dir = ToString(run.drive.paths.main_dir);
  const InstallPaths& paths = run.drive.paths;
  // The order fixes the indexes tests use: main 0, temp 1, work 2 to 6, hold 7.
  for (Text path : {paths.main_dir, paths.temp_dir, paths.work_dir[0], paths.work_dir[1],
                    paths.work_dir[2], paths.work_dir[3], paths.work_dir[4], paths.hold_dir})
    outcome.install_paths.push_back(ToString(path));
  return outcome;
}

}  // namespace

Outcome RunNative(const Scenario& scenario) { return Run(scenario, StartUp); }

// The body must end the run itself, for example with EndRun or ErrorStop; if it returns, the throw
// below shows up as outcome.fault.
Outcome RunPiece(const std::function<void()>& body, const sim::MachineConfig& config) {
  Scenario scenario;
  scenario.machine = config;
  return Run(scenario, [&] {
    platform::InstallHandlers();
    ResetTextStore();
    SetDosVersion(platform::DosMajorVersion());
    StartConsole(platform::ReadVideoState());
    body();
    throw sim::MachineFault("the piece under test returned");
  });
}

}  // namespace tovim_test
