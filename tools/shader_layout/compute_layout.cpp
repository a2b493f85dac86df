/*
 * Checks a compiled compute shader against SDL's binding rules, counts its resources, and can
 * renumber their bindings for Metal. collect_resources turns the module's variables into Resource
 * records through classify; check_sets tests their sets and numbering, and check_instructions
 * looks for the work-group size and unsupported instructions. Broken rules are appended to a list
 * of errors instead of thrown, so one pass can report several. bind_for_metal overwrites the
 * binding numbers that check_sets tests, so the layout check belongs before it.
 */
#include "tools/shader_layout/compute_layout.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace zorvane::tools {

namespace {

// One bound variable of the shader: its SPIR-V result id, which the decorations refer to, and
// where it is bound.
struct Resource {
  uint32_t variable = 0;
  ResourceKind kind = ResourceKind::kSampler;
  uint32_t set = 0;
  uint32_t binding = 0;
};

const char* kind_name(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::kSampler:
      return "sampled texture";
    case ResourceKind::kReadOnlyTexture:
      return "read-only storage texture";
    case ResourceKind::kReadOnlyBuffer:
      return "read-only storage buffer";
    case ResourceKind::kReadWriteTexture:
      return "read-write storage texture";
    case ResourceKind::kReadWriteBuffer:
      return "read-write storage buffer";
    case ResourceKind::kUniformBuffer:
      return "uniform buffer";
  }
  return "resource";
}

// The set a kind belongs in, and its rank inside that set.
uint32_t expected_set(ResourceKind kind) {
  // Only the set is returned. The rank inside a set is the order of the enumerators in
  // ResourceKind, which check_sets compares directly.
  switch (kind) {
    case ResourceKind::kSampler:
    case ResourceKind::kReadOnlyTexture:
    case ResourceKind::kReadOnlyBuffer:
      return 0;
    case ResourceKind::kReadWriteTexture:
    case ResourceKind::kReadWriteBuffer:
      return 1;
    case ResourceKind::kUniformBuffer:
      return 2;
  }
  // No kind belongs in set 3, so a value outside the enumeration cannot pass as correctly placed.
  return 3;
}

// Gives the wording used in the errors, such as "uniform buffer at set 2 binding 0".
std::string name_of(const Resource& resource) {
  return std::string(kind_name(resource.kind)) + " at set " + std::to_string(resource.set) +
         " binding " + std::to_string(resource.binding);
}

