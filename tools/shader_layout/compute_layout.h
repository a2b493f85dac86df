// SDL's binding layout for compute shaders, checked on a compiled shader, and the slots its
// Metal back-end expects.
//
// SPIR-V: set 0 holds the sampled textures, then the read-only storage textures, then the
// read-only storage buffers; set 1 the read-write storage textures, then the read-write storage
// buffers; set 2 the uniform buffers; each set numbered from binding 0 without gaps.
// Metal: textures are numbered samplers first, then read-only, then read-write storage textures;
// buffers uniforms first, then read-only, then read-write storage buffers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/shader_layout/spirv_module.h"

namespace zorvane::tools {

enum class ResourceKind : uint8_t {
  kSampler,  // a sampled texture with its sampler
  kReadOnlyTexture,
  kReadOnlyBuffer,
  kReadWriteTexture,
  kReadWriteBuffer,
  kUniformBuffer,
};

struct ComputeLayout {
  uint32_t samplers = 0;
  uint32_t readonly_storage_textures = 0;
  uint32_t readonly_storage_buffers = 0;
  uint32_t readwrite_storage_textures = 0;
  uint32_t readwrite_storage_buffers = 0;
  uint32_t uniform_buffers = 0;
  std::array<uint32_t, 3> threads{};
};

// Reads the layout of `module`. Every rule the shader breaks is appended to `errors`, one line
// each (wrong set, gaps or order in a set, read-only storage images, storage images read without
// a declared format, buffer lengths taken in the shader, 64-bit types, push constants, resource
// arrays, a missing work-group size).
ComputeLayout read_compute_layout(const SpirvModule& module, std::vector<std::string>& errors);

// Renumbers the bindings of `module` to the Metal slots of SDL's layout (for a translation that
// takes the binding numbers as slots).
void bind_for_metal(SpirvModule& module);

}  // namespace zorvane::tools
