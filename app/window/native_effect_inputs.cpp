/*
 * Reduces the disk and the host overlays to bounded records and decides whether the effects chain
 * can take the frame. native_effect_inputs gathers the parts: a disk out of range, an overlay with
 * too many pixels or a displaced dim exclusion each clear `representable`. The disk is worked out
 * in physical pixels, the overlays in logical ones. Nothing here keeps state between frames.
 */
#include "app/window/native_effect_inputs.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "app/window/presentation_stages.h"

namespace zorvane::app {

// The divisor 120 is 15 x 8: it takes out the brightness range and brings 8 bits back to 5.
// Component 31 expands to 255, which gives 31 at brightness 15 and 17 at brightness 8.
uint8_t circle_colour_value(uint8_t component, uint8_t master_brightness) {
  const uint32_t brightness = std::min<uint32_t>(master_brightness, 15);
  // The chain's integer forms ((x * 34953) >> 22 and (x * 4370) >> 19) equal x / 120 for every
  // x up to 255 x 15.
  return static_cast<uint8_t>(uint32_t{from_5bit(component & 0x1F)} * brightness / 120);
}

// The distance from zero is added to the whole frame side whichever way the centre lies. A centre
// at -1000000 with a width of 50000 makes 1050000, above the limit of 1048575, and is refused.
bool native_circle_fits(uint64_t radius, int64_t centre_x, int64_t centre_y, uint64_t width,
                        uint64_t height) {
  const auto magnitude = [](int64_t v) { return static_cast<uint64_t>(std::llabs(v)); };
  // Each term alone is compared first, so the sums cannot wrap.
  return radius <= kNativeCircleLimit && width <= kNativeCircleLimit &&
         height <= kNativeCircleLimit && magnitude(centre_x) <= kNativeCircleLimit &&
         magnitude(centre_y) <= kNativeCircleLimit &&
         magnitude(centre_x) + width <= kNativeCircleLimit &&
         magnitude(centre_y) + height <= kNativeCircleLimit;
}

NativeCircle native_circle(const simulation::CircleEffectState& circle, const CircleClip& clip,
                           uint8_t master_brightness, uint32_t width, uint32_t height,
                           uint32_t scale) {
  NativeCircle out;
  out.active = circle_drawn(circle);
  // An undrawn disk leaves `fits` true, so it never sends a frame to the CPU.
  if (!out.active) return out;
  // Signed, so that a centre left of or above the frame stays negative when scaled.
  const int64_t s = std::max<uint32_t>(scale, 1);
  const uint64_t radius = uint64_t{circle.radius} * static_cast<uint64_t>(s);
  const int64_t centre_x = int64_t{circle.x} * s;
  const int64_t centre_y = int64_t{circle.y} * s;
  out.fits = native_circle_fits(radius, centre_x, centre_y, width, height);
  // The narrowing casts below rely on this test, which keeps the radius and both centres well
  // inside 32 bits.
  if (!out.fits) return out;
  render::GpuCircle c;
  c.centre_x = static_cast<int32_t>(centre_x);
  c.centre_y = static_cast<int32_t>(centre_y);
  c.radius = static_cast<uint32_t>(radius);
  if (clip.active) {
    c.clip_left = static_cast<int32_t>(clip.x0 * s);
    c.clip_top = static_cast<int32_t>(clip.y0 * s);
    c.clip_right = static_cast<int32_t>(clip.x1 * s);
    c.clip_bottom = static_cast<int32_t>(clip.y1 * s);
  } else {
    // Only the right and bottom edges are set here; left and top keep the record's defaults.
    c.clip_right = static_cast<int32_t>(width);
    c.clip_bottom = static_cast<int32_t>(height);
  }
  c.red = circle_colour_value(circle.red, master_brightness);
  c.green = circle_colour_value(circle.green, master_brightness);
  c.blue = circle_colour_value(circle.blue, master_brightness);
  // A mask of 0x90, for example, subtracts and takes every pixel, without halving.
  c.subtract = (circle.affect_mask & 0x80) != 0;
  c.half = (circle.affect_mask & 0x40) != 0;
  c.all_pixels = (circle.affect_mask & 0x10) != 0;
  out.circle = c;
  return out;
}

std::optional<render::HostOverlay> native_overlay_mask(const render::Framebuffer& overlay,
                                                       int32_t x, int32_t y) {
  const uint32_t width = overlay.logical_width();
  const uint32_t height = overlay.logical_height();
  // The product is formed in 64 bits so that it cannot wrap. The limit is on the area, not the
  // sides: 96 x 64 and 128 x 48 both just fit, and the last bit then falls in byte 767.
  if (uint64_t{width} * height > kNativeOverlayMaskPixels) return std::nullopt;
  render::HostOverlay mask;
  mask.x = x;
  mask.y = y;
  mask.width = width;
  mask.height = height;
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t column = 0; column < width; ++column) {
      if (!overlay_pixel_set(overlay, column, row)) continue;
      // Rows follow each other without padding. In a mask 64 wide, row 1, column 3 is pixel 67,
      // which is bit 3 of byte 8.
      const size_t i = size_t{row} * width + column;
      mask.glyph_bits[i / 8] |= static_cast<uint8_t>(1U << (i % 8));
    }
  }
  return mask;
}

