/*
 * Finds the shadow mask of a frame and multiplies it into the frame's RGBA pixels.
 * resolve_shadow_mask picks the CPU mask or reads back the GPU mask of the matching owner, and
 * apply_shadow_mask takes the resulting view. An empty mask is the common signal for no shadows:
 * the first returns it on failure and the second then changes nothing.
 */
#include "app/window/shadow_mask_stage.h"

#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

bool shadowed_layer(uint8_t tag) {
  using render::PixelLayer;
  return tag == static_cast<uint8_t>(PixelLayer::Model) ||
         tag == static_cast<uint8_t>(PixelLayer::Background) ||
         tag == static_cast<uint8_t>(PixelLayer::Textured) ||
         tag == static_cast<uint8_t>(PixelLayer::ModelAlternate);
}

// The flag belongs to the caller and is never reset here, so later failures stay silent.
std::span<const uint8_t> no_shadows(bool& warned, const std::string& reason) {
  if (!warned) diagnostics::warning(reason);
  warned = true;
  return {};
}

}  // namespace

void apply_shadow_mask(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                       std::span<const uint8_t> mask, const ShadowMaskGeometry& geometry) {
  const uint64_t pixels = uint64_t{frame.width} * frame.height;
  if (mask.empty() || !frame.tags_enabled || frame.layer_tags.size() != pixels ||
      rgba.size() != pixels * 4) {
    return;
  }
  // A zero denominator means a 1:1 mapping, and the numerator is then ignored too.
  const uint64_t numerator = geometry.denominator == 0 ? 1 : geometry.numerator;
  const uint64_t denominator = geometry.denominator == 0 ? 1 : geometry.denominator;
  // Every product and index in 64 bits: rows far down a large frame times a large numerator pass
  // 32 bits, and a wrapped index would read another texel or past the mask.
  for (uint64_t y = geometry.first_row; y < frame.height; ++y) {
    // With first_row 10 and a ratio of 1/2, frame row 15 reads mask row 5 x 1 / 2 = 2. Mask rows
    // never decrease as y grows, so the first one past the mask ends the loop.
    const uint64_t mask_row = (y - geometry.first_row) * numerator / denominator;
    if (mask_row >= geometry.height) break;
    for (uint64_t x = 0; x < frame.width; ++x) {
      const uint64_t mask_column = x * numerator / denominator;
      if (mask_column >= geometry.width) break;
      const uint64_t texel = mask_row * geometry.width + mask_column;
      if (texel >= mask.size()) return;
      const uint8_t m = mask[texel];
      const uint64_t i = y * frame.width + x;
      if (m == 0 || !shadowed_layer(frame.layer_tags[i])) continue;
      uint8_t* pixel = rgba.data() + i * 4;
      // A channel of 200 under m = 128 becomes 200 x 127 / 255 = 99, rounded down; alpha is
      // untouched.
      for (int c = 0; c < 3; ++c) pixel[c] = static_cast<uint8_t>(pixel[c] * (255 - m) / 255);
    }
  }
}

std::span<const uint8_t> resolve_shadow_mask(const PresentationEffects& effects,
                                             std::span<const GpuShadowSource> sources,
                                             std::vector<uint8_t>& scratch, bool& warned) {
  if (!effects.shadow_owner) {
    if (effects.shadow_mask == nullptr) return {};
    return *effects.shadow_mask;
  }
  for (const GpuShadowSource& source : sources) {
    // A source without an output has an empty identity, which never equals an owner that is set.
    if (source.identity() != effects.shadow_owner) continue;
    // A failed read-back ends the search; later sources are not tried. On success the result views
    // `scratch`, which has to stay unchanged while the mask is in use.
    if (!source.readback(scratch)) {
      return no_shadows(warned, "GPU shadow fallback readback failed: " + source.status());
    }
    return scratch;
  }
  return no_shadows(warned, "GPU shadow fallback has no matching owner");
}

}  // namespace zorvane::app
