/*
 * Carries control between the host and the program on the simulated PC. Interrupt reads a vector
 * and CallFar follows it, either to a host function registered by AddCallback or to real code on
 * the attached CPU; real code that reaches a callback comes back through RunCallbackFromCode. A
 * typed key takes the same path: PressKey sets up the port and shift state, raises the keyboard
 * interrupt and expects the handler to acknowledge it through Out. The screen and cursor queries
 * read what the BIOS and the program left in memory.
 */
#include "sim/pc/pc.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sim/facts/facts.h"
#include "sim/pc/bios.h"
#include "sim/pc/cpu.h"

namespace sim {
namespace {

constexpr uint8_t kIret = 0xCF;
// Interrupts nested deeper than this mean a handler that calls itself.
constexpr int kMaxDepth = 64;

// Who calls the host function running now, set for as long as the object lives.
struct Calling {
  bool& from_code;
  bool before;
  Calling(bool& flag, bool now) : from_code(flag), before(flag) { from_code = now; }
  ~Calling() { from_code = before; }
};

}  // namespace

std::string Hex(unsigned value) {
  char text[16];
  snprintf(text, sizeof text, "%02Xh", value);
  return text;
}

std::string Hex4(unsigned value) {
  char text[8];
  // The mask keeps the low word, so 10A3Fh gives "0A3F", and the text always fits the buffer.
  snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

std::string Address(FarPtr p) {
  char text[16];
  snprintf(text, sizeof text, "%04X:%04X", p.segment, p.offset);
  return text;
}

Memory::Memory() {
  // aligned_alloc wants a size that is a multiple of the alignment; 110000h is one. Read8 and
  // Write8 wrap at 1 MiB, so the 64 KiB above it are reached through data() alone.
  bytes_ = static_cast<uint8_t*>(aligned_alloc(4096, kMappedSize));
  if (!bytes_) throw MachineFault("no host memory for the simulated PC");
  memset(bytes_, 0, kMappedSize);
}

Memory::~Memory() { free(bytes_); }

void Memory::WriteBytes(uint32_t linear, const void* data, size_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < count; ++i) Write8(linear + uint32_t(i), bytes[i]);
}

Pc::Pc(const PcConfig& config) : bios_(std::make_unique<Bios>(*this, config)) {
  // This waits for the constructor body because bios_ is built before callbacks_, which is
  // declared after it; AddCallback must not run until that member exists.
  bios_->InstallVectors();
}

// Defined here, where Bios is a complete type, as deleting it through unique_ptr requires.
Pc::~Pc() = default;

FarPtr Pc::AddCallback(const std::string& name, Callback callback, Area area) {
  std::vector<CallbackSlot>& slots = callbacks_[int(area)];
  if (slots.size() == kCallbackSlots) throw MachineFault("no room for the callback " + name);
  bool dos = area == Area::kDos;
  // The slot number is the count before the push, so address and index stay in step as long as
  // slots are never removed. The third BIOS callback gets F000:1008.
  FarPtr address{uint16_t((dos ? kDosCallbackBase : kCallbackBase) + 4 * slots.size()),
                 dos ? kDosCallbackSegment : kCallbackSegment};
  // The slot holds an IRET, so that the emulated CPU, which runs the host function when it
  // reaches the slot, returns from it as from any interrupt handler.
  memory_.Write8(address.linear(), kIret);
  slots.push_back(CallbackSlot{name, std::move(callback)});
  return address;
}

const Pc::CallbackSlot* Pc::SlotAt(FarPtr target) const {
  for (Area area : {Area::kBios, Area::kDos}) {
    bool dos = area == Area::kDos;
    uint16_t segment = dos ? kDosCallbackSegment : kCallbackSegment;
    uint16_t base = dos ? kDosCallbackBase : kCallbackBase;
    // An offset below the base wraps to a huge number here, which the comparison with base below
    // rejects. F000:1008 gives 8, hence index 2; F000:1009 lies inside a slot and is no callback.
    // The segment must match too, so the same place written as F100:0008 is not found.
    uint32_t slot = uint32_t(target.offset - base);
    const std::vector<CallbackSlot>& slots = callbacks_[int(area)];
    if (target.segment == segment && target.offset >= base && slot % 4 == 0 &&
        slot / 4 < slots.size())
      return &slots[slot / 4];
  }
  return nullptr;
}

std::vector<FarPtr> Pc::VectorTable() const {
  std::vector<FarPtr> table;
  for (int i = 0; i < 256; ++i) table.push_back(Vector(uint8_t(i)));
  return table;
}

void Pc::Interrupt(uint8_t number, Regs& regs) { CallFar(Vector(number), regs); }

bool Pc::IsCallback(FarPtr target) const { return SlotAt(target) != nullptr; }

void Pc::CallFar(FarPtr target, Regs& regs) {
  if (++depth_ > kMaxDepth) throw MachineFault("interrupt handlers nest without end");
  // Counts the level down on every way out, including exceptions such as ContinueAt that unwind
  // through nested handlers.
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  Calling calling{called_from_code_, false};
  if (IsCallback(target)) return RunCallbackAt(target, regs);
  if (!cpu_)
    throw MachineFault("control reaches " + Address(target) +
                       ", where only real code could run (no CPU in the native way)");
  cpu_->CallFar(target, regs);
}

void Pc::RunCallbackFromCode(FarPtr target, Regs& regs) {
  Calling calling{called_from_code_, true};
  RunCallbackAt(target, regs);
}

void Pc::RunCallbackAt(FarPtr target, Regs& regs) {
  const CallbackSlot* slot = SlotAt(target);
  if (!slot)
    throw MachineFault("control reaches " + Address(target) +
                       " among the callbacks, where nothing is");
  slot->callback(regs);
}

uint8_t Pc::In(uint16_t number) {
  switch (number) {
    // The scan code stays readable until the next press, so several handlers in a chain can each
    // read it.
    case port::kKeyboardData: return pressed_.scan;
    case port::kKeyboardStatus: return 0x14;  // controller ready, nothing waiting
    default: throw MachineFault("port " + Hex(number) + " is not modelled");
  }
}

void Pc::Out(uint16_t number, uint8_t value) {
  if (number == port::kInterruptController && value == port::kEndOfInterrupt) {
    // PressKey checks this flag once the handler has returned.
    keyboard_in_service_ = false;
    return;
  }
  throw MachineFault("port " + Hex(number) + " is not modelled for writing");
}

void Pc::Type(const std::vector<KeyPress>& keys) {
  typed_.insert(typed_.end(), keys.begin(), keys.end());
}

bool Pc::TypeNextKey() {
  if (next_typed_ >= typed_.size()) return false;
  // The index moves on before the interrupt runs, so a handler that asks for another key gets the
  // next one, not this one again.
  PressKey(typed_[next_typed_++]);
  return true;
}

// The scan code, shift bits and in-service flag must be set before the interrupt, since its
// handler reads or clears them. `key` may refer into typed_, which a call of Type during the
// interrupt can reallocate, so it must not be used after that.
void Pc::PressKey(const KeyPress& key) {
  pressed_ = key;
  uint32_t flags = bda::kBase + bda::kShiftFlags;
  uint8_t before = memory_.Read8(flags);
  // Only the low four bits, the held keys, are replaced: 20h with Ctrl becomes 24h for the press
  // and 20h again after it.
  memory_.Write8(flags, uint8_t((before & 0xF0) | key.shift_flags));
  keyboard_in_service_ = true;
  Regs regs;
  Interrupt(vector::kKeyboard, regs);
  if (keyboard_in_service_)
    throw MachineFault("the keyboard interrupt ended without an end-of-interrupt");
  memory_.Write8(flags, before);
}

std::vector<std::string> Pc::ScreenRows() const {
  std::vector<std::string> rows;
  for (int row = 0; row < bios_->Rows(); ++row) {
    std::string text;
    for (int column = 0; column < bios_->Columns(); ++column)
      text.push_back(char(Cell(row, column)));
    // For a row of blanks the search gives npos, and npos + 1 is 0, so the whole row is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

uint16_t Pc::Cell(int row, int column) const {
  return memory_.Read16(bios_->CellAddress(bios_->ActivePage(), row, column));
}

int Pc::CursorRow() const {
  // Each page has one word, row in the high byte and column in the low, both from 0: 0509h is row
  // 6, column 10 here.
  return (bios_->Read16(bda::kCursorPositions + 2 * bios_->ActivePage()) >> 8) + 1;
}

int Pc::CursorColumn() const {
  return (bios_->Read16(bda::kCursorPositions + 2 * bios_->ActivePage()) & 0xFF) + 1;
}

// Bit 5 of the shape's high byte, the start line, turns the cursor off; the default 0607h leaves
// it visible.
bool Pc::CursorVisible() const { return !(bios_->Read16(bda::kCursorShape) & 0x2000); }

}  // namespace sim
