/*
 * Runs the parts of a 65C816 core that sit around its instruction handlers: interrupt entry,
 * reset, width switching, block moves, debugger access, saved state and disassembly. The flags
 * live unpacked in `state`; GetStatusRegister packs them into P and SetStatusRegister takes P
 * apart again. A change of emulation, 6502 mode or register width takes effect only through
 * OnUpdateMode, which selects the matching opcode table. The constructor reads no vector, so
 * PowerOn or Reset has to run before the program counter means anything.
 */
#include "cpu/65816/wdc65c816.h"

#include "cpu/65816/instruction_bus.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// Bank 0 addresses where the 16-bit handler address is stored, low byte first. BRK and IRQ share
// $FFFE in emulation, so there a handler can tell them apart only by the pushed P.
struct VectorPair {
  uint16_t native;
  uint16_t emulation;
};

// Indexed by WDC65C816::InterruptType (BRK, COP, IRQ, NMI).
constexpr VectorPair kVectors[4] = {
    {0xFFE6, 0xFFFE},  // BRK
    {0xFFE4, 0xFFF4},  // COP
    {0xFFEE, 0xFFFE},  // IRQ
    {0xFFEA, 0xFFFA},  // NMI
};

constexpr uint32_t kStateBlobSize = 40;

// Only `name` is folded to lower case, so `expected` must already be lower case. Both strings must
// end together: "PB" does not match "p". The cast keeps tolower away from negative char values,
// for which it is undefined.
bool NameIs(const char* name, const char* expected) {
  for (; *name != '\0' && *expected != '\0'; ++name, ++expected) {
    if (std::tolower(static_cast<unsigned char>(*name)) != *expected) return false;
  }
  return *name == '\0' && *expected == '\0';
}

// Shifting makes the byte order independent of the host: $1234 in 2 bytes is stored as 34 12. Bits
// above the requested bytes are dropped.
void PutLittleEndian(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

}  // namespace

// The bus and exec_info both keep `this`, so the object must stay at one address while they are in
// use.
WDC65C816::WDC65C816(SystemBus* system_bus) : bus(system_bus), state{} {
  bus->cpu = this;
  // The largest 64-bit value, which no cycle count can exceed.
  state.cycle_target = ~uint64_t{0};
  state.pc_mask = 0xFFFF;
  state.mode = kRowEmulation;
  dispatch = exec_ops[kRowEmulation].data();
  exec_info = ExecInfo{&WDC65C816::EmulateInstruction, this, &WDC65C816::Interrupt, this};
}

WDC65C816::~WDC65C816() = default;

// A ring: pc_trace_pos is the next slot to write, which is also the oldest entry once the ring has
// filled.
void WDC65C816::RecordTrace(uint32_t address) {
  pc_trace[pc_trace_pos] = address;
  if (++pc_trace_pos == pc_trace.size()) pc_trace_pos = 0;
}

void WDC65C816::Interrupt(void* context, uint32_t nmi) {
  static_cast<WDC65C816*>(context)->DoInterrupt(nmi != 0 ? NMI : IRQ);
}

// Pushes state.pc as it stands, so it must already hold the return address. The bank byte is
// pushed in native mode only, and the handler starts in bank 0.
void WDC65C816::DoInterrupt(InterruptType type) {
  {
    InstructionBus access(this);
    if (!emulation) access.Push8(ProgramBank());
    access.Push16(static_cast<uint16_t>(state.pc));
    uint8_t p = GetStatusRegister();
    if (emulation) {
      // Emulation has no M and X: bit 5 reads 1 and bit 4 tells BRK from the hardware lines.
      p = static_cast<uint8_t>((p & ~kFlagX) | kFlagM | (type == BRK ? kFlagX : 0));
    }
    access.Push8(p);
    const uint16_t vector = emulation ? kVectors[type].emulation : kVectors[type].native;
    const uint8_t low = access.Read8(vector);
    state.pc = static_cast<uint32_t>(low | (access.Read8(vector + 1) << 8));
  }
  state.pc_base = 0;
  state.irq_enabled = 0;
  // The NMOS 6502 leaves D alone on interrupt entry; the 65C816 clears it.
  if (!n6502_mode) state.flags &= ~uint32_t{kFlagD};
  // Only the hardware lines are acknowledged, 1 for IRQ and 2 for NMI; BRK and COP come from the
  // program itself.
  if ((type == IRQ || type == NMI) && bus->interrupt_ack != nullptr) {
    bus->interrupt_ack(bus->context, type == IRQ ? 1 : 2);
  }
}

