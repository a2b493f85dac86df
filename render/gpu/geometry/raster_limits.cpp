/*
 * Tests raster sizes against the storage binding limit and counts what GPU-built row bins need.
 * binding_holds is the shared test, and the other checks turn its answer into an exception.
 * gpu_bin_entries gives the entry count from which gpu_bin_words sizes the two bin buffers.
 */
#include "render/gpu/geometry/raster_limits.h"

#include <algorithm>
#include <stdexcept>

#include "render/gpu/device/gpu_limits.h"

namespace zorvane::render {

bool binding_holds(uint64_t count, uint64_t element_bytes) {
  // Dividing the limit, not multiplying the count, keeps a huge count from wrapping to a small
  // product.
  return element_bytes == 0 || count <= kMaxStorageBindingBytes / element_bytes;
}

void require_raster_outputs(uint64_t pixels, bool surfaces, bool depth, const char* message) {
  const bool fits = binding_holds(pixels, kPixelWordBytes) &&
                    (!surfaces || binding_holds(pixels, kSurfaceSampleBytes)) &&
                    (!depth || binding_holds(pixels, kDepthBytes));
  if (!fits) throw std::runtime_error(message);
}

void require_span_grid(uint64_t span_count, uint64_t height) {
  // Both factors are 32-bit: their product cannot wrap in 64 bits.
  if (!binding_holds(span_count * height, kCommandBytes)) {
    throw std::runtime_error("Invalid GPU row-span dimensions");
  }
}

void require_upload_part(uint64_t bytes) {
  if (bytes > kMaxStorageBindingBytes) throw std::runtime_error("Native raster commands too large");
}

uint64_t gpu_bin_entries(const RasterCommands& list) {
  uint64_t entries = 0;
  for (const RasterCommand& c : list.commands) {
    const int64_t top = std::max<int64_t>(c.top, 0);
    const int64_t bottom = std::min<int64_t>(c.bottom, list.height);
    const int64_t left = std::max<int64_t>(c.left, 0);
    const int64_t right = std::min<int64_t>(c.right, list.width);
    // Must come before the unsigned casts below, where a negative height would become a huge
    // count.
    if (top >= bottom || left >= right) continue;
    // Tiles touched, with right exclusive: left 60 and right 70 give 2 - 0 = 2.
    const auto tiles = static_cast<uint64_t>(((right + 63) >> 6) - (left >> 6));
    entries += static_cast<uint64_t>(bottom - top) * tiles;
  }
  return entries;
}

GpuBinWords gpu_bin_words(uint64_t bins, uint64_t entries) {
  // For 130 bins the rows take 130 + 1 + 3 = 134 words.
  const GpuBinWords words{bins + 1 + (bins + 63) / 64, bins + entries};
  if (!binding_holds(words.rows, 4) || !binding_holds(words.indices, 4)) {
    throw std::runtime_error("GPU raster bin capacity exceeded");
  }
  return words;
}

}  // namespace zorvane::render
