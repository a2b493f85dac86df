// Temporal anti-aliasing and the alignment of the surfaces on the CPU, written from the passes'
// definitions: the references the GPU passes are compared against (the software road has neither).
// Colours are read as the GPU reads 8-bit texels (k / 255) and stored as it stores them (rounded
// to 8 bits); the arithmetic runs in float in the shaders' order, without contraction.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zorvane::render::test {

// One composed frame as the TAA passes read it.
struct TaaFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;                 // 4 bytes a pixel
  std::vector<float> depth;                  // view depth
  std::vector<std::array<float, 4>> motion;  // x, y offset to the previous frame; w >= 0.5 valid
  std::vector<uint32_t> words;               // composed pixel words
};

// What the accumulation pass writes: the history colour and its meta (depth, valid).
struct TaaHistory {
  std::vector<uint8_t> rgba;
  std::vector<std::array<float, 2>> meta;
};

struct TaaParameters {
  bool reset = false;
  float history_weight = 0;
  std::array<float, 4> projection{};
  std::array<float, 4> previous_z{};
  std::array<float, 4> jitter{};
};

// The accumulation pass over `frame` with `history` (unused with reset).
TaaHistory temporal_aa_accumulate(const TaaFrame& frame, const TaaHistory& history,
                                  const TaaParameters& parameters);

// The un-jitter pass of `accumulated` (4 bytes a pixel) with the frame's words and depth.
std::vector<uint8_t> temporal_aa_unjitter(const TaaFrame& frame,
                                          const std::vector<uint8_t>& accumulated,
                                          const std::array<float, 4>& jitter);

// A composed frame as the surface alignment reads it.
struct SurfaceFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> words;
  std::vector<std::array<float, 4>> surfaces;
  std::vector<float> depth;
};

struct AlignedSurfaces {
  std::vector<uint32_t> words;
  std::vector<std::array<float, 4>> surfaces;
};

// The surfaces pass to width x height with the final frame's words `protected_words`.
AlignedSurfaces temporal_surfaces(const SurfaceFrame& source,
                                  const std::vector<uint32_t>& protected_words,
                                  const std::array<float, 2>& jitter, uint32_t width,
                                  uint32_t height);

// The tag of a composed pixel word and the world test the passes use (tags 0, 3, 4, 5).
constexpr uint32_t word_tag(uint32_t word) {
  return (word >> 8) & 0xFF;
}
constexpr bool world_word(uint32_t word) {
  const uint32_t tag = word_tag(word);
  return tag == 0 || tag == 3 || tag == 4 || tag == 5;
}

// An 8-bit channel as the GPU reads it and a float as it stores it in 8 bits.
float unorm8_value(uint8_t channel);
uint8_t unorm8_channel(float value);

}  // namespace zorvane::render::test
