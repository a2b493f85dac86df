#include "cpu/65816/assembler.h"

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cpu/65816/assembler_operands.h"
#include "cpu/65816/assembler_tables.h"
#include "cpu/65816/wdc65c816.h"

namespace {

using cpu65816_assembler::IsBlank;
using cpu65816_assembler::MatchedOperand;
using cpu65816_assembler::TryMatch;

struct Instruction {
  uint8_t opcode;
  uint8_t size;  // bytes, opcode included
  const char* format;
};

// The encodings of one mnemonic in one mode, in ascending opcode order.
struct InstructionGroup {
  std::vector<Instruction> instructions;
};

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.';
}

// The longest run of letters, digits and ".", upper-cased.
std::string ReadWord(const char*& cursor) {
  std::string word;
  for (; IsWordChar(*cursor); ++cursor) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(*cursor)));
  }
  return word;
}

// Whether the constants of a matched operand fit the instruction's operand bytes. A block move
// qualifies by its form alone; its two bank bytes are checked when it is emitted.
bool Fits(const Instruction& instruction, const MatchedOperand& operand) {
  if (instruction.size < 2 || operand.count != 1) return true;
  return (uint64_t{operand.values[0]} >> (8 * (instruction.size - 1))) == 0;
}

class WDC65816Assembler final : public Assembler {
 public:
  WDC65816Assembler();
  bool Assemble(const char*& cursor, std::string& error, std::vector<uint8_t>& code) override;

  static WDC65816Assembler* Get() {
    // Created once, thread-safely, and never freed.
    static WDC65816Assembler* const instance = new WDC65816Assembler();
    return instance;
  }

 private:
  bool Directive(const std::string& word, const char*& cursor, std::string& error);
  bool Statement(const std::string& mnemonic, const char*& cursor, std::string& error,
                 std::vector<uint8_t>& code);
  uint32_t NativeMode() const { return (long_a ? 1u : 0u) + (long_i ? 2u : 0u); }

  std::map<std::string, InstructionGroup*> mnemonic_maps[kDispatchRowCount];
  std::vector<std::unique_ptr<InstructionGroup>> groups;
  bool long_a = false;
  bool long_i = false;
  uint32_t mode = kRowEmulation;
};

WDC65816Assembler::WDC65816Assembler() {
  using cpu65816_tables::kAssemblerMnemonics;
  using cpu65816_tables::kFormats;
  using cpu65816_tables::kLengths;
  for (uint32_t row = 0; row < kDispatchRowCount; ++row) {
    for (uint32_t opcode = 0; opcode < 256; ++opcode) {
      const char* mnemonic = kAssemblerMnemonics[row][opcode];
      if (mnemonic == nullptr) continue;  // an empty 6502 slot
      InstructionGroup*& group = mnemonic_maps[row][mnemonic];
      if (group == nullptr) {
        groups.push_back(std::make_unique<InstructionGroup>());
        group = groups.back().get();
      }
      group->instructions.push_back(
          {static_cast<uint8_t>(opcode), kLengths[row][opcode], kFormats[row][opcode]});
    }
  }
}

bool WDC65816Assembler::Assemble(const char*& cursor, std::string& error,
                                 std::vector<uint8_t>& code) {
  for (;;) {
    while (IsBlank(*cursor)) ++cursor;
    if (*cursor == '\0') return true;
    if (*cursor == ';') {
      while (*cursor != '\0' && *cursor != '\n' && *cursor != '\r') ++cursor;
      continue;
    }
    const std::string word = ReadWord(cursor);
    if (word.empty()) {
      // A character that cannot start a statement (an operand left over, as in "BRK $12"):
      // consume it so that the caller never sees the same place again.
      error = std::string("Unexpected token ") + *cursor;
      ++cursor;
      return false;
    }
    if (word[0] == '.') {
      if (!Directive(word, cursor, error)) return false;
    } else if (std::isalpha(static_cast<unsigned char>(word[0])) != 0) {
      if (!Statement(word, cursor, error, code)) return false;
    }
    // A word that starts with a digit is passed over.
  }
}

bool WDC65816Assembler::Directive(const std::string& word, const char*& cursor,
                                  std::string& error) {
  if (word == ".LONGA" || word == ".LONGI") {
    while (IsBlank(*cursor)) ++cursor;
    const std::string setting = ReadWord(cursor);
    if (setting != "ON" && setting != "OFF") {
      error = word + " directive expected ON or OFF not " + setting;
      return false;
    }
    (word == ".LONGA" ? long_a : long_i) = setting == "ON";
    // Emulation and 6502 mode keep 8-bit registers; the flags wait for the next .65816.
    if (mode < kRowEmulation) mode = NativeMode();
  } else if (word == ".6502") {
    mode = kRowEmulation;
  } else if (word == ".DUV") {
    mode = kRow6502;
  } else if (word == ".65816") {
    mode = NativeMode();
  }
  // Any other directive is passed over.
  return true;
}

bool WDC65816Assembler::Statement(const std::string& mnemonic, const char*& cursor,
                                  std::string& error, std::vector<uint8_t>& code) {
  const auto found = mnemonic_maps[mode].find(mnemonic);
  if (found == mnemonic_maps[mode].end()) {
    error = "Unexpected token " + mnemonic;
    return false;
  }
  // The constant, not the way it is written, picks the encoding: the shortest form whose
  // operand bytes hold it, the lowest opcode among equals.
  const Instruction* best = nullptr;
  const char* best_end = cursor;
  MatchedOperand best_operand;
  for (const Instruction& instruction : found->second->instructions) {
    const char* probe = cursor;
    MatchedOperand operand;
    if (!TryMatch(probe, instruction.format, &operand)) continue;
    if (operand.overflow) {
      error = "Constant too large";
      return false;
    }
    if (!Fits(instruction, operand)) continue;
    if (best == nullptr || instruction.size < best->size) {
      best = &instruction;
      best_end = probe;
      best_operand = operand;
    }
  }
  if (best == nullptr) {
    error = "Unknown instruction format for " + mnemonic;
    return false;
  }
  uint8_t operand_bytes[3] = {0, 0, 0};
  if (best_operand.count == 2) {
    // MVN/MVP: the first bank written goes into the byte after the opcode, as listed.
    for (uint32_t k = 0; k < 2; ++k) {
      if (best_operand.values[k] > 0xFF) {
        error = "Constant too large";
        return false;
      }
      operand_bytes[k] = static_cast<uint8_t>(best_operand.values[k]);
    }
  } else {
    // A format without a constant (BRK, COP, WDM) emits zero bytes for its remaining size.
    for (uint32_t k = 0; k < 3; ++k) {
      operand_bytes[k] = static_cast<uint8_t>(best_operand.values[0] >> (8 * k));
    }
  }
  cursor = best_end;
  code.push_back(best->opcode);
  // Operand bytes follow the opcode: size - 1 of them, at most three.
  code.insert(code.end(), operand_bytes, operand_bytes + (best->size - 1));
  return true;
}

}  // namespace

Assembler* CreateWdc65816Assembler() {
  return WDC65816Assembler::Get();
}

std::unique_ptr<Assembler> NewWdc65816Assembler() {
  return std::make_unique<WDC65816Assembler>();
}