void WDC65C816::Push8(uint8_t value) {
  InstructionBus(this).Push8(value);
}

// Must follow any change to emulation, n6502_mode or the widths, or opcodes keep running from the
// old table. 6502 mode forces emulation, and emulation forces both widths to 8 bits.
void WDC65C816::OnUpdateMode() {
  if (n6502_mode) emulation = true;
  uint32_t mode;
  if (emulation) {
    mode = n6502_mode ? kRow6502 : kRowEmulation;
    wide_accumulator = false;
    wide_index = false;
  } else {
    // Native rows are 0 to 3: a wide accumulator adds 1 and wide index registers add 2, so 16-bit
    // A with 8-bit X and Y gives row 1.
    mode = (wide_accumulator ? 1u : 0u) + (wide_index ? 2u : 0u);
  }
  // Narrow index registers lose their high bytes for good, while A keeps its hidden upper half.
  if (!wide_index) {
    x &= 0xFF;
    y &= 0xFF;
  }
  state.mode = mode;
  dispatch = exec_ops[mode].data();
}

// Returns early when the widths are unchanged, so a caller that has changed emulation or
// n6502_mode must call OnUpdateMode itself.
void WDC65C816::ApplyWidths(bool new_wide_accumulator, bool new_wide_index) {
  if (new_wide_accumulator == wide_accumulator && new_wide_index == wide_index) return;
  wide_accumulator = new_wide_accumulator;
  wide_index = new_wide_index;
  OnUpdateMode();
}

uint8_t WDC65C816::GetStatusRegister() const {
  // Only bit 0 of negative and bit 1 of carry count, since an addition leaves other bits beside
  // them. In 8 bits $F0 + $20 = $110, and $110 >> 7 = 2: carry set, negative clear.
  uint32_t p = (state.negative & 1) << 7;
  p |= state.flags & (kFlagV | kFlagD);
  if (state.irq_enabled == 0) p |= kFlagI;
  if (state.nz_result == 0) p |= kFlagZ;
  p |= (state.carry >> 1) & 1;
  if (emulation) {
    p |= kFlagM | kFlagX;
  } else {
    if (!wide_accumulator) p |= kFlagM;
    if (!wide_index) p |= kFlagX;
  }
  return static_cast<uint8_t>(p);
}

void WDC65C816::SetStatusRegister(uint8_t p) {
  state.flags = p;
  // Z is stored inverted, as zero when set. N has its own field, so a P with both N and Z set
  // survives the round trip.
  state.nz_result = ~uint32_t{p} & kFlagZ;
  state.carry = (uint32_t{p} << 1) & 2;
  state.irq_enabled = (p & kFlagI) == 0 ? 1 : 0;
  state.negative = p >> 7;
  // In emulation a clear M or X bit asks for a wide register here, but OnUpdateMode turns it
  // narrow again.
  ApplyWidths((p & kFlagM) == 0, (p & kFlagX) == 0);
}

void WDC65C816::PowerOn() {
  a = 0;
  x = 0;
  y = 0;
  d = 0;
  sp = 0x0100;
  state.nz_result = 1;
  Reset();
}

void WDC65C816::Reset() {
  db_base = 0;
  state.pc_base = 0;
  // Stands for the three stack steps of the chip's reset sequence, which write nothing. Only the
  // low byte moves, so $0100 from PowerOn becomes $01FD.
  sp = static_cast<uint16_t>((sp & 0xFF00) | ((sp - 3) & 0xFF));
  {
    InstructionBus access(this);
    state.pc = access.ReadBank0Word(0xFFFC);
    access.InternalCycles(4);
  }
  state.irq_enabled = 0;
  emulation = true;
  OnUpdateMode();
}

