// What the depth, scene and global enhancements share: the checks and the copy every pass starts
// with, the bilinear sampler over the copy, the surface lookup, and the row loop that writes each
// non-HUD pixel's recomputed channels. The formulas are in single precision, as the GPU chain has
// them.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

using Rgb = std::array<float, 3>;  // channels in [0, 1]

inline constexpr uint8_t kHudTag = static_cast<uint8_t>(PixelLayer::Overlay);

// The copy a pass reads from, with the frame's tags and palette indices.
struct EnhancementImage {
  const uint8_t* rgba = nullptr;
  const uint8_t* tags = nullptr;
  const uint8_t* indices = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 1;

  size_t at(uint32_t x, uint32_t y) const { return size_t{y} * width + x; }
  bool hud(uint32_t x, uint32_t y) const { return tags[at(x, y)] == kHudTag; }
  Rgb pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = rgba + 4 * at(x, y);
    return {p[0] / 255.0F, p[1] / 255.0F, p[2] / 255.0F};
  }

  // Bilinear over the copy at a position clamped to the frame. Each mixed pixel that is HUD, or
  // that `replace(x, y)` names, is replaced by `current`.
  template <typename Replace>
  Rgb sample(float px, float py, const Rgb& current, const Replace& replace) const {
    const float cx = std::clamp(px, 0.0F, static_cast<float>(width - 1));
    const float cy = std::clamp(py, 0.0F, static_cast<float>(height - 1));
    const auto x0 = static_cast<uint32_t>(cx);
    const auto y0 = static_cast<uint32_t>(cy);
    const uint32_t x1 = std::min(x0 + 1, width - 1);
    const uint32_t y1 = std::min(y0 + 1, height - 1);
    const float fx = cx - static_cast<float>(x0);
    const float fy = cy - static_cast<float>(y0);
    const auto mixed = [&](uint32_t x, uint32_t y) {
      return hud(x, y) || replace(x, y) ? current : pixel(x, y);
    };
    const Rgb a = mixed(x0, y0), b = mixed(x1, y0), c = mixed(x0, y1), d = mixed(x1, y1);
    Rgb out;
    for (int k = 0; k < 3; ++k) {
      out[k] = (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy;
    }
    return out;
  }
  Rgb sample(float px, float py, const Rgb& current) const {
    return sample(px, py, current, [](uint32_t, uint32_t) { return false; });
  }
};

// The frame's surface samples, placed at (ox, oy) in the frame.
struct SurfaceView {
  const SurfaceBuffer* buffer = nullptr;
  int32_t ox = 0;
  int32_t oy = 0;

  // The sample of frame pixel (x, y) when it is written, has a positive depth and still belongs
  // to the polygon that shows there (same palette index); null otherwise.
  const SurfaceSample* valid(const EnhancementImage& image, int64_t x, int64_t y) const {
    if (buffer == nullptr || x < 0 || y < 0 || x >= image.width || y >= image.height) {
      return nullptr;
    }
    const int64_t sx = x - ox;
    const int64_t sy = y - oy;
    if (!buffer->contains(sx, sy)) return nullptr;
    const SurfaceSample& s = buffer->samples[static_cast<size_t>(sy) * buffer->width + sx];
    if (s.written != 1 || s.index != image.indices[image.at(x, y)] || !(s.attributes[3] > 0)) {
      return nullptr;
    }
    return &s;
  }
};

// A pixel's new channels, or none to leave it.
using EnhancedPixel =
    std::function<std::optional<Rgb>(const EnhancementImage&, uint32_t x, uint32_t y)>;

// The shared frame of the three passes: nothing unless the tags are on and `rgba` is the frame's
// size; `scratch` takes a copy of the frame (a private copy when it is `rgba` itself, so that no
// pixel reads another's new value) and every non-HUD pixel that `pixel` answers for is written
// as int(v x 255 + 0.5), alpha kept. `workers` may be null.
void run_enhancement(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                     std::vector<uint8_t>& scratch, RowWorkers* workers,
                     const EnhancedPixel& pixel);

// True when the pass may run on this frame.
bool enhancement_frame_ok(const Framebuffer& frame, const std::vector<uint8_t>& rgba);

}  // namespace zorvane::render
