// References of the GPU motion blur's parts that have no CPU twin: the motion guides the
// compositor reads back for the CPU blur, and the joint exposure of particles over a frame that
// does not move, written from the pass's description.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/gpu/effects/motion_blur_blocks.h"
#include "render/motion/motion_blur_guide.h"

namespace zorvane::render::test {

// A world pixel: layer tag (bits 8-15) at most 5, tag 1 only with bit 28.
bool world_pixel(uint32_t word);

// The guides of composed pixel words, their depth and their motion (x, y, depth, 1 when valid):
// world pixels with a positive finite depth, their motion where it is valid and was computed for
// that depth.
std::vector<MotionBlurGuide> motion_guides(std::span<const uint32_t> words,
                                           std::span<const float> depth,
                                           std::span<const std::array<float, 4>> motion);

struct StillFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;
  std::span<const uint32_t> words;
  std::span<const float> depth;  // view depth per pixel; not positive: none
};

struct ParticleShutter {
  float ratio = 0;   // shutter over interval
  float radius = 0;  // the blur radius (particle motion is limited to twice it)
  uint32_t samples = 1;
  bool history_valid = true;
};

// The particles of `block` exposed over a frame in which nothing moves: each instant draws them
// (in sRGB, 8-bit rounding before and after) over the pixel, the instants are averaged in linear
// light. Pixels outside the world or transparent keep their colour.
std::vector<uint8_t> expose_particles(const StillFrame& frame, const MotionBlurParticleBlock& block,
                                      const ParticleShutter& shutter);

}  // namespace zorvane::render::test
