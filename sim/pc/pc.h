// The simulated PC without its DOS: a 1 MiB memory image with its vector table, a BIOS
// answering interrupts at register level, a keyboard and a screen. Programs reach it through
// the vector table only, so a handler that a program installs (a native callback, or real code
// run by the emulated CPU) sees what it would see on a real PC. The operating system that runs
// on it (sim/dos) places its own handlers there like any program.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/pc/keys.h"

namespace sim {

// The registers an interrupt takes and gives back.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  uint16_t flags = 0x0202;

  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t al() const { return uint8_t(ax); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  void set_ah(uint8_t v) { ax = uint16_t(v << 8 | (ax & 0xFF)); }
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t(v << 8 | (bx & 0xFF)); }
  void set_ch(uint8_t v) { cx = uint16_t(v << 8 | (cx & 0xFF)); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t(v << 8 | (dx & 0xFF)); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
  bool carry() const { return flags & 0x0001; }
  bool zero() const { return flags & 0x0040; }
  void set_carry(bool on) { flags = uint16_t(on ? flags | 0x0001 : flags & ~0x0001); }
  void set_zero(bool on) { flags = uint16_t(on ? flags | 0x0040 : flags & ~0x0040); }
};

struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;
  uint32_t linear() const { return uint32_t(segment) * 16 + offset; }
  bool operator==(const FarPtr& other) const {
    return offset == other.offset && segment == other.segment;
  }
};

// The machine met something it does not model, or the program did what no PC survives.
struct MachineFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::string Address(FarPtr p);

// The program waits for a key and none is left to type.
struct Stalled : MachineFault {
  using MachineFault::MachineFault;
};

// Thrown by a host callback that ends the code running now and has the program go on at
// `code` on `stack` with `flags`, every other register lost: a process that ends into a
// parent which started it by its own jump. The emulated CPU catches it at the level where the
// process's program runs, whatever handlers were nested above; a fault when nothing does.
struct ContinueAt : MachineFault {
  ContinueAt(FarPtr code, FarPtr stack, uint16_t flags)
      : MachineFault("a process ended into " + Address(code) + " with no program running there"),
        code(code),
        stack(stack),
        flags(flags) {}
  FarPtr code;
  FarPtr stack;
  uint16_t flags;
};

class Memory {
 public:
  static constexpr uint32_t kSize = 0x100000;
  // What the emulated CPU sees: the first MiB and the 64 KiB above it that FFFF:xxxx reaches
  // with the address line 20 enabled.
  static constexpr uint32_t kMappedSize = kSize + 0x10000;
  Memory();
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  uint8_t Read8(uint32_t linear) const { return bytes_[linear % kSize]; }
  uint16_t Read16(uint32_t linear) const {
    return uint16_t(Read8(linear) | Read8(linear + 1) << 8);
  }
  void Write8(uint32_t linear, uint8_t v) { bytes_[linear % kSize] = v; }
  void Write16(uint32_t linear, uint16_t v) {
    Write8(linear, uint8_t(v));
    Write8(linear + 1, uint8_t(v >> 8));
  }
  static uint32_t Linear(uint16_t segment, uint16_t offset) {
    return uint32_t(segment) * 16 + offset;
  }
  FarPtr ReadFar(uint32_t linear) const { return FarPtr{Read16(linear), Read16(linear + 2)}; }
  void WriteFar(uint32_t linear, FarPtr p) {
    Write16(linear, p.offset);
    Write16(linear + 2, p.segment);
  }
  void WriteBytes(uint32_t linear, const void* data, size_t count);
  // The whole image, page-aligned, kMappedSize bytes: the emulated CPU works on it directly.
  uint8_t* data() { return bytes_; }

 private:
  uint8_t* bytes_;
};

class Bios;
class Cpu;

// What the PC is set up with.
struct PcConfig {
  // Video: mode 3 (80 columns), 1 (40 columns) or 7 (monochrome, 80 columns).
  uint8_t video_mode = 3;
  uint8_t rows = 25;
  bool bios_reports_rows = true;  // EGA and later keep the row count in the BIOS data area
  uint8_t cursor_row = 0;         // counted from 0
  uint8_t cursor_column = 0;
  uint16_t cursor_shape = 0x0607;
  // Keys already waiting in the BIOS keyboard buffer at start-up, as typing ahead leaves them.
  // The buffer holds 15 key words and no Ctrl+Break, which is an interrupt; the BIOS refuses
  // more or such a key with a MachineFault.
  std::vector<KeyPress> type_ahead;
  std::vector<std::string> screen_text;  // rows shown before the program starts
  unsigned memory_kb = 640;              // 64 to 640, as INT 12h reports it
};

