/*
 * Splits packed raster words into the separate planes of a framebuffer in one pass over the
 * pixels. The optional planes are reset before the loop, since the loop writes dither pairs and
 * surface samples just where a word carries them.
 */
#include "render/gpu/geometry/raster_words.h"

#include <algorithm>
#include <array>

#include "render/scene/gpu_raster_output.h"

namespace zorvane::render {

void unpack_raster_words(std::span<const uint32_t> words, std::span<const float> samples,
                         Framebuffer& target, SurfaceBuffer* surfaces) {
  if (surfaces != nullptr) surfaces->clear_dirty();
  if (target.scale >= 2 && target.dither_pairs.empty()) target.enable_dither_pairs(true);
  std::fill(target.dither_pairs.begin(), target.dither_pairs.end(), 0);
  // If the plane's size does not match, pairs are dropped, though their pixels still get tag 0.
  const bool pairs = target.dither_pairs.size() == words.size();
  const uint32_t width = std::max<uint32_t>(target.width, 1);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t word = words[i];
    target.pixels[i] = static_cast<uint8_t>(word & raster_word::kIndexMask);
    const bool pair = (word & raster_word::kDitherPair) != 0;
    // The same byte is the tag of a plain pixel or the second index of a dither pair.
    const auto second = static_cast<uint8_t>(word >> raster_word::kTagShift);
    if (pair && pairs) target.dither_pairs[i] = kDitherPair | second;
    if (target.tags_enabled) target.layer_tags[i] = pair ? 0 : second;
    if (surfaces != nullptr && (word & raster_word::kSurfacePresent) != 0) {
      std::array<float, 4> attributes{};
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, attributes.begin());
      surfaces->write(static_cast<uint32_t>(i % width), static_cast<uint32_t>(i / width),
                      attributes, static_cast<uint8_t>(word >> raster_word::kSurfaceIndexShift));
    }
  }
}

}  // namespace zorvane::render