// Classifies one variable of the shader's interface; none for variables that are no resources
// (inputs, workgroup memory). Unsupported resources add an error.
std::optional<ResourceKind> classify(const SpirvModule& module, const Instruction& variable,
                                     std::vector<std::string>& errors) {
  // OpVariable holds its result type, its result id and its storage class, in that order;
  // collect_resources makes sure that all three are there. The type is a pointer, whose third
  // operand is the type of the resource itself.
  const uint32_t storage = variable.operands[2];
  const Instruction* pointer = module.definition(variable.operands[0]);
  if (pointer == nullptr || pointer->opcode != spv::kOpTypePointer) return std::nullopt;
  const uint32_t id = variable.operands[1];
  const Instruction* type = module.definition(pointer->operands[2]);
  // Tested before the storage filter below, which would otherwise drop push constants without an
  // error.
  if (storage == spv::kStoragePushConstant) {
    errors.push_back("push constants are not part of SDL's layout: use a uniform buffer");
    return std::nullopt;
  }
  if (storage != spv::kStorageUniformConstant && storage != spv::kStorageUniform &&
      storage != spv::kStorageStorageBuffer) {
    return std::nullopt;
  }
  if (type != nullptr &&
      (type->opcode == spv::kOpTypeArray || type->opcode == spv::kOpTypeRuntimeArray)) {
    errors.push_back("arrays of resources are not part of SDL's layout");
    return std::nullopt;
  }
  if (type == nullptr) return std::nullopt;
  // UniformConstant is the storage class of images and samplers; the buffers further down are
  // structs in the other two classes.
  if (storage == spv::kStorageUniformConstant) {
    if (type->opcode == spv::kOpTypeSampledImage) return ResourceKind::kSampler;
    if (type->opcode == spv::kOpTypeSampler) {
      errors.push_back("separate samplers are not part of SDL's layout: use sampler2D");
      return std::nullopt;
    }
    if (type->opcode != spv::kOpTypeImage) return std::nullopt;
    // OpTypeImage: result, sampled type, dim, depth, arrayed, ms, sampled, format.
    const uint32_t sampled = type->operands[6];
    // A Sampled operand of 1 means the image is meant for use with a sampler, which is how a
    // texture2D arrives here. Other values go on as storage images.
    if (sampled == 1) return ResourceKind::kReadOnlyTexture;
    // SPIR-V records only what is forbidden, so a missing decoration means that the access is
    // allowed.
    const bool written = !module.decoration(id, spv::kDecorationNonWritable).has_value();
    const bool read = !module.decoration(id, spv::kDecorationNonReadable).has_value();
    if (!written) {
      errors.push_back(
          "a readonly storage image: SDL binds read-only storage textures as sampled images, "
          "declare it texture2D and read it with texelFetch");
      return std::nullopt;
    }
    // This error does not drop the resource: it is still returned, counted and checked for its
    // place. A write-only image may leave its format unknown.
    if (read && type->operands[7] == spv::kImageFormatUnknown) {
      errors.push_back("a storage image that is read must declare its format");
    }
    return ResourceKind::kReadWriteTexture;
  }
  if (type->opcode != spv::kOpTypeStruct) return std::nullopt;
  const uint32_t struct_id = type->operands[0];
  // Storage buffers come in two encodings: the StorageBuffer class, or the older Uniform class
  // with BufferBlock on the struct. A struct in the Uniform class without that decoration is a
  // uniform buffer.
  const bool buffer_block = storage == spv::kStorageStorageBuffer ||
                            module.decoration(struct_id, spv::kDecorationBufferBlock).has_value();
  if (!buffer_block) return ResourceKind::kUniformBuffer;
  // Read-only may be stated on the variable or on the struct's members. One member without the
  // decoration makes the whole buffer read-write.
  const bool readonly = module.decoration(id, spv::kDecorationNonWritable).has_value() ||
                        module.all_members_decorated(struct_id, spv::kDecorationNonWritable);
  return readonly ? ResourceKind::kReadOnlyBuffer : ResourceKind::kReadWriteBuffer;
}

std::vector<Resource> collect_resources(const SpirvModule& module,
                                        std::vector<std::string>& errors) {
  std::vector<Resource> resources;
  for (const Instruction& instruction : module.instructions()) {
    if (instruction.opcode != spv::kOpVariable || instruction.operands.size() < 3) continue;
    const auto kind = classify(module, instruction, errors);
    if (!kind) continue;
    Resource resource{instruction.operands[1], *kind, 0, 0};
    const auto set = module.decoration(resource.variable, spv::kDecorationDescriptorSet);
    const auto binding = module.decoration(resource.variable, spv::kDecorationBinding);
    // Without both numbers the resource has no place to check, so it is left out of the counts as
    // well.
    if (!set || !binding) {
      errors.push_back(std::string("a ") + kind_name(*kind) + " without set and binding");
      continue;
    }
    resource.set = *set;
    resource.binding = *binding;
    resources.push_back(resource);
  }
  return resources;
}

void check_sets(const std::vector<Resource>& resources, std::vector<std::string>& errors) {
  std::map<uint32_t, std::vector<Resource>> sets;
  for (const Resource& resource : resources) {
    // A misplaced resource is left out of the numbering test, so its neighbours can then show a
    // gap: with textures at bindings 0 and 2 and a uniform buffer at 1, all in set 0, the second
    // texture is reported too.
    if (resource.set != expected_set(resource.kind)) {
      errors.push_back("the " + name_of(resource) + " belongs in set " +
                       std::to_string(expected_set(resource.kind)));
      continue;
    }
    sets[resource.set].push_back(resource);
  }
  for (auto& [set, members] : sets) {
    std::sort(members.begin(), members.end(),
              [](const Resource& a, const Resource& b) { return a.binding < b.binding; });
    for (size_t i = 0; i < members.size(); ++i) {
      // After the sort, each binding must equal its index. This finds duplicates as well as gaps:
      // bindings 0, 0 fail at index 1.
      if (members[i].binding != i) {
        errors.push_back("set " + std::to_string(set) + " must be numbered from 0 without gaps: " +
                         name_of(members[i]) + " should be binding " + std::to_string(i));
        // One wrong number usually shifts those after it, so each set reports only its first
        // problem.
        break;
      }
      // Relies on ResourceKind listing the kinds of a set in their required order: a read-only
      // buffer at binding 0 followed by a sampler at 1 is an error. Reordering the enumerators
      // would change the rule.
      if (i > 0 && members[i].kind < members[i - 1].kind) {
        errors.push_back("in set " + std::to_string(set) + " the " + name_of(members[i]) +
                         " must come before the " + name_of(members[i - 1]));
        break;
      }
    }
  }
}

