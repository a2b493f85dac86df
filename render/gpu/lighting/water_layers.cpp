#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/lighting/resident_reflection.h"

namespace zorvane::render::shadows {

WaterLayers native_water_layers(uint32_t width, uint32_t height, bool extra_layer) {
  const uint64_t pixels = uint64_t{width} * height;
  // The image's u32, the normal and depth's four f32, and the extra layer's u32 a pixel.
  const uint64_t bytes_per_pixel = 20 + (extra_layer ? 4 : 0);
  if (width > kMaxTextureSide || height > kMaxTextureSide ||
      pixels * bytes_per_pixel > UINT32_MAX) {
    return {};
  }
  const auto d = static_cast<uint32_t>(pixels);
  return {extra_layer ? 4 * d : 0, (extra_layer ? 8 : 4) * d,
          static_cast<uint32_t>(bytes_per_pixel) * d, true};
}

}  // namespace zorvane::render::shadows
