// The records of a hardware reflection pass: its output on the GPU, the environment cube it can
// read from the resident ray buffer, and the layout of the extra water layers after the
// reflection image.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>

namespace zorvane::render::shadows {

// One u32 a pixel at offset 0 (red in the low byte, then green, blue, and a code in the top
// byte), followed by the water layers when present. All zero until a pass succeeds.
struct ResidentReflection {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUBuffer* buffer = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t row_bytes = 0;  // 4 x width
  // With water layers (bytes); zero without.
  uint32_t first_layer_offset = 0;
  uint32_t second_layer_offset = 0;
  uint32_t total_bytes = 0;

  bool operator==(const ResidentReflection&) const = default;
};

// An environment cube packed into the resident ray buffer after the material records: six faces
// of face x face four-byte texels.
struct ResidentEnvironmentCube {
  uint32_t offset = 0;              // bytes from the record offset, a non-zero multiple of 4
  uint32_t face = 0;                // a power of two from 8 to 512
  std::array<float, 9> rotation{};  // rows, orthonormal within 0.01
};

// The water layers after a reflection image of width x height: with the extra layer, one u32 a
// pixel of calibrated water colour; always, four f32 a pixel of the water's normal and depth.
struct WaterLayers {
  uint32_t first_offset = 0;   // bytes; 0 without the extra layer
  uint32_t second_offset = 0;  // bytes
  uint32_t total = 0;          // bytes of the image and its layers
  bool valid = false;          // the sizes fit 32 bits and 16,384 pixels a side

  bool operator==(const WaterLayers&) const = default;
};

WaterLayers native_water_layers(uint32_t width, uint32_t height, bool extra_layer);

}  // namespace zorvane::render::shadows