// Without block_move_whole each call moves one byte and leaves the program counter in place, so
// the same instruction runs again. With A = 2, three calls move bytes and a fourth advances past
// the instruction; with block_move_whole one call does it all.
void WDC65C816::BlockMove(uint8_t source_bank, uint8_t destination_bank, int step) {
  // Deliberately unlike the chip: one byte moves per step and the instruction completes only on
  // a step that finds A = $FFFF, so A + 1 bytes take A + 2 steps and A = $FFFF at entry moves
  // nothing (the chip would move 64 KiB).
  if (a == 0xFFFF) {
    AdvancePc(3);
    return;
  }
  const uint32_t source = uint32_t{source_bank} << 16;
  const uint32_t destination = uint32_t{destination_bank} << 16;
  InstructionBus access(this);
  do {
    access.Write8(destination | y, access.Read8(source | x));
    // X and Y step as 16-bit values even with 8-bit index registers.
    x = static_cast<uint16_t>(x + step);
    y = static_cast<uint16_t>(y + step);
    --a;
    // The data bank is left at the destination bank, as the chip does.
    db_base = destination;
  } while (block_move_whole && a != 0xFFFF);
  if (block_move_whole) AdvancePc(3);
}

bool WDC65C816::SetRegister(const char* name, uint64_t value) {
  static constexpr std::pair<const char*, Register> kNames[] = {
      {"ip", Register::kPc}, {"pc", Register::kPc}, {"a", Register::kA},   {"x", Register::kX},
      {"y", Register::kY},   {"c", Register::kC},   {"d", Register::kD},   {"sp", Register::kSp},
      {"p", Register::kP},   {"pb", Register::kPb}, {"db", Register::kDb},
  };
  for (const auto& [known, reg] : kNames) {
    if (NameIs(name, known)) return SetRegister(reg, value);
  }
  return false;
}

bool WDC65C816::SetRegister(Register reg, uint64_t value) {
  const uint16_t word = static_cast<uint16_t>(value);
  const uint8_t byte = static_cast<uint8_t>(value);
  switch (reg) {
    case Register::kPc:
      state.pc = word;
      // A value that fits in 16 bits keeps the current program bank: $018000 selects bank 1, but
      // $8000 only moves within the present one. Bank 0 therefore has to be chosen through kPb.
      if (value >= 0x10000) state.pc_base = static_cast<uint32_t>(value & 0xFF0000);
      return true;
    case Register::kA:
      // With an 8-bit accumulator the upper half is kept; kC writes all 16 bits whatever the
      // width.
      a = wide_accumulator ? word : static_cast<uint16_t>((a & 0xFF00) | byte);
      return true;
    case Register::kX:
      x = wide_index ? word : static_cast<uint16_t>((x & 0xFF00) | byte);
      return true;
    case Register::kY:
      y = wide_index ? word : static_cast<uint16_t>((y & 0xFF00) | byte);
      return true;
    case Register::kC:
      if (n6502_mode) return false;
      a = word;
      return true;
    case Register::kD:
      if (n6502_mode) return false;
      d = word;
      return true;
    case Register::kSp:
      // In emulation the stack stays in page 1, so only the low byte of the value is used.
      sp = emulation ? static_cast<uint16_t>(0x0100 | byte) : word;
      return true;
    case Register::kP:
      SetStatusRegister(byte);
      return true;
    case Register::kPb:
      if (n6502_mode) return false;
      // Only the bank byte is kept, so the program address stays within the 24-bit space.
      state.pc_base = uint32_t{byte} << 16;
      return true;
    case Register::kDb:
      if (n6502_mode) return false;
      db_base = uint32_t{byte} << 16;
      return true;
  }
  return false;
}

// Appends to `regs`. A is reported with its full 16 bits even when its size is 1, and the
// registers that SetRegister refuses in 6502 mode are left out.
bool WDC65C816::GetDebugRegState(std::vector<DebugReg>* regs) {
  const uint32_t index_size = wide_index ? 2 : 1;
  regs->push_back({"A", a, wide_accumulator ? 2u : 1u});
  regs->push_back({"X", x, index_size});
  regs->push_back({"Y", y, index_size});
  regs->push_back({"SP", sp, emulation ? 1u : 2u});
  regs->push_back({"P", GetStatusRegister(), 1});
  if (!n6502_mode) {
    regs->push_back({"D", d, 2});
    regs->push_back({"PB", ProgramBank(), 1});
    regs->push_back({"DB", DataBank(), 1});
  }
  return true;
}

