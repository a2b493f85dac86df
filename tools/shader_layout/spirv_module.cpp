/*
 * Splits a SPIR-V binary into instructions once, in the constructor, and answers lookups from the
 * result. The operands of each instruction are views into words_, so a caller may overwrite words
 * in place, and the lookups see the new values, but resizing the vector could leave the views
 * dangling. definition uses an index by result id, while the decoration lookups scan the
 * instructions in order and take the first match.
 */
#include "tools/shader_layout/spirv_module.h"

#include <stdexcept>
#include <utility>

namespace zorvane::tools {

namespace {

// Where the result id sits among an instruction's operands, for the definitions looked up here.
std::optional<size_t> result_operand(uint16_t opcode) {
  // Type declarations start with their result id, but OpVariable puts its result type first.
  switch (opcode) {
    case spv::kOpTypeInt:
    case spv::kOpTypeFloat:
    case spv::kOpTypeImage:
    case spv::kOpTypeSampler:
    case spv::kOpTypeSampledImage:
    case spv::kOpTypeArray:
    case spv::kOpTypeRuntimeArray:
    case spv::kOpTypeStruct:
    case spv::kOpTypePointer:
      return 0;
    case spv::kOpVariable:
      return 1;
    default:
      return std::nullopt;
  }
}

}  // namespace

SpirvModule::SpirvModule(std::vector<uint32_t> words) : words_(std::move(words)) {
  // The header takes five words. The magic is compared in native byte order only, so a
  // byte-swapped module is refused.
  if (words_.size() < 5 || words_[0] != spv::kMagic) {
    throw std::runtime_error("not a SPIR-V module");
  }
  size_t offset = 5;
  while (offset < words_.size()) {
    // The high half counts the words, this one included, and the low half is the opcode:
    // 0x0004003B is a four-word OpVariable (59).
    const uint32_t count = words_[offset] >> 16;
    const auto opcode = static_cast<uint16_t>(words_[offset] & 0xFFFF);
    // A count of 0 would never advance the loop, and one past the end would make the operand view
    // invalid.
    if (count == 0 || offset + count > words_.size()) {
      throw std::runtime_error("truncated SPIR-V instruction");
    }
    Instruction instruction{opcode, offset,
                            std::span<const uint32_t>(words_).subspan(offset + 1, count - 1)};
    if (const auto result = result_operand(opcode);
        result && *result < instruction.operands.size()) {
      // The size before push_back is the index this instruction is about to get.
      definitions_[instruction.operands[*result]] = instructions_.size();
    }
    instructions_.push_back(instruction);
    offset += count;
  }
}

const Instruction* SpirvModule::definition(uint32_t id) const {
  const auto found = definitions_.find(id);
  return found == definitions_.end() ? nullptr : &instructions_[found->second];
}

std::optional<size_t> SpirvModule::decoration_word(uint32_t id, uint32_t decoration) const {
  for (const Instruction& instruction : instructions_) {
    if (instruction.opcode != spv::kOpDecorate || instruction.operands.size() < 2) continue;
    if (instruction.operands[0] == id && instruction.operands[1] == decoration) {
      // From the instruction's first word, the target is at +1, the decoration at +2 and its
      // literal at +3, so the result is meaningful only for decorations that have one, such as
      // Binding.
      return instruction.offset + 3;
    }
  }
  return std::nullopt;
}

std::optional<uint32_t> SpirvModule::decoration(uint32_t id, uint32_t decoration) const {
  for (const Instruction& instruction : instructions_) {
    if (instruction.opcode != spv::kOpDecorate || instruction.operands.size() < 2) continue;
    if (instruction.operands[0] == id && instruction.operands[1] == decoration) {
      // Flags such as NonWritable also give 0, so callers test has_value() for them.
      return instruction.operands.size() > 2 ? instruction.operands[2] : 0;
    }
  }
  return std::nullopt;
}

bool SpirvModule::all_members_decorated(uint32_t id, uint32_t decoration) const {
  const Instruction* type = definition(id);
  if (type == nullptr || type->opcode != spv::kOpTypeStruct) return false;
  // The first operand is the struct's own id; the rest are its members' types.
  const size_t members = type->operands.size() - 1;
  std::vector<bool> seen(members, false);
  for (const Instruction& instruction : instructions_) {
    if (instruction.opcode != spv::kOpMemberDecorate || instruction.operands.size() < 3) continue;
    if (instruction.operands[0] == id && instruction.operands[2] == decoration &&
        instruction.operands[1] < members) {
      seen[instruction.operands[1]] = true;
    }
  }
  for (const bool member : seen) {
    if (!member) return false;
  }
  // A struct without members answers false, although no member lacks the decoration.
  return members > 0;
}

}  // namespace zorvane::tools
