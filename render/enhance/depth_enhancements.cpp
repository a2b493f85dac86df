#include "render/enhance/depth_enhancements.h"

#include <cmath>

namespace zorvane::render {
namespace {

// Successive ambient-occlusion samples turn by the golden angle.
constexpr float kGoldenCos = -0.7373689F;
constexpr float kGoldenSin = 0.6754903F;
constexpr float kOcclusionReach = 240;  // view units over which an occluder fades out
constexpr float kOcclusionBias = 0.08F;
constexpr float kOcclusionGain = 1.8F;
constexpr float kMaxOcclusion = 0.7F;
constexpr float kBlurThreshold = 0.25F;  // smaller blurs are not worth the taps
constexpr std::array<float, 5> kTapWeights{1, 4, 6, 4, 1};

float focal_y_of(const DepthEnhancements& s) {
  return std::max(s.focal_y > 0 ? s.focal_y : s.focal_x, 1.0F);
}

int64_t integer_position(float v) {
  return static_cast<int64_t>(std::floor(v));
}

// The ambient-occlusion samples of a level: each one's share of the radius and its direction,
// the same for every pixel, worked out once with the per-pixel formula's operations.
struct OcclusionSpiral {
  unsigned count = 0;
  std::array<float, 32> reach{};
  std::array<float, 32> dir_x{};
  std::array<float, 32> dir_y{};

