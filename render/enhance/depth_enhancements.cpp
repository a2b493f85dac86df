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

}  // namespace

float depth_ambient(const DepthEnhancements& settings, const EnhancementImage& image,
                    const SurfaceView& surfaces, uint32_t x, uint32_t y,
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
  const unsigned count = 8 * level + 8;
  float dir_x = 1;
  float dir_y = 0;
  float sum = 0;
  for (unsigned i = 0; i < count; ++i) {
    const float distance = std::sqrt((static_cast<float>(i) + 0.5F) / count) * radius;
    const float sx = static_cast<float>(x) + dir_x * distance;
    const float sy = static_cast<float>(y) + dir_y * distance;
    const float turned_x = dir_x * kGoldenCos - dir_y * kGoldenSin;
    dir_y = dir_x * kGoldenSin + dir_y * kGoldenCos;
    dir_x = turned_x;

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

Rgb depth_channel(const DepthEnhancements& settings, const EnhancementImage& image,
                  const SurfaceView& surfaces, uint32_t x, uint32_t y,
                  const SurfaceSample& surface) {
  const Rgb current = image.pixel(x, y);
  const Rgb sharp = image.sample(static_cast<float>(x), static_cast<float>(y), current);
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
  Rgb sum{};
  float total = 0;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      const float tx = static_cast<float>(x) + static_cast<float>(i) * blur / 2;
      const float ty = static_cast<float>(y) + static_cast<float>(j) * blur / 2;
      const int64_t ix = integer_position(tx);
      const int64_t iy = integer_position(ty);
      const SurfaceSample* tap = surfaces.valid(image, ix, iy);
      if (tap == nullptr || image.hud(static_cast<uint32_t>(ix), static_cast<uint32_t>(iy)) ||
          std::abs(tap->attributes[3] - depth) > window) {
        continue;
      }
      const float w = kTapWeights[i + 2] * kTapWeights[j + 2];
      const Rgb c = image.sample(tx, ty, current);
      for (int k = 0; k < 3; ++k) sum[k] += w * c[k];
      total += w;
    }
  }
  const float divisor = std::max(total, 1.0F);
  return {sum[0] / divisor, sum[1] / divisor, sum[2] / divisor};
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
  run_enhancement(frame, rgba, scratch, workers,
                  [&](const EnhancementImage& image, uint32_t x, uint32_t y) -> std::optional<Rgb> {
                    const SurfaceSample* surface = view.valid(image, x, y);
                    if (surface == nullptr) return std::nullopt;
                    const float factor = depth_ambient(settings, image, view, x, y, *surface);
                    const Rgb b = depth_channel(settings, image, view, x, y, *surface);
                    return Rgb{std::clamp(factor * b[0], 0.0F, 1.0F),
                               std::clamp(factor * b[1], 0.0F, 1.0F),
                               std::clamp(factor * b[2], 0.0F, 1.0F)};
                  });
}

}  // namespace zorvane::render
