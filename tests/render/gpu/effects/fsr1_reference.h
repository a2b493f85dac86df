// FSR1 on the CPU: EASU and RCAS written from the published description of FidelityFX Super
// Resolution 1.0, in the GPU pass's order of operations and without contraction, with the
// working textures' half-float storage. The reference the GPU pass is compared against (the
// software road has no FSR1).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zorvane::render::test {

struct FloatImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<std::array<float, 4>> texels;  // row-major, 0..1
};

// An RGBA8 picture as the GPU samples it (k / 255).
FloatImage float_image(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

// EASU of `source` to width x height, clamped to 0..1 with alpha 1 and rounded to half floats
// as the EASU texture stores it.
FloatImage easu_reference(const FloatImage& source, uint32_t width, uint32_t height,
                          bool linear_source);

// RCAS of an EASU result with `sharpness` (clamped to 0..2), rounded to half floats.
FloatImage rcas_reference(const FloatImage& easu, float sharpness, bool linear_source);

// A float rounded to the nearest half float (ties to even).
float half_rounded(float value);
// Half-float texels (8 bytes each, as read back) as floats.
FloatImage half_image(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes);
// Each channel in 8 bits, rounded to nearest: for comparing within a tolerance per channel.
std::vector<uint8_t> unorm8_picture(const FloatImage& image);

}  // namespace zorvane::render::test