  explicit OcclusionSpiral(unsigned level) : count(8 * level + 8) {
    float x = 1;
    float y = 0;
    for (unsigned i = 0; i < count && i < 32; ++i) {
      reach[i] = std::sqrt((static_cast<float>(i) + 0.5F) / count);
      dir_x[i] = x;
      dir_y[i] = y;
      const float turned_x = x * kGoldenCos - y * kGoldenSin;
      y = x * kGoldenSin + y * kGoldenCos;
      x = turned_x;
    }
  }
};

float occlusion(const DepthEnhancements& settings, const OcclusionSpiral& spiral,
                const EnhancementImage& image, const SurfaceView& surfaces, uint32_t x, uint32_t y,
                const SurfaceSample& surface) {
  const unsigned level = settings.flags & 3;
  if (level == 0) return 1.0F;
  const float s = static_cast<float>(image.scale);
  const float depth = surface.attributes[3];
  const float fx = std::max(settings.focal_x, 1.0F);
  const float fy = focal_y_of(settings);
  const float radius = std::clamp(160 * fx / depth, 2 * s, 24 * s);
  const float px = (static_cast<float>(x) - settings.centre_x) * depth / fx;
  const float py = (static_cast<float>(y) - settings.centre_y) * depth / fy;
  const unsigned count = spiral.count;
  float sum = 0;
  for (unsigned i = 0; i < count; ++i) {
    const float distance = spiral.reach[i] * radius;
    const float sx = static_cast<float>(x) + spiral.dir_x[i] * distance;
    const float sy = static_cast<float>(y) + spiral.dir_y[i] * distance;

    const int64_t ix = integer_position(sx);
    const int64_t iy = integer_position(sy);
    const SurfaceSample* other = surfaces.valid(image, ix, iy);
    if (other == nullptr || image.hud(static_cast<uint32_t>(ix), static_cast<uint32_t>(iy))) {
      continue;
    }
    const float d_depth = other->attributes[3];
    const float dx = (sx - settings.centre_x) * d_depth / fx - px;
    const float dy = (sy - settings.centre_y) * d_depth / fy - py;
    const float dz = d_depth - depth;
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float facing =
        (dx * surface.attributes[0] + dy * surface.attributes[1] + dz * surface.attributes[2]) /
        std::max(r, 1.0F);
    sum += std::max(1 - r / kOcclusionReach, 0.0F) * std::max(facing - kOcclusionBias, 0.0F);
  }
  const float occlusion = static_cast<float>(level) / 3 * (sum / count) * kOcclusionGain;
  return 1 - std::min(occlusion, kMaxOcclusion);
}

Lanes focus_blur(const DepthEnhancements& settings, const EnhancementImage& image,
                 const SurfaceView& surfaces, uint32_t x, uint32_t y,
                 const SurfaceSample& surface) {
  const Lanes current = image.pixel_lanes(x, y);
  const Lanes sharp = image.sample(static_cast<float>(x), static_cast<float>(y), current);
  const unsigned level = (settings.flags >> 2) & 3;
  if (level == 0) return sharp;
  const float s = static_cast<float>(image.scale);
  const float depth = surface.attributes[3];
  const float focus = std::max(settings.focus_distance, 32.0F);
  const float off_focus = std::max(std::abs(depth - focus) - 0.12F * focus, 0.0F);
  const float blur =
      static_cast<float>(level) / 3 * std::min(off_focus / std::max(depth, focus), 1.0F) * 3 * s;
  if (!(blur > kBlurThreshold)) return sharp;

  const float window = std::max(0.1F * depth, 48.0F);
  Lanes sum = _mm_setzero_ps();
  float total = 0;
  for (int j = -2; j <= 2; ++j) {
    const float ty = static_cast<float>(y) + static_cast<float>(j) * blur / 2;
    const int64_t iy = integer_position(ty);
    for (int i = -2; i <= 2; ++i) {
      const float tx = static_cast<float>(x) + static_cast<float>(i) * blur / 2;
      const int64_t ix = integer_position(tx);
      const SurfaceSample* tap = surfaces.valid(image, ix, iy);
      if (tap == nullptr || image.hud(static_cast<uint32_t>(ix), static_cast<uint32_t>(iy)) ||
          std::abs(tap->attributes[3] - depth) > window) {
        continue;
      }
      const float w = kTapWeights[i + 2] * kTapWeights[j + 2];
      sum = _mm_add_ps(sum, _mm_mul_ps(splat(w), image.sample(tx, ty, current)));
      total += w;
    }
  }
  return _mm_div_ps(sum, splat(std::max(total, 1.0F)));
}

}  // namespace

float depth_ambient(const DepthEnhancements& settings, const EnhancementImage& image,
                    const SurfaceView& surfaces, uint32_t x, uint32_t y,
                    const SurfaceSample& surface) {
  return occlusion(settings, OcclusionSpiral(settings.flags & 3), image, surfaces, x, y, surface);
}

Rgb depth_channel(const DepthEnhancements& settings, const EnhancementImage& image,
                  const SurfaceView& surfaces, uint32_t x, uint32_t y,
                  const SurfaceSample& surface) {
  return to_rgb(focus_blur(settings, image, surfaces, x, y, surface));
}

void apply_depth_enhancements(const DepthEnhancements& settings, const Framebuffer& frame,
                              std::vector<uint8_t>& rgba, std::vector<uint8_t>& scratch,
                              const SurfaceBuffer* surfaces, int32_t ox, int32_t oy,
                              RowWorkers* workers) {
  if (surfaces == nullptr || (settings.flags & 0xF) == 0 ||
      surfaces->dirty_x0 >= surfaces->dirty_x1 || surfaces->dirty_y0 >= surfaces->dirty_y1) {
    return;
  }
  const SurfaceView view{surfaces, ox, oy};
  const OcclusionSpiral spiral(settings.flags & 3);
  run_enhancement(frame, rgba, scratch, workers,
                  [&](const EnhancementImage& image, uint32_t x, uint32_t y) -> std::optional<Rgb> {
                    const SurfaceSample* surface = view.valid(image, x, y);
                    if (surface == nullptr) return std::nullopt;
                    const float factor = occlusion(settings, spiral, image, view, x, y, *surface);
                    const Lanes b = focus_blur(settings, image, view, x, y, *surface);
                    // clamp(factor x b, 0, 1) per channel.
                    Lanes c = _mm_mul_ps(splat(factor), b);
                    c = _mm_andnot_ps(_mm_cmplt_ps(c, _mm_setzero_ps()), c);
                    const Lanes high = _mm_cmplt_ps(splat(1), c);
                    return to_rgb(_mm_or_ps(_mm_and_ps(high, splat(1)), _mm_andnot_ps(high, c)));
                  });
}

}  // namespace zorvane::render
