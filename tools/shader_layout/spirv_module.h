// The few facts of a SPIR-V module that the layout check needs: its words, the instructions
// with their positions, and lookups of the decorations and types of the shader's resources.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::tools {

// SPIR-V opcodes and enumerants used here (numbers from the SPIR-V standard).
namespace spv {
inline constexpr uint32_t kMagic = 0x07230203;
inline constexpr uint16_t kOpCapability = 17;
inline constexpr uint16_t kOpExecutionMode = 16;
inline constexpr uint16_t kOpTypeInt = 21;
inline constexpr uint16_t kOpTypeFloat = 22;
inline constexpr uint16_t kOpTypeImage = 25;
inline constexpr uint16_t kOpTypeSampler = 26;
inline constexpr uint16_t kOpTypeSampledImage = 27;
inline constexpr uint16_t kOpTypeArray = 28;
inline constexpr uint16_t kOpTypeRuntimeArray = 29;
inline constexpr uint16_t kOpTypeStruct = 30;
inline constexpr uint16_t kOpTypePointer = 32;
inline constexpr uint16_t kOpVariable = 59;
inline constexpr uint16_t kOpArrayLength = 68;
inline constexpr uint16_t kOpDecorate = 71;
inline constexpr uint16_t kOpMemberDecorate = 72;

inline constexpr uint32_t kExecutionModeLocalSize = 17;
inline constexpr uint32_t kDecorationBlock = 2;
inline constexpr uint32_t kDecorationBufferBlock = 3;
inline constexpr uint32_t kDecorationNonWritable = 24;
inline constexpr uint32_t kDecorationNonReadable = 25;
inline constexpr uint32_t kDecorationBinding = 33;
inline constexpr uint32_t kDecorationDescriptorSet = 34;
inline constexpr uint32_t kStorageUniformConstant = 0;
inline constexpr uint32_t kStorageUniform = 2;
inline constexpr uint32_t kStoragePushConstant = 9;
inline constexpr uint32_t kStorageStorageBuffer = 12;
inline constexpr uint32_t kImageFormatUnknown = 0;
}  // namespace spv

struct Instruction {
  uint16_t opcode = 0;
  size_t offset = 0;  // index of the first word (the one holding count and opcode)
  std::span<const uint32_t> operands;
};

class SpirvModule {
 public:
  // Throws std::runtime_error for a file that is not a SPIR-V module.
  explicit SpirvModule(std::vector<uint32_t> words);

  const std::vector<uint32_t>& words() const { return words_; }
  std::vector<uint32_t>& words() { return words_; }
  const std::vector<Instruction>& instructions() const { return instructions_; }

  // The instruction that defines `id` (a type or variable), or none.
  const Instruction* definition(uint32_t id) const;
  // The first literal of decoration `decoration` on `id`, or none; a decoration without a
  // literal answers 0.
  std::optional<uint32_t> decoration(uint32_t id, uint32_t decoration) const;
  // True when every member of struct `id` carries `decoration`.
  bool all_members_decorated(uint32_t id, uint32_t decoration) const;
  // The word index of the literal of decoration `decoration` on `id`, to rewrite it.
  std::optional<size_t> decoration_word(uint32_t id, uint32_t decoration) const;

 private:
  std::vector<uint32_t> words_;
  std::vector<Instruction> instructions_;
  std::map<uint32_t, size_t> definitions_;  // result id -> instruction index
};

}  // namespace zorvane::tools
