// The uniform blocks of the motion blur shader, mirrored field for field (std140; the shader
// reads them as rows of four words): the settings
// of one stage (slot 0) and the joint-exposure particles (slot 1, pushed once per call).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvane::render {

inline constexpr uint32_t kMaxJointParticles = 48;

struct MotionBlurStageBlock {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stage = 0;
  uint32_t sample_index = 0;
  uint32_t sample_count = 0;
  // Bit 0 the history is valid; bit 1 the source has depth or surfaces; bit 2 surfaces only.
  uint32_t history_valid = 0;
  std::array<float, 2> guide_jitter{};
  float shutter = 0;  // shutter over interval
  float radius = 0;
  float depth_tolerance = 0;
  float time = 0;
};
static_assert(offsetof(MotionBlurStageBlock, guide_jitter) == 24 &&
              offsetof(MotionBlurStageBlock, shutter) == 32 &&
              offsetof(MotionBlurStageBlock, time) == 44 && sizeof(MotionBlurStageBlock) == 48);

using ParticleRow = std::array<float, 4>;

struct MotionBlurParticleBlock {
  uint32_t count = 0;
  float scale = 0;
  float exposure = 0;
  float pad = 0;
  // Per particle: (x, y, radius, opacity), (kind, depth, phase, spare), (r, g, b, spare).
  std::array<ParticleRow, 3 * kMaxJointParticles> rows{};
  // Per particle: the previous x, y, depth and 1 when known (else all zero).
  std::array<ParticleRow, kMaxJointParticles> previous{};
};
static_assert(offsetof(MotionBlurParticleBlock, rows) == 16 &&
              offsetof(MotionBlurParticleBlock, previous) == 2320 &&
              sizeof(MotionBlurParticleBlock) == 3088);

}  // namespace zorvane::render
