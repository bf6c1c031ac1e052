// tovsim: runs a DOS .COM program in the simulated PC on the emulated CPU and prints the screen
// it left, where the cursor stands and how the program ended. The run happens in a child
// process, so that a crash of the CPU emulator becomes a reported failure.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "sim/dos/dos.h"
#include "sim/pc/bios.h"
#include "sim/pc/cp437.h"
#include "sim/pc/cpu.h"
#include "sim/system/load_program.h"
#include "sim/system/machine.h"
#include "sim/tool/isolated.h"
#include "sim/tool/leftovers.h"
#include "sim/tool/tovsim_options.h"
#include "sim/tool/wire.h"

namespace {

// The exit statuses of tovsim itself.
constexpr int kRan = 0;
constexpr int kUsage = 2;
constexpr int kRunaway = 3;
constexpr int kBrokeDown = 4;

// What a run left behind, as the child process hands it to the parent.
struct Report {
  enum Ending { kEnded, kRunaway, kStalled, kFault };
  Ending ending = kFault;
  std::vector<std::string> rows;
  int cursor_row = 0;  // counted from 1
  int cursor_column = 0;
  int cursor_shape = 0;  // start line high, end line low, as INT 10h 03h gives it
  int exit_code = 0;     // when the program ended
  int termination = 0;   // 0 normal, 1 by a break DOS detected, 2 by a critical-error abort,
                         // 3 staying resident
  std::vector<std::string> leftovers;  // as sim::Leftovers gives them, when the program ended
  std::string problem;                 // what stopped the run when it did not end
  std::vector<std::string> trace;      // one line per INT 21h call, as Dos::Describe gives it
  int64_t instructions = 0;            // run by the emulated CPU
  int64_t cycles = 0;                  // 8088 cycles, on the 8086 only
  int64_t execution_cycles = 0;
};

// The report as the child process hands it over.
std::string Encode(const Report& report) {
  sim::WireWriter writer;
  writer.Put(int(report.ending));
  writer.Put(report.rows);
  writer.Put(report.cursor_row);
  writer.Put(report.cursor_column);
  writer.Put(report.cursor_shape);
  writer.Put(report.exit_code);
  writer.Put(report.termination);
  writer.Put(report.leftovers);
  writer.Put(report.problem);
  writer.Put(report.trace);
  writer.Put(report.instructions);
  writer.Put(report.cycles);
  writer.Put(report.execution_cycles);
  return writer.text();
}

// The report back from what Encode made of it.
Report Decode(const std::string& text) {
  sim::WireReader reader(text);
  Report report;
  report.ending = Report::Ending(int(reader.Number()));
  report.rows = reader.Texts();
  report.cursor_row = int(reader.Number());
  report.cursor_column = int(reader.Number());
  report.cursor_shape = int(reader.Number());
  report.exit_code = int(reader.Number());
  report.termination = int(reader.Number());
  report.leftovers = reader.Texts();
  report.problem = reader.Text();
  report.trace = reader.Texts();
  report.instructions = reader.Number();
  report.cycles = reader.Number();
  report.execution_cycles = reader.Number();
  return report;
}

// Runs the program in a machine set up as the options say; the child process's work.
Report Run(const tovsim::Options& options, const std::vector<uint8_t>& image) {
  sim::Machine machine(options.machine);
  sim::Cpu cpu(machine, options.cpu);
  cpu.set_instruction_limit(options.max_instructions);
  for (const sim::DosFault& fault : options.faults) machine.dos().AddFault(fault);
  machine.Type(options.keys);
  Report report;
  sim::MachinePicture before = sim::TakePicture(machine);
  try {
    sim::ProgramEntry entry;
    uint16_t psp = sim::LoadProgram(machine, image, options.command_tail, &entry);
    sim::RunPlacedProgram(cpu, psp, entry);
  } catch (const sim::ProcessEnded& ended) {
    report.ending = Report::kEnded;
    report.exit_code = ended.exit_code;
    report.termination = ended.termination;
    report.leftovers = sim::Leftovers(before, machine);
  } catch (const sim::Runaway& runaway) {
    report.ending = Report::kRunaway;
    report.problem = std::string(runaway.what()) + ", the limit of --max-instructions";
  } catch (const sim::Stalled& stalled) {
    report.ending = Report::kStalled;
    report.problem = stalled.what();
  } catch (const sim::MachineFault& fault) {
    report.ending = Report::kFault;
    report.problem = std::string("machine fault: ") + fault.what();
  }
  report.rows = machine.ScreenRows();
  report.cursor_row = machine.CursorRow();
  report.cursor_column = machine.CursorColumn();
  report.cursor_shape = machine.bios().Read16(sim::bda::kCursorShape);
  for (const sim::DosCallRecord& call : machine.dos().Trace())
    report.trace.push_back(sim::Dos::Describe(call));
  report.instructions = int64_t(cpu.instructions());
  report.cycles = int64_t(cpu.cycles());
  report.execution_cycles = int64_t(cpu.execution_cycles());
  return report;
}

// The rows of the screen on stdout, as UTF-8 glyphs or with `raw` as their bytes, then the
// cursor's place and shape.
void PrintScreen(const Report& report, bool raw) {
  for (const std::string& row : report.rows) {
    std::string shown = raw ? row : sim::Cp437RowAsUtf8(row);
    fwrite(shown.data(), 1, shown.size(), stdout);
    fputc('\n', stdout);
  }
  printf("cursor %d,%d\n", report.cursor_row, report.cursor_column);
  printf("cursor shape %04X\n", unsigned(report.cursor_shape));
}

// The figures of --figures: the instructions run, and on the 8086 its 8088 cycles.
void PrintFigures(const Report& report, sim::CpuModel cpu) {
  printf("instructions %lld\n", (long long)report.instructions);
  if (cpu == sim::CpuModel::k8086)
    printf("8088 cycles %lld (execution unit alone %lld)\n", (long long)report.cycles,
           (long long)report.execution_cycles);
}

// The one line on stderr that says why tovsim stops, after all that stdout got; returns `status`.
int Fail(const std::string& message, int status) {
  fflush(stdout);
  fprintf(stderr, "tovsim: %s\n", message.c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  tovsim::Options options;
  std::string error;
  if (!tovsim::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), &options, &error))
    return Fail(error, kUsage);
  if (options.help) {
    fputs(tovsim::HelpText(), stdout);
    return kRan;
  }
  std::vector<uint8_t> image;
  try {
    image = sim::ReadProgramFile(options.program_file);
  } catch (const sim::MachineFault& fault) {
    return Fail(fault.what(), kUsage);
  }
  // Opened before the run, so that a trace that cannot be written stops it from starting.
  FILE* trace = nullptr;
  if (!options.trace_file.empty()) {
    trace = fopen(options.trace_file.c_str(), "w");
    if (!trace)
      return Fail("cannot write the trace to " + options.trace_file + ": " + strerror(errno),
                  kUsage);
  }

  sim::IsolatedResult result = sim::RunIsolated([&] { return Encode(Run(options, image)); });
  if (!result.ok) {
    if (trace) fclose(trace);
    return Fail(result.problem, kBrokeDown);
  }
  Report report = Decode(result.output);
  bool trace_written = true;
  if (trace) {
    for (const std::string& line : report.trace) fprintf(trace, "%s\n", line.c_str());
    trace_written = fclose(trace) == 0;
  }

  PrintScreen(report, options.raw_screen);
  if (report.ending == Report::kEnded) {
    printf("exit code %d\n", report.exit_code);
    if (report.termination == 1) printf("ended by a break\n");
    if (report.termination == 2) printf("ended by a critical-error abort\n");
    if (report.termination == 3) printf("stayed resident\n");
    for (const std::string& line : report.leftovers) printf("%s\n", line.c_str());
  }
  if (options.figures) PrintFigures(report, options.cpu);
  if (!trace_written) return Fail("cannot write the trace to " + options.trace_file, kUsage);
  switch (report.ending) {
    case Report::kEnded: return kRan;
    case Report::kRunaway: return Fail(report.problem, kRunaway);
    default: return Fail(report.problem, kBrokeDown);
  }
}
