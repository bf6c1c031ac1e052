#include "tests/support/scenario.h"

#include <stdio.h>
#include <string.h>

#include <stdexcept>

#include "artefact_paths.h"
#include "dos/dos_symbols.h"
#include "installer/console.h"
#include "installer/error_stop.h"
#include "installer/script.h"
#include "platform/sim/sim_platform.h"
#include "sim/dos/dos.h"
#include "sim/pc/bios.h"
#include "sim/pc/cpu.h"
#include "sim/system/load_program.h"
#include "sim/tool/isolated.h"
#include "sim/tool/wire.h"
#include "tests/support/emulated_cpu.h"

namespace tovim_test {
namespace {

std::string ToString(Text text) {
  return text.length != 0 ? std::string(text.bytes, text.length) : std::string();
}

struct Unbind {
  ~Unbind() { platform::BindMachine(nullptr); }
};

}  // namespace

std::string Outcome::Screen() const {
  return ScreenText(rows, cursor_row, cursor_column, int(rows.size()));
}

std::string Outcome::CellsNotIn(uint8_t attribute) const {
  std::string found;
  for (size_t row = 0; row < attributes.size(); ++row) {
    size_t column = attributes[row].find_first_not_of(char(attribute));
    if (column == std::string::npos) continue;
    char line[64];
    snprintf(line, sizeof line, "row %zu column %zu: %02Xh\n", row + 1, column + 1,
             unsigned(uint8_t(attributes[row][column])));
    found += line;
  }
  return found;
}

namespace {

std::vector<std::string> AttributeRows(sim::Machine& machine) {
  std::vector<std::string> rows;
  for (int row = 0; row < machine.bios().Rows(); ++row) {
    std::string cells;
    for (int column = 0; column < machine.bios().Columns(); ++column)
      cells.push_back(char(machine.Cell(row, column) >> 8));
    rows.push_back(cells);
  }
  return rows;
}

// Sets the machine up as the scenario says, runs `program` in it and reads back what it left.
// `program` ends by throwing ProcessEnded, as the DOS model ends a process.
Outcome RunIn(sim::Machine& machine, const Scenario& scenario,
              const std::function<void()>& program) {
  std::vector<sim::KeyPress> keys;
  std::string error;
  if (!sim::ParseKeys(scenario.keys, &keys, &error)) throw std::invalid_argument(error);
  machine.Type(keys);
  for (const sim::DosFault& fault : scenario.faults) machine.dos().AddFault(fault);
  if (scenario.prepare) scenario.prepare(machine);
  std::vector<sim::FarPtr> vectors_before = machine.VectorTable();

  Outcome outcome;
  try {
    program();
  } catch (const sim::ProcessEnded& ended) {
    outcome.exit_code = ended.exit_code;
    outcome.termination = ended.termination;
  } catch (const sim::MachineFault& fault) {
    outcome.fault = fault.what();
  }
  if (scenario.finish) scenario.finish(machine);
  outcome.rows = machine.ScreenRows();
  outcome.cursor_row = machine.CursorRow();
  outcome.cursor_column = machine.CursorColumn();
  outcome.cursor_visible = machine.CursorVisible();
  outcome.cursor_shape = machine.bios().Read16(sim::bda::kCursorShape);
  outcome.attributes = AttributeRows(machine);
  outcome.key_buffer_empty = machine.bios().KeyBufferEmpty();
  outcome.vectors_restored = machine.VectorTable() == vectors_before;
  outcome.dos_calls = machine.dos().Trace();
  return outcome;
}

void TakeRunState(const RunState& run, Outcome& outcome) {
  outcome.source_dir = ToString(run.source_dir);
  outcome.drive_answer = ToString(run.drive.drive_answer);
  const InstallPaths& paths = run.drive.paths;
  for (Text path : {paths.main_dir, paths.temp_dir, paths.work_dir[0], paths.work_dir[1],
                    paths.work_dir[2], paths.work_dir[3], paths.work_dir[4], paths.hold_dir})
    outcome.install_paths.push_back(ToString(path));
  outcome.main_dir = outcome.install_paths.front();
}

Outcome RunNativeProgram(const Scenario& scenario, const std::function<void()>& program) {
  sim::Machine machine(scenario.machine);
  // Real code runs in native runs too: child programs and the handlers they reach.
  sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
  machine.dos().CreateProcess("");
  platform::BindMachine(&machine);
  Unbind unbind;
  Outcome outcome = RunIn(machine, scenario, program);
  TakeRunState(CurrentRun(), outcome);
  return outcome;
}

// The run state as the real program holds it, in the order of the native struct: its ten
// texts, each a near pointer and a 16-bit length padded to the pointer's size, so that the
// image's symbol size gives the layout.
constexpr unsigned kRunStateTexts = 10;
static_assert(kDosRunStateBytes % kRunStateTexts == 0, "the run state holds texts only");
constexpr unsigned kDosTextBytes = kDosRunStateBytes / kRunStateTexts;
constexpr unsigned kDosPointerBytes = kDosTextBytes / 2;

void TakeEmulatedRunState(const sim::Memory& memory, uint16_t psp, Outcome& outcome) {
  auto text = [&](unsigned index) {
    uint32_t at = sim::Memory::Linear(psp, uint16_t(kDosRunStateOffset + kDosTextBytes * index));
    uint32_t offset = memory.Read16(at);
    uint16_t length = memory.Read16(at + kDosPointerBytes);
    std::string value;
    for (uint16_t i = 0; i < length; ++i)
      value.push_back(char(memory.Read8(sim::Memory::Linear(psp, 0) + offset + i)));
    return value;
  };
  outcome.source_dir = text(0);
  outcome.drive_answer = text(1);
  for (unsigned i = 2; i < 10; ++i) outcome.install_paths.push_back(text(i));
  outcome.main_dir = outcome.install_paths.front();
}

void PutRegs(sim::WireWriter& wire, const sim::Regs& r) {
  for (uint16_t v : {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.ds, r.es, r.flags}) wire.Put(v);
}

sim::Regs TakeRegs(sim::WireReader& wire) {
  sim::Regs r;
  for (uint16_t* v : {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.bp, &r.ds, &r.es, &r.flags})
    *v = uint16_t(wire.Number());
  return r;
}

// The outcome as the child process hands it back, field by field.
std::string Encode(const Outcome& o) {
  sim::WireWriter wire;
  wire.Put(o.rows);
  for (int v : {o.cursor_row, o.cursor_column, int(o.cursor_visible), o.exit_code, o.termination,
                int(o.vectors_restored)})
    wire.Put(v);
  wire.Put(o.fault);
  wire.Put(o.source_dir);
  wire.Put(o.drive_answer);
  wire.Put(o.install_paths);
  wire.Put(int64_t(o.dos_calls.size()));
  for (const sim::DosCallRecord& call : o.dos_calls) {
    wire.Put(call.function);
    PutRegs(wire, call.in);
    PutRegs(wire, call.out);
    wire.Put(call.returned);
    wire.Put(call.process);
    wire.Put(call.takes_path);
    wire.Put(call.path);
  }
  wire.Put(int64_t(o.instructions));
  wire.Put(int64_t(o.cursor_shape));
  wire.Put(o.attributes);
  wire.Put(int64_t(o.key_buffer_empty));
  return wire.text();
}

Outcome Decode(const std::string& text) {
  sim::WireReader wire(text);
  Outcome o;
  o.rows = wire.Texts();
  o.cursor_row = int(wire.Number());
  o.cursor_column = int(wire.Number());
  o.cursor_visible = wire.Number() != 0;
  o.exit_code = int(wire.Number());
  o.termination = int(wire.Number());
  o.vectors_restored = wire.Number() != 0;
  o.fault = wire.Text();
  o.source_dir = wire.Text();
  o.drive_answer = wire.Text();
  o.install_paths = wire.Texts();
  if (!o.install_paths.empty()) o.main_dir = o.install_paths.front();
  o.dos_calls.resize(size_t(wire.Number()));
  for (sim::DosCallRecord& call : o.dos_calls) {
    call.function = uint8_t(wire.Number());
    call.in = TakeRegs(wire);
    call.out = TakeRegs(wire);
    call.returned = wire.Number() != 0;
    call.process = wire.Text();
    call.takes_path = wire.Number() != 0;
    call.path = wire.Text();
  }
  o.instructions = uint64_t(wire.Number());
  o.cursor_shape = uint16_t(wire.Number());
  o.attributes = wire.Texts();
  o.key_buffer_empty = wire.Number() != 0;
  return o;
}

}  // namespace

std::string WayName(const testing::TestParamInfo<Way>& info) {
  return info.param == Way::kNative ? "Native" : "Emulated";
}

void PrintTo(Way way, std::ostream* out) { *out << (way == Way::kNative ? "native" : "emulated"); }

Outcome RunNative(const Scenario& scenario) { return RunNativeProgram(scenario, StartUp); }

Outcome RunEmulated(const Scenario& scenario) {
  sim::IsolatedResult result = sim::RunIsolated([&] {
    std::vector<uint8_t> image = sim::ReadProgramFile(TOVINST_COM_PATH);
    sim::Machine machine(scenario.machine);
    sim::Cpu cpu(machine, tovim_test::kEmulatedCpu);
    uint16_t psp = sim::LoadComProgram(machine, image, "");
    Outcome outcome = RunIn(machine, scenario, [&] { sim::RunComProgram(machine, cpu, psp); });
    TakeEmulatedRunState(machine.memory(), psp, outcome);
    outcome.instructions = cpu.instructions();
    return Encode(outcome);
  });
  if (!result.ok) {
    Outcome broken;
    broken.fault = result.problem;
    return broken;
  }
  return Decode(result.output);
}

Outcome RunScenario(Way way, const Scenario& scenario) {
  return way == Way::kNative ? RunNative(scenario) : RunEmulated(scenario);
}

Outcome RunPiece(const std::function<void()>& body, const sim::MachineConfig& config) {
  Scenario scenario;
  scenario.machine = config;
  return RunPiece(body, scenario);
}

Outcome RunPiece(const std::function<void()>& body, const Scenario& scenario) {
  return RunNativeProgram(scenario, [&] {
    platform::InstallHandlers();
    ResetTextStore();
    SetDosVersion(platform::DosMajorVersion());
    StartConsole(platform::ReadVideoState());
    body();
    throw sim::MachineFault("the piece under test returned");
  });
}

}  // namespace tovim_test
