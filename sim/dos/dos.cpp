#include "sim/dos/dos.h"

#include <stdio.h>

#include "sim/dos/dos_internal.h"
#include "sim/dos/file_name_parser.h"
#include "sim/pc/bios.h"

namespace sim {
namespace {

// The command interpreter that started the program: its PSP is the program's parent.
constexpr uint16_t kShellParagraphs = 0x00FF;

// Whether an INT 21h function takes a path in DS:DX, for the trace.
bool TakesPath(uint8_t function, uint8_t subfunction) {
  switch (function) {
    case 0x39:
    case 0x3A:
    case 0x3B:
    case 0x3C:
    case 0x3D:
    case 0x41:
    case 0x43:
    case 0x4E:
    case 0x56:
    case 0x5A:
    case 0x5B:
    case 0x6C: return true;
    case 0x4B: return subfunction <= 0x01 || subfunction == 0x03;
    default: return false;
  }
}

// 2Ah to 2Dh: the date in CX (year), DH (month), DL (day) and AL (weekday); the time in CH,
// CL, DH and DL (hundredths); a setting answered in AL, 0 when taken, FFh when refused.
void DateAndTime(Clock& clock, Regs& r) {
  switch (r.ah()) {
    case 0x2A: {
      ClockDate date = clock.Date();
      r.cx = date.year;
      r.set_dh(date.month);
      r.set_dl(date.day);
      r.set_al(date.weekday);
      return;
    }
    case 0x2B: r.set_al(clock.SetDate(ClockDate{r.cx, r.dh(), r.dl(), 0}) ? 0x00 : 0xFF); return;
    case 0x2C: {
      ClockTime time = clock.Time();
      r.set_ch(time.hour);
      r.set_cl(time.minute);
      r.set_dh(time.second);
      r.set_dl(time.hundredths);
      return;
    }
    case 0x2D:
      r.set_al(clock.SetTime(ClockTime{r.ch(), r.cl(), r.dh(), r.dl()}) ? 0x00 : 0xFF);
      return;
  }
}

}  // namespace

Dos::Dos(Pc& machine, const DosConfig& config, Drives drives, HostPrograms programs)
    : machine_(machine),
      memory_(machine.memory()),
      host_programs_(std::move(programs)),
      console_(machine),
      arena_(machine.memory()),
      files_(
          machine.memory(), console_, config.dos_major,
          [this](uint8_t number) { return DriveAt(number); },
          [this](const std::string& path, DosPath* resolved) {
            return directories_.Resolve(path, resolved);
          }),
      searches_(
          machine.memory(), config.dos_major, [this](uint8_t number) { return DriveAt(number); },
          [this](const DosPath& path, const DirectoryEntry& entry) {
            return files_.DetailsOf(path, entry);
          }),
      major_(config.dos_major),
      minor_(config.dos_minor),
      break_on_(config.break_on),
      top_segment_(uint16_t(machine.bios().Read16(bda::kMemorySizeKb) * 64)),
      environment_(config.environment),
      program_path_(config.program_path),
      directories_(std::move(drives), config.drives, config.current_drive),
      devices_(config.dos_major, config.dos_minor, console_, directories_, files_.table()) {
  // One block for the command interpreter, the rest free.
  uint16_t shell_psp = arena_.Format(kFirstMcb + 1, kShellParagraphs, top_segment_);
  memory_.Write16(Memory::Linear(shell_psp, psp::kParent), shell_psp);
  files_.table().OpenStandardDevices(shell_psp);
  files_.Hold(config.held_files);
  processes_.SwitchTo(shell_psp);
}

Dos::~Dos() = default;

void Dos::InstallVectors() {
  auto dos = [this](const char* name, Pc::Callback callback) {
    return machine_.AddCallback(name, std::move(callback), Pc::Area::kDos);
  };
  machine_.SetVector(vector::kTerminate, dos("DOS terminate", [this](Regs&) { Terminate(0, 0); }));
  machine_.SetVector(vector::kDosServices, dos("DOS services", [this](Regs& r) { Int21(r); }));
  machine_.SetVector(vector::kBreak, dos("DOS break handler", [this](Regs&) { Terminate(0, 1); }));
  // With no handler of the program's own, a critical error is put to the operator, whose
  // answer here is always Abort.
  machine_.SetVector(vector::kCriticalError, dos("DOS critical-error handler", [this](Regs& r) {
                       ++critical_error_questions_;
                       r.set_al(2);
                     }));
  machine_.SetVector(vector::kBiosBreak,
                     dos("DOS Ctrl+Break", [this](Regs&) { break_pending_ = true; }));
  // The idle interrupt, which DOS calls while it waits for a key, for resident programs.
  machine_.SetVector(vector::kIdle, dos("DOS idle", [](Regs&) {}));
  // The multiplex interrupt, with nobody on it yet: every call comes back unchanged.
  machine_.SetVector(vector::kMultiplex, dos("DOS multiplex", [](Regs&) {}));
  // The first program's end goes back to the harness that started it; a child's end goes
  // back into its parent's exec call, whose address exec puts in the child's PSP.
  parent_return_ = dos("return to the parent", [this](Regs&) {
    throw ProcessEnded{processes_.LastExitCode(), processes_.LastTermination()};
  });
  machine_.SetVector(vector::kTerminateAddress, parent_return_);
  exec_return_ = dos("return into the exec", [](Regs&) { throw ChildEnded{}; });
}

void Dos::Fail(Regs& r, uint16_t code) {
  last_error_ = code;
  r.ax = code;
  r.set_carry(true);
}

bool Dos::ChecksBreak(uint8_t function) const {
  // The character functions look for a break, all but the two direct ones.
  if (function >= 0x01 && function <= 0x0C && function != 0x06 && function != 0x07) return true;
  if (major_ < 2 || !break_on_) return false;
  return function != 0x33 && function != 0x59 && function != 0x50 && function != 0x51 &&
         function != 0x62;
}

void Dos::CheckForBreak(Regs& r, uint8_t function) {
  if (!ChecksBreak(function)) return;
  Bios& bios = machine_.bios();
  bool ctrl_c = !bios.KeyBufferEmpty() && uint8_t(bios.PeekKey()) == 0x03;
  if (!ctrl_c && !break_pending_) return;
  if (ctrl_c) bios.TakeKey();
  break_pending_ = false;
  Break(r);
}

void Dos::Break(const Regs& r) {
  console_.Put("^C\r\n");
  Regs handler_regs = r;
  machine_.Interrupt(vector::kBreak, handler_regs);
  // A handler that returns lets the call go on.
}

// DOS 2.x ends at 57h, 3.x at 62h (the functions in between that the machine lacks are
// refused as unmodelled), 4.0 and later at 6Ch.
uint8_t Dos::HighestFunction() const {
  if (major_ < 2) return 0x2E;
  if (major_ == 2) return 0x57;
  return major_ == 3 ? 0x62 : 0x6C;
}

bool Dos::RaiseCriticalError(Regs& r, uint8_t code, uint8_t drive, bool writing) {
  for (int asked = 1;; ++asked) {
    Regs handler;
    // A disk error, bit 0 set for a write; DOS 3.0 and later say in bits 3 to 5 that fail,
    // retry and ignore are allowed, DOS 2.x knows no such bits.
    uint8_t allowed = major_ >= 3 ? 0x38 : 0x00;
    handler.ax = uint16_t((allowed | (writing ? 1 : 0)) << 8 | drive);
    handler.di = code;
    handler.bp = kCallbackSegment;
    handler.si = 0;
    machine_.Interrupt(vector::kCriticalError, handler);
    switch (handler.al()) {
      case 0: return false;  // ignore: the call goes on as if nothing had happened
      case 1:
        // Retry: the fault strikes again; after the last question, as a fail answer.
        if (asked < kMostCriticalErrorQuestions) continue;
        [[fallthrough]];
      case 3:
        // DOS 2.x knows no fail and takes it for an abort.
        if (major_ < 3) Terminate(0, 2);
        Fail(r, dos_error::kFailOnCriticalError);
        return true;
      case 2: Terminate(0, 2);
      default: throw MachineFault("the critical-error handler answered " + Hex(handler.al()));
    }
  }
}

bool Dos::TakeFault(DosFault::Kind kind, const Regs& r, int call, DosFault* struck) {
  for (size_t i = 0; i < faults_.size(); ++i) {
    const DosFault& fault = faults_[i];
    bool function_matches = fault.on_function < 0 || fault.on_function == r.ah();
    bool call_matches = fault.on_call == 0 || fault.on_call == call;
    if (!function_matches || !call_matches ||
        (fault.kind == DosFault::kBreak) != (kind == DosFault::kBreak))
      continue;
    *struck = fault;
    faults_.erase(faults_.begin() + long(i));
    return true;
  }
  return false;
}

bool Dos::InjectFault(Regs& r, int call) {
  DosFault struck;
  if (!TakeFault(DosFault::kDosError, r, call, &struck)) return false;
  if (struck.kind == DosFault::kDosError) {
    Fail(r, struck.code);
    return true;
  }
  return RaiseCriticalError(r, struck.code, directories_.current_drive(), false);
}

std::string Dos::Describe(const DosCallRecord& call) {
  char text[200];
  const Regs& i = call.in;
  const Regs& o = call.out;
  snprintf(text, sizeof text,
           "INT 21h AH=%02Xh AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X DS=%04X ES=%04X",
           call.function, i.ax, i.bx, i.cx, i.dx, i.si, i.di, i.ds, i.es);
  std::string line = call.process + ": " + text;
  if (call.takes_path) line += " path \"" + call.path + "\"";
  if (!call.returned) return line + " -> did not return";
  snprintf(text, sizeof text, " -> AX=%04X BX=%04X CX=%04X DX=%04X ES=%04X CF=%d", o.ax, o.bx, o.cx,
           o.dx, o.es, o.carry() ? 1 : 0);
  return line + text;
}

std::string Dos::ReadText(uint32_t linear, size_t limit) const {
  std::string text;
  for (uint32_t i = 0; i < limit; ++i) {
    char c = char(memory_.Read8(linear + i));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

void Dos::Int21(Regs& r) {
  int call = ++calls_;
  // Recorded before the call is made, so that a call that ends the process, or faults, is in
  // the trace too.
  bool takes_path = TakesPath(r.ah(), r.al());
  uint16_t path_at = r.ah() == 0x6C ? r.si : r.dx;  // 6Ch alone takes its path in DS:SI
  trace_.push_back(
      DosCallRecord{r.ah(), r, r, false, ProcessName(processes_.Current()), takes_path,
                    takes_path ? ReadText(Memory::Linear(r.ds, path_at), kMaxPath) : ""});
  size_t index = trace_.size() - 1;
  if (on_call_) on_call_(r, call);
  DosFault pressed;
  if (TakeFault(DosFault::kBreak, r, call, &pressed))
    machine_.PressKey(KeyPress{0x46, 0x0000, kCtrl});
  CheckForBreak(r, r.ah());
  if (!InjectFault(r, call) && !StrikesDriveFault(r)) Dispatch(r);
  trace_[index].out = r;
  trace_[index].returned = true;
}

void Dos::ConsoleFunction(Regs& r) {
  Console::OnCtrlC on_break = [this, &r] { Break(r); };
  switch (r.ah()) {
    case 0x01:
      r.set_al(console_.Character(on_break));
      console_.Put(r.al());
      return;
    case 0x02:
      console_.Put(r.dl());
      r.set_al(r.dl());
      return;
    case 0x06:
      if (r.dl() != 0xFF) {
        console_.Put(r.dl());
        r.set_al(r.dl());
        return;
      }
      r.set_zero(!console_.KeyWaiting());
      r.set_al(r.zero() ? 0 : console_.Character(nullptr));
      return;
    case 0x07: r.set_al(console_.Character(nullptr)); return;
    case 0x08: r.set_al(console_.Character(on_break)); return;
    case 0x09: {
      uint32_t at = Memory::Linear(r.ds, r.dx);
      std::string text;
      for (uint32_t i = 0; i < 0x10000 && memory_.Read8(at + i) != '$'; ++i)
        text.push_back(char(memory_.Read8(at + i)));
      console_.Put(text);
      r.set_al('$');
      return;
    }
    case 0x0A: return BufferedInput(r, on_break);
    case 0x0B: r.set_al(console_.KeyWaiting() ? 0xFF : 0x00); return;
    case 0x0C: return FlushThenInput(r);
  }
}

void Dos::BufferedInput(Regs& r, const Console::OnCtrlC& on_break) {
  uint32_t at = Memory::Linear(r.ds, r.dx);
  uint8_t size = memory_.Read8(at);
  if (size == 0) return;
  std::string template_text;
  for (uint8_t i = 0, n = memory_.Read8(at + 1); i < n && i < size - 1; ++i)
    template_text.push_back(char(memory_.Read8(at + 2 + i)));
  std::string line = console_.EditLine(size, template_text, on_break);
  memory_.Write8(at + 1, uint8_t(line.size()));
  memory_.WriteBytes(at + 2, line.data(), line.size());
  memory_.Write8(at + 2 + uint32_t(line.size()), '\r');
}

void Dos::FlushThenInput(Regs& r) {
  console_.Flush();
  uint8_t function = r.al();
  if (function != 0x01 && function != 0x06 && function != 0x07 && function != 0x08 &&
      function != 0x0A) {
    r.set_al(0);
    return;
  }
  r.set_ah(function);
  ConsoleFunction(r);
  r.set_ah(0x0C);
}

void Dos::MemoryFunction(Regs& r) {
  switch (r.ah()) {
    case 0x48: {
      // BX paragraphs for the current process; FFFFh, more than any block holds, asks only for
      // the size of the largest, in BX with the failure.
      uint16_t block = r.bx == 0xFFFF ? 0 : arena_.Allocate(r.bx, processes_.Current());
      if (block == 0) {
        r.bx = arena_.LargestFree();
        return Fail(r, dos_error::kInsufficientMemory);
      }
      r.ax = block;
      return Succeed(r);
    }
    case 0x49: return Finish(r, arena_.Free(r.es) ? 0 : dos_error::kInvalidBlock);
    case 0x4A: {
      uint16_t room = 0;
      uint16_t error = arena_.Resize(r.es, r.bx, &room);
      if (error == dos_error::kInsufficientMemory) r.bx = room;
      return Finish(r, error);
    }
    case 0x58:
      // AL 0 gives the strategy, AL 1 sets it from BX (its low bits on DOS 5, whose higher
      // bits choose upper memory, which this machine has none of).
      if (r.al() == 0) {
        r.ax = arena_.strategy();
        return Succeed(r);
      }
      return Finish(r, r.al() == 1 && arena_.SetStrategy(uint8_t(r.bx & 0x3F))
                           ? 0
                           : dos_error::kInvalidFunction);
  }
}

Dos::DriveUse Dos::DriveUseOf(const Regs& r) {
  DosPath path;
  auto on_path = [&](bool writes) {
    if (ResolvePathAt(r.ds, r.ah() == 0x6C ? r.si : r.dx, &path) != 0) return DriveUse{};
    return DriveUse{true, path.drive, writes};
  };
  auto on_handle = [&](bool writes) {
    SystemFile* file = FileOfHandle(r.bx);
    if (!file || file->kind != SystemFile::kFile) return DriveUse{};
    return DriveUse{true, file->path.drive, writes};
  };
  switch (r.ah()) {
    case 0x39:
    case 0x3A:
    case 0x3C:
    case 0x41:
    case 0x56:
    case 0x5A:
    case 0x5B:
    case 0x6C: return on_path(true);
    case 0x3B:
    case 0x3D:
    case 0x4E: return on_path(false);
    case 0x43: return on_path(r.al() == 1);
    case 0x4B: return r.al() == 0 || r.al() == 3 ? on_path(false) : DriveUse{};
    case 0x3F:
    case 0x42: return on_handle(false);
    case 0x40: return on_handle(true);
    case 0x57: return on_handle(r.al() == 1);
    case 0x47: {
      uint8_t drive = directories_.Named(r.dl());
      return DriveAt(drive) ? DriveUse{true, drive, false} : DriveUse{};
    }
    default: return DriveUse{};
  }
}

// An ignored critical error cannot make the disk do what it refused: the call is left undone
// and fails with the error code of the critical error, as DOS's extended error gives it.
bool Dos::StrikesDriveFault(Regs& r) {
  DriveUse use = DriveUseOf(r);
  if (!use.touches) return false;
  std::optional<uint8_t> code = DriveAt(use.drive)->CriticalError(use.writes);
  if (!code) return false;
  if (!RaiseCriticalError(r, *code, use.drive, use.writes))
    Fail(r, uint16_t(dos_error::kFirstCriticalError + *code));
  return true;
}

std::string Dos::PathAt(uint16_t segment, uint16_t offset) const {
  return ReadText(Memory::Linear(segment, offset), kMaxPath);
}

void Dos::FileFunction(Regs& r) {
  const uint16_t psp = processes_.Current();
  uint16_t handle = 0;
  // A call that opens a file gives its handle in AX.
  auto opened = [&](uint16_t error) {
    if (error == 0) r.ax = handle;
    Finish(r, error);
  };
  switch (r.ah()) {
    case 0x3C: return opened(files_.Create(psp, PathAt(r.ds, r.dx), r.cx, &handle));
    case 0x3D: return opened(files_.Open(psp, PathAt(r.ds, r.dx), r.al(), &handle));
    case 0x3E: return Finish(r, files_.Close(psp, r.bx));
    case 0x3F: {
      std::vector<uint8_t> bytes;
      uint16_t error = files_.Read(psp, r.bx, r.cx, &bytes);
      if (error == 0) {
        memory_.WriteBytes(Memory::Linear(r.ds, r.dx), bytes.data(), bytes.size());
        r.ax = uint16_t(bytes.size());
      }
      return Finish(r, error);
    }
    case 0x40: {
      uint32_t at = Memory::Linear(r.ds, r.dx);
      std::vector<uint8_t> bytes;
      for (uint16_t i = 0; i < r.cx; ++i) bytes.push_back(memory_.Read8(at + i));
      uint16_t written = 0;
      uint16_t error = files_.Write(psp, r.bx, bytes, &written);
      if (error == 0) r.ax = written;
      return Finish(r, error);
    }
    case 0x41: return Finish(r, files_.Delete(PathAt(r.ds, r.dx)));
    case 0x42: {
      uint32_t position = 0;
      uint16_t error = files_.Seek(psp, r.bx, r.al(), uint32_t(r.cx) << 16 | r.dx, &position);
      if (error == 0) {
        r.ax = uint16_t(position);
        r.dx = uint16_t(position >> 16);
      }
      return Finish(r, error);
    }
    case 0x43: {
      // AL 0 gives the attributes in CX (and AX), AL 1 sets them from CX.
      if (r.al() == 1) return Finish(r, files_.SetAttributes(PathAt(r.ds, r.dx), r.cx));
      if (r.al() != 0) return Fail(r, dos_error::kInvalidFunction);
      uint8_t attributes = 0;
      uint16_t error = files_.Attributes(PathAt(r.ds, r.dx), &attributes);
      if (error == 0) r.ax = r.cx = attributes;
      return Finish(r, error);
    }
    case 0x45: {
      // A second handle for the system file of BX.
      uint16_t copy = 0;
      uint16_t error = files_.table().Duplicate(psp, r.bx, &copy);
      if (error == 0) r.ax = copy;
      return Finish(r, error);
    }
    case 0x46:
      // Handle CX made one for the system file of BX, closing what CX had open first.
      return Finish(r, files_.table().ForceDuplicate(psp, r.bx, r.cx));
    case 0x56: return Finish(r, files_.Rename(PathAt(r.ds, r.dx), PathAt(r.es, r.di)));
    case 0x57: {
      // AL 0 gives the date and time of the file's last write (DX, CX), AL 1 sets them.
      if (r.al() == 1) return Finish(r, files_.SetStamp(psp, r.bx, uint32_t(r.dx) << 16 | r.cx));
      if (r.al() != 0) return Fail(r, dos_error::kInvalidFunction);
      uint32_t stamp = 0;
      uint16_t error = files_.Stamp(psp, r.bx, &stamp);
      if (error == 0) {
        r.cx = uint16_t(stamp);
        r.dx = uint16_t(stamp >> 16);
      }
      return Finish(r, error);
    }
    case 0x5A: {
      // The name DOS makes is appended to the directory in the caller's buffer at DS:DX.
      uint32_t at = Memory::Linear(r.ds, r.dx);
      std::string full;
      uint16_t error = files_.CreateUnique(psp, ReadText(at, kMaxPath - 13), r.cx, &full, &handle);
      if (!full.empty()) memory_.WriteBytes(at, full.c_str(), full.size() + 1);
      return opened(error);
    }
    case 0x5B: return opened(files_.CreateNew(psp, PathAt(r.ds, r.dx), r.cx, &handle));
    case 0x6C: {
      // The path in DS:SI, the actions in DL, the mode in BL; CX gives back what was done.
      ExtendedOpenAction done{};
      uint16_t error =
          files_.ExtendedOpen(psp, PathAt(r.ds, r.si), r.dl(), r.bl(), r.cx, &handle, &done);
      if (error == 0) r.cx = uint16_t(done);
      return opened(error);
    }
  }
}

void Dos::DeviceControl(Regs& r) {
  const uint16_t psp = processes_.Current();
  switch (r.al()) {
    case 0x00: {
      uint16_t information = 0;
      uint16_t error = devices_.Information(psp, r.bx, &information);
      if (error == 0) r.ax = r.dx = information;
      return Finish(r, error);
    }
    case 0x01: return Finish(r, devices_.SetInformation(psp, r.bx, r.dh()));
    case 0x06:
    case 0x07: {
      bool ready = false;
      uint16_t error = devices_.Ready(psp, r.bx, r.al() == 0x06, &ready);
      if (error == 0) r.set_al(ready ? 0xFF : 0x00);
      return Finish(r, error);
    }
    case 0x08: {
      // AX 0 for a removable disk, 1 for a fixed one.
      bool removable = false;
      uint16_t error = devices_.Removable(r.bl(), &removable);
      if (error == 0) r.ax = removable ? 0 : 1;
      return Finish(r, error);
    }
    case 0x09: {
      // DX bit 12 for a drive on a network.
      bool remote = false;
      uint16_t error = devices_.Remote(r.bl(), &remote);
      if (error == 0) r.dx = remote ? 0x1000 : 0;
      return Finish(r, error);
    }
    case 0x0E: {
      uint8_t letter = 0;
      uint16_t error = devices_.LogicalDrive(r.bl(), &letter);
      if (error == 0) r.set_al(letter);
      return Finish(r, error);
    }
    default: return Fail(r, dos_error::kInvalidFunction);
  }
}

void Dos::ParseFileNameAt(Regs& r) {
  // The parser reads no further than the first zero, which ends any name.
  std::string text = ReadText(Memory::Linear(r.ds, r.si), 0x10000);
  uint32_t at = Memory::Linear(r.es, r.di);
  FcbName fcb;
  for (size_t i = 0; i < fcb.size(); ++i) fcb[i] = memory_.Read8(at + uint32_t(i));
  ParsedFileName parsed =
      ParseFileName(text, r.al(), fcb, [this](uint8_t drive) { return DriveAt(drive) != nullptr; });
  memory_.WriteBytes(at, parsed.fcb.data(), parsed.fcb.size());
  r.set_al(parsed.result);
  r.si = uint16_t(r.si + parsed.consumed);
}

void Dos::Dispatch(Regs& r) {
  uint8_t function = r.ah();
  // A DOS leaves AL at 0 for a function past its highest.
  if (function > HighestFunction()) {
    r.set_al(0);
    return;
  }
  if (function >= 0x01 && function <= 0x0C) return ConsoleFunction(r);
  switch (function) {
    case 0x00: Terminate(0, 0);
    case 0x0D: return;  // disk reset: the model has no buffers to write
    case 0x0E: r.set_al(directories_.Select(r.dl())); return;
    case 0x19: r.set_al(directories_.current_drive()); return;
    case 0x1A: return searches_.SetDta(processes_.Current(), FarPtr{r.dx, r.ds});
    case 0x25: machine_.SetVector(r.al(), FarPtr{r.dx, r.ds}); return;
    case 0x29: return ParseFileNameAt(r);
    case 0x2A:
    case 0x2B:
    case 0x2C:
    case 0x2D: return DateAndTime(clock_, r);
    case 0x2F: {
      FarPtr dta = searches_.Dta(processes_.Current());
      r.bx = dta.offset;
      r.es = dta.segment;
      return;
    }
    case 0x31: KeepProcess(r.al(), r.dx);
    case 0x30:
      r.set_al(major_);
      r.set_ah(minor_);
      r.bx = 0;
      r.cx = 0;
      return;
    case 0x33:
      if (r.al() == 0) {
        r.set_dl(break_on_ ? 1 : 0);
      } else if (r.al() == 1) {
        break_on_ = r.dl() != 0;
      } else {
        r.set_al(0xFF);
      }
      return;
    case 0x35: {
      FarPtr vector = machine_.Vector(r.al());
      r.bx = vector.offset;
      r.es = vector.segment;
      return;
    }
    case 0x36: {
      // AX FFFFh alone for a drive that cannot answer.
      DiskSpace space;
      if (!devices_.FreeSpace(r.dl(), &space)) {
        r.ax = 0xFFFF;
        return;
      }
      r.ax = space.sectors_per_cluster;
      r.bx = space.free_clusters;
      r.cx = space.bytes_per_sector;
      r.dx = space.total_clusters;
      return;
    }
    case 0x39: return Finish(r, directories_.Make(PathAt(r.ds, r.dx)));
    case 0x3A: return Finish(r, directories_.Remove(PathAt(r.ds, r.dx)));
    case 0x3B: return Finish(r, directories_.Change(PathAt(r.ds, r.dx)));
    case 0x3C:
    case 0x3D:
    case 0x3E:
    case 0x3F:
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43: return FileFunction(r);
    case 0x44: return DeviceControl(r);
    case 0x45:
    case 0x46: return FileFunction(r);
    case 0x47: {
      // Into DS:SI, for the drive in DL counted from 1.
      std::string directory;
      uint16_t error = directories_.CurrentDirectory(r.dl(), &directory);
      if (error == 0) {
        memory_.WriteBytes(Memory::Linear(r.ds, r.si), directory.c_str(), directory.size() + 1);
        r.ax = 0x0100;
      }
      return Finish(r, error);
    }
    case 0x48:
    case 0x49:
    case 0x4A: return MemoryFunction(r);
    case 0x4B: return Finish(r, Exec(r.al(), PathAt(r.ds, r.dx), Memory::Linear(r.es, r.bx)));
    case 0x4C: Terminate(r.al(), 0);
    case 0x4D: r.ax = processes_.TakeExitStatus(); return Succeed(r);
    case 0x4E: {
      DosPath path;
      uint16_t error = ResolvePathAt(r.ds, r.dx, &path);
      return Finish(r, error ? error : searches_.First(processes_.Current(), path, r.cl()));
    }
    case 0x4F: return Finish(r, searches_.Next(processes_.Current()));
    case 0x50: processes_.SwitchTo(r.bx); return;
    case 0x51:
    case 0x62: r.bx = processes_.Current(); return;
    case 0x52: {
      FarPtr list = ListOfLists();
      r.es = list.segment;
      r.bx = list.offset;
      return;
    }
    case 0x56:
    case 0x57: return FileFunction(r);
    case 0x58: return MemoryFunction(r);
    case 0x59:
      r.ax = last_error_;
      r.bx = 0x0D01;  // class and suggested action: not modelled beyond plausible values
      r.cx = 0;
      return;
    case 0x5A:
    case 0x5B:
    case 0x6C: return FileFunction(r);
    default: throw MachineFault("DOS function " + Hex(function) + " is not modelled");
  }
}

}  // namespace sim
