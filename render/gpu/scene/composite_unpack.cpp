/*
 * Splits each 32-bit composed word into its fields: index in bits 0-7, tag in bits 8-15, surface
 * index in bits 16-23 and a presence flag in bit 24. The pixel path writes planes or, with a
 * recorder, raster commands; the surface path reads the same words beside their samples. Neither
 * path checks sizes, so buffers must match before the call, which framebuffer_planes_fit tests for
 * a framebuffer.
 */
#include "render/gpu/scene/composite_unpack.h"

#include <algorithm>

#include "render/software/raster_commands.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kSurfacePresent = 1U << 24;

uint8_t word_tag(uint32_t word) {
  return static_cast<uint8_t>(word >> 8);
}

// One solid command per run of equal index and tag: a row of one colour is one command, not a
// command per pixel.
void record_rows(std::span<const uint32_t> words, const Framebuffer& target,
                 RasterCommands& recorder) {
  const uint32_t width = std::min(target.width, recorder.width);
  const uint32_t height = std::min(target.height, recorder.height);
  for (uint32_t y = 0; y < height; ++y) {
    // Rows step by the target's full width even when the recorder is narrower, because the words
    // are laid out for the target.
    const uint32_t* row = words.data() + size_t{y} * target.width;
    uint32_t x = 0;
    while (x < width) {
      const uint8_t index = static_cast<uint8_t>(row[x]);
      // Tags are compared after stored_tag, so pixels whose raw tags differ but store alike still
      // join one run. Indices 5 5 5 9 with equal tags give the commands [0, 3) and [3, 4).
      const uint8_t tag = target.stored_tag(word_tag(row[x]));
      uint32_t end = x + 1;
      while (end < width && static_cast<uint8_t>(row[end]) == index &&
             target.stored_tag(word_tag(row[end])) == tag) {
        ++end;
      }
      RasterCommand command;
      command.left = static_cast<int32_t>(x);
      command.top = static_cast<int32_t>(y);
      command.right = static_cast<int32_t>(end);
      command.bottom = static_cast<int32_t>(y + 1);
      command.even = index;
      command.odd = index;
      command.tag = tag;
      recorder.add(command);
      x = end;
    }
  }
}

}  // namespace

bool framebuffer_planes_fit(const Framebuffer& target) {
  // Widened before multiplying, so a large frame does not wrap in 32 bits.
  const size_t pixels = size_t{target.width} * target.height;
  return target.pixels.size() == pixels &&
         (!target.tags_enabled || target.layer_tags.size() == pixels) &&
         (!target.coverage_enabled || target.coverage.size() == pixels) &&
         (target.dither_pairs.empty() || target.dither_pairs.size() == pixels);
}

void unpack_composed_pixels(std::span<const uint32_t> words, Framebuffer& target) {
  if (target.recorder != nullptr) {
    record_rows(words, target, *target.recorder);
    return;
  }
  for (size_t i = 0; i < words.size(); ++i) {
    target.pixels[i] = static_cast<uint8_t>(words[i]);
    if (target.tags_enabled) target.layer_tags[i] = target.stored_tag(word_tag(words[i]));
    if (target.coverage_enabled) target.coverage[i] = 1;
    if (!target.dither_pairs.empty()) target.dither_pairs[i] = 0;
  }
}

void unpack_composed_surfaces(std::span<const uint32_t> words,
                              std::span<const std::array<float, 4>> samples,
                              SurfaceBuffer& surfaces) {
  // Has to come before the writes: pixels without a surface are skipped below and would otherwise
  // keep an older sample.
  surfaces.clear_dirty();
  for (size_t i = 0; i < words.size(); ++i) {
    if ((words[i] & kSurfacePresent) == 0) continue;
    surfaces.write(static_cast<uint32_t>(i % surfaces.width),
                   static_cast<uint32_t>(i / surfaces.width), samples[i],
                   static_cast<uint8_t>(words[i] >> 16));
  }
}

}  // namespace zorvane::render