void check_instructions(const SpirvModule& module, ComputeLayout& layout,
                        std::vector<std::string>& errors) {
  bool sized = false;
  for (const Instruction& instruction : module.instructions()) {
    const auto& operands = instruction.operands;
    switch (instruction.opcode) {
      case spv::kOpExecutionMode:
        // The operands are the entry point, the mode and the x, y and z sizes. Without this mode,
        // threads stays at zeros and the error after the loop is added.
        if (operands.size() >= 5 && operands[1] == spv::kExecutionModeLocalSize) {
          layout.threads = {operands[2], operands[3], operands[4]};
          sized = true;
        }
        break;
      case spv::kOpArrayLength:
        errors.push_back(
            "the shader takes a buffer's length (.length()): pass counts in the uniform block; "
            "Metal would need a buffer-size table");
        break;
      case spv::kOpTypeInt:
      case spv::kOpTypeFloat:
        // The second operand is the width in bits. The declaration of the type is what is tested,
        // so the error does not repeat for each use.
        if (operands.size() >= 2 && operands[1] == 64) {
          errors.push_back("64-bit types are not enabled by SDL: use 32-bit pairs");
        }
        break;
      default:
        break;
    }
  }
  if (!sized) errors.push_back("the shader declares no work-group size");
}

}  // namespace

// Errors are added to whatever the list already holds. Resources that check_sets complains about
// are still counted, so the counts describe a usable layout only when no error was added.
ComputeLayout read_compute_layout(const SpirvModule& module, std::vector<std::string>& errors) {
  ComputeLayout layout;
  const std::vector<Resource> resources = collect_resources(module, errors);
  check_sets(resources, errors);
  for (const Resource& resource : resources) {
    switch (resource.kind) {
      case ResourceKind::kSampler:
        ++layout.samplers;
        break;
      case ResourceKind::kReadOnlyTexture:
        ++layout.readonly_storage_textures;
        break;
      case ResourceKind::kReadOnlyBuffer:
        ++layout.readonly_storage_buffers;
        break;
      case ResourceKind::kReadWriteTexture:
        ++layout.readwrite_storage_textures;
        break;
      case ResourceKind::kReadWriteBuffer:
        ++layout.readwrite_storage_buffers;
        break;
      case ResourceKind::kUniformBuffer:
        ++layout.uniform_buffers;
        break;
    }
  }
  check_instructions(module, layout, errors);
  return layout;
}

void bind_for_metal(SpirvModule& module) {
  // Problems met here are discarded; read_compute_layout is the way to see them.
  std::vector<std::string> ignored;
  const std::vector<Resource> resources = collect_resources(module, ignored);
  const ComputeLayout layout = read_compute_layout(module, ignored);
  // Each kind's first slot; a resource keeps its place among those of its kind.
  std::map<ResourceKind, uint32_t> first{
      {ResourceKind::kSampler, 0},
      {ResourceKind::kReadOnlyTexture, layout.samplers},
      {ResourceKind::kReadWriteTexture, layout.samplers + layout.readonly_storage_textures},
      {ResourceKind::kUniformBuffer, 0},
      {ResourceKind::kReadOnlyBuffer, layout.uniform_buffers},
      {ResourceKind::kReadWriteBuffer, layout.uniform_buffers + layout.readonly_storage_buffers},
  };
  // Textures and buffers are numbered separately, each from 0. Two samplers, one read-only and one
  // read-write texture get slots 0, 1, 2 and 3, while one uniform buffer and one read-only buffer
  // get 0 and 1.
  for (const Resource& resource : resources) {
    // The rank is how many of the same kind have a lower binding. It uses the bindings copied into
    // resources, so the words rewritten in this loop cannot disturb later ranks.
    uint32_t rank = 0;
    for (const Resource& other : resources) {
      if (other.kind == resource.kind && other.binding < resource.binding) ++rank;
    }
    // Only the binding literal is replaced; the descriptor set decoration stays as it was.
    if (const auto word = module.decoration_word(resource.variable, spv::kDecorationBinding)) {
      module.words()[*word] = first[resource.kind] + rank;
    }
  }
}

}  // namespace zorvane::tools
