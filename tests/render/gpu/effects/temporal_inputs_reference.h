// The HUD restoration, the temporal inputs and the resampling on the CPU, written from the
// passes' definitions: the references the GPU passes are compared against. The arithmetic runs in
// float in the shaders' order, without contraction.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/gpu/effects/temporal_ground_inputs.h"

namespace zorvane::render::test {

// The restored picture (4 bytes a pixel) of `composed` over `reconstructed` by the pixel words.
std::vector<uint8_t> restore_hud_reference(std::span<const uint8_t> composed,
                                           std::span<const uint8_t> reconstructed,
                                           std::span<const uint32_t> words, uint32_t width,
                                           uint32_t height, bool preserve_artwork, bool protect_hud,
                                           bool blend_artwork_edges);

struct TemporalInputsFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> depth;
  std::vector<std::array<float, 4>> motion;  // empty: none
  float near_plane = 0;
  float far_plane = 0;
  bool reset = false;
  bool hold_still = false;
  const TemporalGroundInputs* ground = nullptr;  // its coverage words are `coverage`
  std::vector<uint32_t> coverage;
};

struct TemporalInputsResult {
  std::vector<float> depth;                  // projected depth
  std::vector<std::array<float, 2>> motion;  // pixel motion
};

TemporalInputsResult temporal_inputs_reference(const TemporalInputsFrame& frame);

struct ResampleSource {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  std::vector<float> depth;
  std::vector<std::array<float, 2>> motion;
};

struct ResampleResult {
  std::vector<uint8_t> rgba;
  std::vector<float> depth;
  std::vector<std::array<float, 2>> motion;
};

ResampleResult temporal_resample_reference(const ResampleSource& source, uint32_t width,
                                           uint32_t height);

}  // namespace zorvane::render::test
