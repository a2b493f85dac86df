// What the depth, scene and global enhancements share: the checks and the copy every pass starts
// with, the bilinear sampler over the copy, the surface lookup, and the row loop that writes each
// non-HUD pixel's recomputed channels. The formulas are in single precision, as the GPU chain has
// them; colours travel as SSE lanes (red, green, blue and a fourth lane no result reads), each
// lane worked out with the scalar formula's operations in its order, so the bytes are the same.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"
#include "render/workers/row_split.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

using Rgb = std::array<float, 3>;  // channels in [0, 1]
using Lanes = __m128;              // red, green, blue, and a lane that no result reads

inline constexpr uint8_t kHudTag = static_cast<uint8_t>(PixelLayer::Overlay);

inline Lanes splat(float v) {
  return _mm_set1_ps(v);
}
inline Lanes to_lanes(const Rgb& c) {
  return _mm_setr_ps(c[0], c[1], c[2], 0);
}
inline Rgb to_rgb(Lanes v) {
  alignas(16) float out[4];
  _mm_store_ps(out, v);
  return {out[0], out[1], out[2]};
}
inline Lanes constant_lanes(const Rgb& c) {
  return to_lanes(c);
}

// b / 255.0F for every byte b, the division done once.
inline const float* unit_bytes() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int b = 0; b < 256; ++b) t[static_cast<size_t>(b)] = static_cast<float>(b) / 255.0F;
    return t;
  }();
  return table.data();
}

// The copy a pass reads from, with the frame's tags and palette indices. `plane`, when given,
// holds each pixel's channels divided by 255 in four floats, the fourth -1 for a HUD pixel and 0
// otherwise, a row every `plane_pitch` floats; it stands in for the byte copy in the sampler.
// It is read through SSE loads only (it may lie in a byte vector).
struct EnhancementImage {
  const uint8_t* rgba = nullptr;
  const uint8_t* tags = nullptr;
  const uint8_t* indices = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 1;
  const float* plane = nullptr;
  size_t plane_pitch = 0;

  size_t at(uint32_t x, uint32_t y) const { return size_t{y} * width + x; }
  const float* plane_at(uint32_t x, uint32_t y) const { return plane + y * plane_pitch + 4 * x; }
  bool hud(uint32_t x, uint32_t y) const { return tags[at(x, y)] == kHudTag; }
  Rgb pixel(uint32_t x, uint32_t y) const { return to_rgb(pixel_lanes(x, y)); }
  Lanes pixel_lanes(uint32_t x, uint32_t y) const {
    if (plane != nullptr) return _mm_loadu_ps(plane_at(x, y));
    const uint8_t* p = rgba + 4 * at(x, y);
    const float* unit = unit_bytes();
    return _mm_setr_ps(unit[p[0]], unit[p[1]], unit[p[2]], 0.0F);
  }

  // Bilinear over the copy at a position clamped to the frame. Each mixed pixel that is HUD, or
  // that `replace(x, y)` names, is replaced by `current`.
  template <typename Replace>
  Lanes sample(float px, float py, Lanes current, const Replace& replace) const {
    const float cx = std::clamp(px, 0.0F, static_cast<float>(width - 1));
    const float cy = std::clamp(py, 0.0F, static_cast<float>(height - 1));
    const auto x0 = static_cast<uint32_t>(cx);
    const auto y0 = static_cast<uint32_t>(cy);
    const uint32_t x1 = std::min(x0 + 1, width - 1);
    const uint32_t y1 = std::min(y0 + 1, height - 1);
    const float fx = cx - static_cast<float>(x0);
    const float fy = cy - static_cast<float>(y0);
    const auto mixed = [&](uint32_t x, uint32_t y) {
      if (plane != nullptr && std::is_same_v<Replace, NoReplacement>) {
        const Lanes p = _mm_loadu_ps(plane_at(x, y));
        const Lanes is_hud =
            _mm_cmplt_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(3, 3, 3, 3)), _mm_setzero_ps());
        return _mm_or_ps(_mm_and_ps(is_hud, current), _mm_andnot_ps(is_hud, p));
      }
      return hud(x, y) || replace(x, y) ? current : pixel_lanes(x, y);
    };
    // On a pixel's own position the neighbours weigh zero (every colour here is finite and not
    // negative), so the blend is that pixel exactly.
    if (fx == 0 && fy == 0) return mixed(x0, y0);
    const Lanes a = mixed(x0, y0), b = mixed(x1, y0), c = mixed(x0, y1), d = mixed(x1, y1);
    const Lanes wx0 = splat(1 - fx), wx1 = splat(fx), wy0 = splat(1 - fy), wy1 = splat(fy);
    return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a, wx0), _mm_mul_ps(b, wx1)), wy0),
                      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(c, wx0), _mm_mul_ps(d, wx1)), wy1));
  }
  Lanes sample(float px, float py, Lanes current) const {
    return sample(px, py, current, NoReplacement{});
  }

  // The sampler's replacement rule when only HUD pixels are replaced.
  struct NoReplacement {
    bool operator()(uint32_t, uint32_t) const { return false; }
  };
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

