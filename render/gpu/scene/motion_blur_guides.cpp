/*
 * Each pixel passes through three stages and keeps what it has earned when one fails: a pixel
 * outside the world keeps the default guide, a world pixel without usable depth is only marked
 * blurrable, and motion comes last, where the sample matches.
 */
#include "render/gpu/scene/motion_blur_guides.h"

#include <algorithm>
#include <cmath>

namespace zorvane::render {

namespace {

bool usable_depth(float depth) {
  return std::isfinite(depth) && depth > 0;
}

// A motion sample that carries this pixel's own motion: marked valid and taken at its depth.
bool matching_motion(const std::array<float, 4>& sample, float depth) {
  if (sample[3] != 1.0F) return false;
  if (!std::isfinite(sample[0]) || !std::isfinite(sample[1]) || !std::isfinite(sample[2]))
    return false;
  // The tolerance grows with distance above a floor: at depth 1000 it is 0.01, while at depth 100
  // and nearer it stays at 0.001.
  return std::fabs(sample[2] - depth) <= std::max(depth * 0.00001F, 0.001F);
}

}  // namespace

bool motion_blur_guides(std::span<const uint32_t> words, std::span<const float> depth,
                        std::span<const std::array<float, 4>> motion, bool with_motion,
                        std::vector<MotionBlurGuide>& out) {
  const size_t count = words.size();
  if (count == 0 || depth.size() != count || motion.size() != count) return false;
  out.assign(count, MotionBlurGuide{});
  for (size_t i = 0; i < count; ++i) {
    if (!blurrable_pixel(words[i])) continue;
    MotionBlurGuide& guide = out[i];
    guide.blurrable = true;
    if (!usable_depth(depth[i])) continue;
    guide.depth = depth[i];
    if (with_motion && matching_motion(motion[i], depth[i])) {
      guide.motion_x = motion[i][0];
      guide.motion_y = motion[i][1];
      guide.has_motion = true;
    }
  }
  return true;
}

}  // namespace zorvane::render