bool WDC65C816::SaveState(std::vector<uint8_t>* out) {
  const size_t start = out->size();
  out->resize(start + kStateBlobSize, 0);
  // Taken after the resize, which may move the vector's storage. Bytes 33 to 39 are not written
  // below and stay zero.
  uint8_t* blob = out->data() + start;
  PutLittleEndian(blob + 0, state.cycles, 8);
  PutLittleEndian(blob + 8, instruction_count, 8);
  PutLittleEndian(blob + 16, a, 2);
  PutLittleEndian(blob + 18, x, 2);
  PutLittleEndian(blob + 20, y, 2);
  PutLittleEndian(blob + 22, d, 2);
  PutLittleEndian(blob + 24, sp, 2);
  PutLittleEndian(blob + 26, state.pc, 2);
  blob[28] = DataBank();
  blob[29] = ProgramBank();
  blob[30] = GetStatusRegister();
  blob[31] = emulation ? 1 : 0;
  blob[32] = n6502_mode ? 1 : 0;
  return true;
}

bool WDC65C816::LoadState(const uint8_t** cursor, const uint8_t* end) {
  // A short buffer is refused before the cursor or any register changes.
  if (end - *cursor < static_cast<std::ptrdiff_t>(kStateBlobSize)) return false;
  const uint8_t* blob = *cursor;
  *cursor += kStateBlobSize;
  // Both mode flags come before P, because they decide whether its M and X bits may widen the
  // registers.
  emulation = blob[31] != 0;
  n6502_mode = blob[32] != 0;
  SetStatusRegister(blob[30]);
  // Needed even after SetStatusRegister, which skips the update when the widths happen to match
  // the old ones.
  OnUpdateMode();
  a = static_cast<uint16_t>(GetLittleEndian(blob + 16, 2));
  // X and Y are loaded after the mode update, which would otherwise cut high bytes that a block
  // move can leave in narrow index registers.
  x = static_cast<uint16_t>(GetLittleEndian(blob + 18, 2));
  y = static_cast<uint16_t>(GetLittleEndian(blob + 20, 2));
  d = static_cast<uint16_t>(GetLittleEndian(blob + 22, 2));
  sp = static_cast<uint16_t>(GetLittleEndian(blob + 24, 2));
  state.pc = static_cast<uint32_t>(GetLittleEndian(blob + 26, 2));
  db_base = uint32_t{blob[28]} << 16;
  state.pc_base = uint32_t{blob[29]} << 16;
  state.cycles = GetLittleEndian(blob + 0, 8);
  instruction_count = GetLittleEndian(blob + 8, 8);
  std::fill(pc_trace.begin(), pc_trace.end(), 0);
  pc_trace_pos = 0;
  return true;
}

const JitOps* WDC65C816::GetJit(JitCore*, uint32_t address) {
  // No translator exists: the opcode byte is read (with the bus's usual effects, cost not
  // counted) and no descriptor is offered.
  uint8_t opcode;
  bus->ReadByte(address, &opcode);
  return nullptr;
}

bool WDC65C816::DisassembleOneInstruction(const Config& config, uint32_t& address,
                                          CpuInstruction& out) {
  uint8_t opcode;
  bus->ReadByte(address, &opcode);
  // The row follows the current mode, so the text is right for the widths in force now, which may
  // differ from those the code later runs under. An empty slot returns with `address` and `out`
  // untouched.
  const DisassembleFn entry = disassemble_fns[state.mode][opcode];
  if (entry == nullptr) return false;  // an empty 6502-mode slot
  const uint32_t start = address;
  std::string text;
  entry(this, address, text);
  out.address = start;
  out.length = address - start;
  // The opcode is not read twice: a device behind it sees one read.
  out.bytes[0] = opcode;
  // Three more bytes are read whatever the instruction's length, each with the bus's usual
  // effects; only the first out.length of them are shown.
  for (uint32_t i = 1; i < 4; ++i) bus->ReadByte(start + i, &out.bytes[i]);
  out.text.clear();
  char buffer[16];
  if (config.show_address) {
    std::snprintf(buffer, sizeof buffer, "%06X: ", start);
    out.text += buffer;
  }
  if (config.show_bytes) {
    std::string bytes;
    for (uint32_t i = 0; i < out.length && i < 4; ++i) {
      std::snprintf(buffer, sizeof buffer, "%02X ", out.bytes[i]);
      bytes += buffer;
    }
    // Four bytes at three characters each, so the text after them lines up for every length.
    bytes.resize(12, ' ');
    out.text += bytes;
  }
  out.text += text;
  return true;
}

Assembler* WDC65C816::GetAssembler() {
  // Created once, thread-safely, on the first call; never freed.
  static Assembler* const instance = CreateWdc65816Assembler();
  return instance;
}
