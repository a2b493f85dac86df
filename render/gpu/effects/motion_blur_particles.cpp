/*
 * Checks and packs the particle block that the motion blur shader reads. One function copies
 * particles from a CPU frame and validates each of them; the other sets only the count, scale and
 * exposure and leaves the rows zero. Both pass the shutter through the same conversion, and a
 * failed check throws before any block is returned.
 */
#include "render/gpu/effects/motion_blur_particles.h"

#include <cmath>
#include <stdexcept>

namespace zorvane::render {

namespace {

constexpr float kMaxFrameParticleScale = 10;
constexpr float kMaxResidentParticleScale = 16384;

bool scale_within(float scale, float limit) {
  return std::isfinite(scale) && scale > 0 && scale <= limit;
}

// Guards values that are stored as floats but used as integers: 48 passes a limit of 48, while
// 47.5 and NaN fail.
bool whole(float value, float low, float high) {
  return std::isfinite(value) && value >= low && value <= high && std::floor(value) == value;
}

// The shutter in the shader's float, which particle motion is scaled by.
float particle_exposure(const MotionBlurSettings& settings) {
  // Tested after the conversion, so a value that becomes infinite only as a float is caught too.
  const auto exposure = static_cast<float>(settings.shutter);
  if (!std::isfinite(exposure)) throw std::runtime_error("Particle exposure overflow");
  return exposure;
}

}  // namespace

MotionBlurParticleBlock frame_particle_block(const SceneFxFrame& frame, float scale,
                                             const MotionBlurSettings& settings) {
  const float count = frame.camera[3];
  // The count must be proven whole and at most 48 before the cast, because it bounds the writes
  // into the block.
  if (!whole(count, 0, kMaxJointParticles) || !scale_within(scale, kMaxFrameParticleScale))
    throw std::runtime_error("Invalid joint exposure particle frame");
  MotionBlurParticleBlock block;
  block.count = static_cast<uint32_t>(count);
  block.scale = scale;
  for (uint32_t k = 0; k < block.count; ++k) {
    const auto& item = frame.items[k];
    if (!whole(item[1][0], 2, 7))
      throw std::runtime_error("Joint exposure requires particles only");
    for (const auto& row : item) {
      for (const float value : row) {
        if (!std::isfinite(value)) throw std::runtime_error("Nonfinite joint particle payload");
      }
    }
    const float radius = item[0][2];
    const float opacity = item[0][3];
    const float depth = item[1][1];
    if (radius < 0 || opacity < 0 || opacity > 1 || depth <= 0)
      throw std::runtime_error("Invalid joint particle radius/opacity/depth");
    // Particle k fills rows 3k to 3k + 2: particle 5 takes rows 15 to 17, and the last possible
    // one, 47, takes 141 to 143.
    for (size_t row = 0; row < 3; ++row) block.rows[3 * k + row] = item[row];
    const SceneMotionSample& previous = frame.motion_samples[k];
    // An unusable previous position is no error: its entry keeps the initial zeros, and the
    // missing 1 tells the shader so.
    if (previous.known && std::isfinite(previous.x) && std::isfinite(previous.y) &&
        std::isfinite(previous.depth) && previous.depth > 0) {
      block.previous[k] = {previous.x, previous.y, previous.depth, 1};
    }
  }
  block.exposure = particle_exposure(settings);
  return block;
}

MotionBlurParticleBlock resident_particle_block(bool frame_given, float scale,
                                                const MotionBlurSettings& settings) {
  if (frame_given || !scale_within(scale, kMaxResidentParticleScale))
    throw std::runtime_error("Invalid resident joint particle binding/scale");
  MotionBlurParticleBlock block;
  block.count = kMaxJointParticles;
  block.scale = scale;
  block.exposure = particle_exposure(settings);
  return block;
}

}  // namespace zorvane::render
