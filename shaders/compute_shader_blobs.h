// One compute shader as the program carries it: its code in each format (an empty span means
// the format is not offered) and what its pipeline is created with, read from the compiled
// shader by the build.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zorvane::render {

struct ComputeShaderLayout {
  uint32_t samplers = 0;
  uint32_t readonly_storage_textures = 0;
  uint32_t readonly_storage_buffers = 0;
  uint32_t readwrite_storage_textures = 0;
  uint32_t readwrite_storage_buffers = 0;
  uint32_t uniform_buffers = 0;
  std::array<uint32_t, 3> threads{};
};

struct ComputeShaderBlobs {
  std::span<const uint8_t> spirv;
  std::span<const uint8_t> dxil;
  // Metal source, without the terminating zero that follows it in memory.
  std::span<const uint8_t> metal;
  ComputeShaderLayout layout;
};

}  // namespace zorvane::render
