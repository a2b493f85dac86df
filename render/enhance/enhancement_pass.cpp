#include "render/enhance/enhancement_pass.h"

namespace zorvane::render {
namespace {

// A NaN from unusable effect input becomes 0 rather than an undefined conversion.
uint8_t to_byte(float v) {
  const float clamped = v > 0 ? std::min(v, 1.0F) : 0.0F;
  return static_cast<uint8_t>(clamped * 255.0F + 0.5F);
}

}  // namespace

bool enhancement_frame_ok(const Framebuffer& frame, const std::vector<uint8_t>& rgba) {
  const size_t pixels = size_t{frame.width} * frame.height;
  return frame.tags_enabled && pixels != 0 && frame.layer_tags.size() == pixels &&
         frame.pixels.size() == pixels && rgba.size() == pixels * 4;
}

void run_enhancement(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                     std::vector<uint8_t>& scratch, RowWorkers* workers,
                     const EnhancedPixel& pixel) {
  if (!enhancement_frame_ok(frame, rgba)) return;
  std::vector<uint8_t> own_copy;
  std::vector<uint8_t>& copy = &scratch == &rgba ? own_copy : scratch;
  copy.assign(rgba.begin(), rgba.end());

  const EnhancementImage image{copy.data(),         frame.layer_tags.data(),
                               frame.pixels.data(), frame.width,
                               frame.height,        std::max(frame.scale, 1U)};
  uint8_t* out = rgba.data();
  const auto rows = [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        if (image.hud(x, y)) continue;
        const std::optional<Rgb> value = pixel(image, x, y);
        if (!value) continue;
        uint8_t* p = out + 4 * image.at(x, y);
        for (int k = 0; k < 3; ++k) p[k] = to_byte((*value)[k]);
      }
    }
  };
  if (workers != nullptr) {
    workers->parallel_rows(image.height, rows);
  } else {
    rows(0, image.height);
  }
}

}  // namespace zorvane::render
