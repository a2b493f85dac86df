/*
 * Packs an environment request into the four-component vectors of the effect settings, decides
 * whether its water forces the CPU pass, and keeps one copied backdrop picture between calls. The
 * two functions depend on their arguments alone. Only the upload object holds state, and the
 * pointer it hands out refers to that state, so a later call with another picture or a release
 * changes what the pointer shows.
 */
#include "render/scene/gpu_environment_settings.h"

#include <algorithm>

#include "render/environment/environment_colour.h"
#include "render/environment/environment_pass.h"

namespace zorvane::render {
namespace {

// Whether any palette entry's class lies in [low, high].
bool environment_has_class(const EnvironmentEffects& e, int32_t low, int32_t high) {
  // Both bounds are inclusive, so passing the same class twice tests for that one class.
  return std::any_of(e.regions.begin(), e.regions.end(),
                     [&](int32_t c) { return c >= low && c <= high; });
}

}  // namespace

void fill_environment_settings(const EnvironmentEffects& e, GpuEffectSettings& s) {
  // Four classes share a vector: entry 6 lands in vector 1, component 2. The ramp below is packed
  // the same way.
  for (size_t i = 0; i < e.regions.size(); ++i)
    s.environment_classes[i / 4][i % 4] = static_cast<uint32_t>(e.regions[i]);
  s.environment_modes = {e.kind, e.variant, e.style, e.motion};
  s.environment_motion = {e.horizon_offset, e.ground_scroll[0], e.ground_scroll[1], e.phase};
  s.environment_plane = {e.horizon_slope, e.ground_class, e.scroll, e.gain};
  s.backdrop_projection = e.descriptor;
  s.backdrop_keep0 = e.shapes[0];
  s.backdrop_keep1 = e.shapes[1];
  s.backdrop_palette_sky = e.tints[0];
  s.backdrop_palette_surface = e.tints[1];
  for (size_t i = 0; i < e.ramp.size(); ++i) s.backdrop_ramp[i / 4][i % 4] = e.ramp[i];
  s.scroll_fraction = {e.layer_shift[0], e.layer_shift[1], e.backdrop_x_offset, 0};
  s.ground_gradient_far = {e.horizon_colour_top[0], e.horizon_colour_top[1],
                           e.horizon_colour_top[2], e.horizon_class};
  s.ground_gradient_near = {e.horizon_colour_bottom[0], e.horizon_colour_bottom[1],
                            e.horizon_colour_bottom[2], e.horizon_blend};
  // The mirror below the horizon, as the CPU pass decides it.
  s.environment_detail = e.water_reflections && !e.water_disabled;
}

bool environment_needs_traced_water(const EnvironmentEffects& e) {
  if (!environment_has_water(e)) return false;
  // Only these kinds colour a pixel as water: kind 6 every surface class, kind 1 the water class.
  return (e.kind == 6 && environment_has_class(e, 1, 5)) ||
         (e.kind == 1 && environment_has_class(e, kWaterPixelClass, kWaterPixelClass));
}

const EnhancedBackdropImage* EnhancedBackdropUpload::picture(const BackdropImage* image) {
  // The refusal leaves the held copy alone, so the same sealed picture can return later without
  // being copied again.
  if (image == nullptr || !image->usable()) return nullptr;
  const bool same = image->seal != 0 && held_.identity == image->seal &&
                    held_.width == image->width && held_.height == image->height;
  if (!same) held_ = {image->width, image->height, image->pixels, image->seal};
  return &held_;
}

}  // namespace zorvane::render