// True when the pass may run on this frame.
bool enhancement_frame_ok(const Framebuffer& frame, const std::vector<uint8_t>& rgba);

// The copy every pass reads and its float plane, made by prepare_enhancement in the caller's
// scratch vector (which keeps its size from frame to frame), and `extra` bytes after them for the
// pass's own planes.
struct EnhancementCopy {
  std::vector<uint8_t> own_copy;
  EnhancementImage image;
  uint8_t* extra = nullptr;
};

// Copies the frame into `scratch` (a private copy when it is `rgba` itself, so that no pixel
// reads another's new value) and fills the float plane, both on the workers. The plane's rows are
// a cache line longer than the picture: at a width of a power of two the rows a sampler reads at
// once (a ring of taps dozens of rows high) would otherwise share a few cache sets and evict each
// other. False when the pass may not run.
// With EnhancementPlane::kNone only the bytes are copied and the image has no plane (for a
// pass that reads few pixels).
enum class EnhancementPlane { kFloat, kNone };
bool prepare_enhancement(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                         std::vector<uint8_t>& scratch, RowWorkers* workers, EnhancementCopy& copy,
                         size_t extra_bytes = 0,
                         EnhancementPlane plane_kind = EnhancementPlane::kFloat);

// A NaN from unusable effect input becomes 0 rather than an undefined conversion.
inline uint8_t enhancement_byte(float v) {
  const float clamped = v > 0 ? std::min(v, 1.0F) : 0.0F;
  return static_cast<uint8_t>(clamped * 255.0F + 0.5F);
}

// The clamp to [0, 1], then the bytes of enhancement_byte (a NaN becomes 0) in the pixel's
// first three bytes; its alpha is kept.
inline void store_enhancement_pixel(Lanes c, uint8_t* p) {
  const Lanes below = _mm_cmplt_ps(c, _mm_setzero_ps());
  c = _mm_andnot_ps(below, c);
  const Lanes high = _mm_cmplt_ps(splat(1), c);
  c = _mm_or_ps(_mm_and_ps(high, splat(1)), _mm_andnot_ps(high, c));
  c = _mm_and_ps(c, _mm_cmpord_ps(c, c));
  const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, splat(255.0F)), splat(0.5F)));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
  const auto rgb = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
  uint32_t old;
  std::memcpy(&old, p, 4);
  const uint32_t merged = (rgb & 0x00FFFFFFU) | (old & 0xFF000000U);
  std::memcpy(p, &merged, 4);
}

// The shared frame of the three passes: nothing unless the tags are on and `rgba` is the frame's
// size; every read comes from the copy, and every non-HUD pixel that `pixel(image, x, y)`
// answers for (an optional Rgb) is written as int(v x 255 + 0.5), alpha kept. `workers` may be
// null.
template <typename PixelFunction>
void run_enhancement(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                     std::vector<uint8_t>& scratch, RowWorkers* workers,
                     const PixelFunction& pixel) {
  run_enhancement(
      frame, rgba, scratch, workers, [](const EnhancementImage&, uint32_t, uint32_t) {},
      [](const EnhancementImage&) {}, pixel);
}

// The same with a pass's own per-frame planes: `size(image)` sizes them once the copy is made,
// `fill(image, first, end)` fills their rows on the workers, and only then do the pixels run.
template <typename FillRows, typename Size, typename PixelFunction>
void run_enhancement(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                     std::vector<uint8_t>& scratch, RowWorkers* workers, const FillRows& fill,
                     const Size& size, const PixelFunction& pixel) {
  EnhancementCopy copy;
  if (!prepare_enhancement(frame, rgba, scratch, workers, copy)) return;
  const EnhancementImage& image = copy.image;
  size(image);
  run_rows(workers, image.height, [&](uint32_t first, uint32_t end) { fill(image, first, end); });
  uint8_t* out = rgba.data();
  run_rows(workers, image.height, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) {
        if (image.hud(x, y)) continue;
        const std::optional<Rgb> value = pixel(image, x, y);
        if (!value) continue;
        uint8_t* p = out + 4 * image.at(x, y);
        for (int k = 0; k < 3; ++k) p[k] = enhancement_byte((*value)[k]);
      }
    }
  });
}

}  // namespace zorvane::render
