/*
 * Each operation has one template behind its 16- and 256-colour overloads, so both sizes follow
 * the same rule; results are new arrays and the input stays unchanged.
 */
#include "render/post/palette.h"

#include <algorithm>

namespace zorvane::render {
namespace {

template <size_t N>
std::array<Rgba8, N> decode(std::span<const uint16_t, N> words) {
  std::array<Rgba8, N> out;
  std::transform(words.begin(), words.end(), out.begin(), rgba_from_bgr555);
  return out;
}

template <size_t N>
std::array<Rgba8, N> dim(std::span<const Rgba8, N> palette, uint8_t brightness) {
  // Without this cap, brightness 16 would turn 255 into 272, which wraps to 16 in a byte.
  const unsigned level = std::min<unsigned>(brightness, 15);
  // Multiplying first matters: 200 at level 7 gives 1400 / 15 = 93, while 7 / 15 alone is 0.
  const auto scale = [level](uint8_t c) { return static_cast<uint8_t>(c * level / 15); };
  std::array<Rgba8, N> out;
  std::transform(palette.begin(), palette.end(), out.begin(), [&](const Rgba8& colour) {
    return Rgba8{scale(colour.r), scale(colour.g), scale(colour.b), colour.a};
  });
  return out;
}

}  // namespace

// The view stays valid after the call because the array has static lifetime.
std::span<const Rgba8, 16> preview_palette() {
  return kPreviewPalette;
}

std::array<Rgba8, 16> decode_bgr555_palette(std::span<const uint16_t, 16> words) {
  return decode(words);
}

std::array<Rgba8, 256> decode_bgr555_palette(std::span<const uint16_t, 256> words) {
  return decode(words);
}

std::array<Rgba8, 16> apply_tavi_brightness(std::span<const Rgba8, 16> palette,
                                            uint8_t brightness) {
  return dim(palette, brightness);
}

std::array<Rgba8, 256> apply_tavi_brightness(std::span<const Rgba8, 256> palette,
                                             uint8_t brightness) {
  return dim(palette, brightness);
}

}  // namespace zorvane::render