// The division rounds towards zero: a panel 100 wide on a frame of 320 starts at 110, and one of
// 301 on a frame of 256 starts at -22.
std::array<int32_t, 2> confirmation_origin(const render::Framebuffer& frame,
                                           const render::Framebuffer& panel) {
  // Signed: a panel wider than the frame starts left of it.
  return {static_cast<int32_t>((int64_t{frame.logical_width()} - panel.logical_width()) / 2),
          static_cast<int32_t>((int64_t{frame.logical_height()} - panel.logical_height()) / 2)};
}

// Without an exclusion frame the offsets do not matter and any placement matches.
bool dim_placement_matches(const DimRequest& dim, const render::LayerCompositeSettings& layer) {
  return dim.exclusion == nullptr || (dim.x == layer.offset_x && dim.y == layer.offset_y);
}

NativeEffectInputs native_effect_inputs(const render::Framebuffer& frame,
                                        const simulation::CircleEffectState& circle,
                                        const PresentationEffects& effects,
                                        const render::LayerCompositeSettings& layer) {
  NativeEffectInputs out;
  out.circle = native_circle(circle, effects.circle_clip, effects.master_brightness, frame.width,
                             frame.height, frame.scale);
  // An absent overlay counts as fitting; only one that is present and yields no mask clears this.
  bool overlays_fit = true;
  if (effects.fps_counter.frame != nullptr) {
    out.fps_counter = native_overlay_mask(*effects.fps_counter.frame, effects.fps_counter.x,
                                          effects.fps_counter.y);
    overlays_fit = out.fps_counter.has_value();
  }
  if (effects.confirmation != nullptr) {
    const std::array<int32_t, 2> origin = confirmation_origin(frame, *effects.confirmation);
    out.confirmation = native_overlay_mask(*effects.confirmation, origin[0], origin[1]);
    // The earlier result is kept in the condition, so a panel that fits cannot hide a counter that
    // did not.
    overlays_fit = overlays_fit && out.confirmation.has_value();
  }
  out.representable = out.circle.fits && overlays_fit && dim_placement_matches(effects.dim, layer);
  return out;
}

// `circle` prints the effect's own active flag, not the outcome of circle_drawn. The layer is
// widened to 32 bits because a stream would write a uint8_t as a character.
std::string native_wipe_fallback_line(const simulation::CircleEffectState& circle,
                                      const PresentationEffects& effects, uint8_t model_layer) {
  const auto flag = [](bool on) { return on ? 1 : 0; };
  std::ostringstream line;
  line << "native-wipe fallback: horizontal=" << flag(effects.window_wipe.horizontal)
       << " circle=" << flag(circle.active) << " radius=" << circle.radius
       << " math=" << flag(effects.fixed_colour.active)
       << " overlay=" << flag(effects.overlay_layers[0].frame != nullptr)
       << " text=" << flag(effects.overlay_layers[1].frame != nullptr)
       << " host=" << flag(effects.fps_counter.frame != nullptr)
       << " smooth=" << uint32_t{model_layer};
  return line.str();
}

}  // namespace zorvane::app