class Pc {
 public:
  using Callback = std::function<void(Regs&)>;

  explicit Pc(const PcConfig& config);
  virtual ~Pc();
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  Bios& bios() { return *bios_; }

  // Where a callback lives: among the BIOS's code in its segment, or in the DOS kernel's own
  // code below the memory arena.
  enum class Area { kBios, kDos };
  // Places a host function in an area and returns its address. Reaching that address, by an
  // interrupt, a far call or a far jump, runs the function in place of code.
  FarPtr AddCallback(const std::string& name, Callback callback, Area area = Area::kBios);

  FarPtr Vector(uint8_t number) const { return memory_.ReadFar(number * 4u); }
  void SetVector(uint8_t number, FarPtr target) { memory_.WriteFar(number * 4u, target); }
  std::vector<FarPtr> VectorTable() const;

  // An INT instruction: goes to whatever the vector table holds.
  void Interrupt(uint8_t number, Regs& regs);
  // A far jump or call to an address (a handler passing a call on); returns when it returns.
  // A callback's address runs its host function; any other address runs real code on the
  // attached CPU, and is a fault without one.
  void CallFar(FarPtr target, Regs& regs);
  bool IsCallback(FarPtr target) const;
  // Runs the host function of the callback at `target`.
  void RunCallbackAt(FarPtr target, Regs& regs);
  void AttachCpu(Cpu* cpu) { cpu_ = cpu; }
  // The attached CPU, or nullptr without one.
  Cpu* cpu() const { return cpu_; }
  // Runs the host function of the callback at `target` for real code that reached it on the
  // CPU; while it runs, CalledFromCode() is true.
  void RunCallbackFromCode(FarPtr target, Regs& regs);
  // Whether the callback running now was reached by real code rather than called by the host.
  bool CalledFromCode() const { return called_from_code_; }

  // I/O ports: the keyboard data port (60h) and the interrupt controller (20h).
  uint8_t In(uint16_t number);
  void Out(uint16_t number, uint8_t value);

  // Keys to be typed, one at a time, whenever the program looks for a key and finds none.
  void Type(const std::vector<KeyPress>& keys);
  // Presses one key now, through the keyboard interrupt. Returns false when none was left.
  bool TypeNextKey();
  void PressKey(const KeyPress& key);
  const KeyPress& KeyBeingPressed() const { return pressed_; }

  // The text screen of the display page: rows without trailing blanks, the cursor counted
  // from 1, the cell (character and attribute) at a place counted from 0.
  std::vector<std::string> ScreenRows() const;
  int CursorRow() const;
  int CursorColumn() const;
  bool CursorVisible() const;
  uint16_t Cell(int row, int column) const;

 private:
  struct CallbackSlot {
    std::string name;
    Callback callback;
  };
  // The slot of a callback address, or nullptr.
  const CallbackSlot* SlotAt(FarPtr target) const;

  Memory memory_;
  std::unique_ptr<Bios> bios_;
  std::vector<CallbackSlot> callbacks_[2];  // by Area
  Cpu* cpu_ = nullptr;
  bool called_from_code_ = false;
  std::vector<KeyPress> typed_;
  size_t next_typed_ = 0;
  KeyPress pressed_{};
  bool keyboard_in_service_ = false;
  int depth_ = 0;
};

// A number in hex as fault messages give it: 2Eh, or 1234:0010 for an address.
std::string Hex(unsigned value);
// A word as four hex digits, as segments and words are listed: 0A3F.
std::string Hex4(unsigned value);
std::string Address(FarPtr p);

// Where the callbacks live: one 4-byte slot each, in the BIOS segment and in the DOS kernel's
// code segment, whose slots end below the memory arena.
constexpr uint16_t kCallbackSegment = 0xF000;
constexpr uint16_t kCallbackBase = 0x1000;
constexpr uint16_t kDosCallbackSegment = 0x0100;
constexpr uint16_t kDosCallbackBase = 0x0000;
// The most slots of one area.
constexpr uint16_t kCallbackSlots = 0x1000;

}  // namespace sim
