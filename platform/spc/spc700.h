// The SPC700 CPU of the sound processor: registers, flags and one-instruction steps against
// 64 KiB of audio RAM, with the I/O page $F0-$FF handed to the owner.
#ifndef ZORVANE_PLATFORM_SPC_SPC700_H
#define ZORVANE_PLATFORM_SPC_SPC700_H

#include <cstdint>

namespace tavi_spc {

struct Spc700Op;
enum class Spc700Register : std::uint8_t;
enum class Spc700Mode : std::uint8_t;
enum class Spc700BitOp : std::uint8_t;

// PSW bits.
enum Spc700Flag : std::uint8_t {
  kFlagCarry = 0x01,
  kFlagZero = 0x02,
  kFlagInterrupt = 0x04,
  kFlagHalfCarry = 0x08,
  kFlagBreak = 0x10,
  kFlagDirectPage = 0x20,  // P: direct page at $0100 instead of $0000
  kFlagOverflow = 0x40,
  kFlagNegative = 0x80,
};

struct Spc700Registers {
  std::uint16_t pc = 0;
  std::uint8_t a = 0;
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t sp = 0;
  std::uint8_t psw = 0;
};

// The register page $F0-$FF. Every CPU access inside it goes here instead of to RAM; the
// owner decides whether a write also lands in the RAM underneath.
class Spc700Io {
 public:
  virtual std::uint8_t read_io(std::uint16_t address) = 0;
  virtual void write_io(std::uint16_t address, std::uint8_t value) = 0;

 protected:
  ~Spc700Io() = default;
};

class Spc700 {
 public:
  Spc700(std::uint8_t* ram, Spc700Io* io) : ram_(ram), io_(io) {}

  // Executes one instruction and returns its length in clocks (1.024 MHz). A halted CPU
  // (SLEEP, STOP) executes nothing and returns 0.
  int step();

  Spc700Registers& registers() { return registers_; }
  const Spc700Registers& registers() const { return registers_; }
  bool halted() const { return halted_; }
  // Table clocks of the instruction being executed; its register-page write falls in its last.
  int instruction_clocks() const { return instruction_clocks_; }
  void set_halted(bool halted) { halted_ = halted; }

 private:
  std::uint8_t read(std::uint16_t address) {
    if ((address & 0xFFF0) == 0x00F0) return io_->read_io(address);
    return ram_[address];
  }
  void write(std::uint16_t address, std::uint8_t value) {
    if ((address & 0xFFF0) == 0x00F0) {
      io_->write_io(address, value);
    } else {
      ram_[address] = value;
    }
  }
  // Stores read their target first, as the chip does; only the register page can tell
  // (reading $FD-$FF clears a timer counter). MOV (X)+,A and MOV dp,dp do not.
  void store(std::uint16_t address, std::uint8_t value) {
    if ((address & 0xFFF0) == 0x00F0) io_->read_io(address);
    write(address, value);
  }
  std::uint8_t fetch() { return read(registers_.pc++); }
  std::uint16_t fetch_word();
  std::uint16_t direct(std::uint8_t offset) const {
    return static_cast<std::uint16_t>(((registers_.psw & kFlagDirectPage) ? 0x100 : 0) | offset);
  }
  std::uint16_t read_direct_word(std::uint8_t offset);
  void write_direct_word(std::uint8_t offset, std::uint16_t value);
  void push(std::uint8_t value);
  std::uint8_t pop();
  void push_pc();
  std::uint16_t pop_word();
  void set_nz(std::uint8_t value);
  void set_nz16(std::uint16_t value);
  void set_flag(std::uint8_t flag, bool on);
  bool flag(std::uint8_t flag) const { return (registers_.psw & flag) != 0; }

  // Operand addresses; each consumes its operand bytes.
  std::uint16_t address_direct() { return direct(fetch()); }
  std::uint16_t address_direct_x() {
    return direct(static_cast<std::uint8_t>(fetch() + registers_.x));
  }
  std::uint16_t address_direct_y() {
    return direct(static_cast<std::uint8_t>(fetch() + registers_.y));
  }
  std::uint16_t address_absolute() { return fetch_word(); }
  std::uint16_t address_absolute_indexed(std::uint8_t index) {
    return static_cast<std::uint16_t>(fetch_word() + index);
  }
  std::uint16_t address_indexed_indirect();  // [dp+X]
  std::uint16_t address_indirect_indexed();  // [dp]+Y

  // The ALU block: OR, AND, EOR, CMP, ADC, SBC over the ten shared addressing modes.
  int execute_alu(std::uint8_t opcode);
  std::uint8_t alu(int operation, std::uint8_t left, std::uint8_t right);
  std::uint8_t add(std::uint8_t left, std::uint8_t right);
  void compare(std::uint8_t left, std::uint8_t right);
  std::uint8_t shift(int operation, std::uint8_t value);
  int branch(bool taken, int base_clocks);
  // Bit address operand of OR1/AND1/EOR1/MOV1/NOT1: 13-bit address, bit number in the top 3.
  bool read_member_bit(std::uint16_t operand);
  void add_word(std::uint16_t value, bool subtract);
  void divide();

  // One instruction by its family (spc700_opcodes.h); each returns the clocks beyond the table.
  int execute(std::uint8_t opcode, const Spc700Op& op);
  std::uint8_t& reg(Spc700Register which);
  std::uint16_t address(Spc700Mode mode);  // consumes the operand bytes
  std::uint8_t operand(Spc700Mode mode);   // an immediate, or the byte at the address
  int execute_shift(std::uint8_t opcode);
  int table_call(std::uint8_t opcode);
  int set_clear_bit(std::uint8_t opcode);
  int branch_on_bit(std::uint8_t opcode);
  int carry_with_bit(Spc700BitOp bit_op);
  int write_member_bit(bool complement);
  int test_and_change_bits(bool set);
  int break_to_vector();
  int decrement_branch_memory();
  int word_step(int delta);
  int word_compare();
  int word_load();
  int word_store();
  int multiply();
  int decimal_adjust_add();
  int decimal_adjust_subtract();
  int step_memory(Spc700Mode mode, int delta);

  std::uint8_t* ram_;
  Spc700Io* io_;
  Spc700Registers registers_;
  bool halted_ = false;
  int instruction_clocks_ = 0;
};

}  // namespace tavi_spc

#endif
