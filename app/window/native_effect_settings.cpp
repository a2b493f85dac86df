/*
 * Translates the options, the frame's effects and the prepared native inputs into the one settings
 * record that drives the GPU effects chain. native_effect_settings passes a fresh record through
 * three fillers: options and shadow, then the environment, then the screen effects. The record
 * keeps pointers to the caller's surfaces, shadow mask and overlay images, so these must outlive
 * its use. The fillers do not check whether the chain supports the frame; native_unsupported_stage
 * answers that separately, and a caller has to ask it.
 */
#include "app/window/native_effect_settings.h"

#include <algorithm>

#include "app/window/anti_aliasing_choices.h"
#include "app/window/console_colour_effects.h"
#include "app/window/presentation_stages.h"
#include "diagnostics/environment.h"

namespace zorvane::app {
namespace {

using render::GpuEffectSettings;

bool native_filter_debug() {
  return diagnostics::environment_switch("ZORVANE_2D_FILTER_DEBUG");
}

// The options' effects, as the software presentation applies them on the CPU.
void fill_option_effects(GpuEffectSettings& s, const PresentationSettings& o,
                         const PresentationEffects& effects, const NativeSettingsFrame& f) {
  const render::Framebuffer& frame = f.frame;
  // The value 4 is a flag for frames above scale 1, added only when smoothing is on: level 2
  // becomes 6 at scale 3, while level 0 stays 0 at every scale.
  s.smoothing = o.model_smoothing == 0 ? 0 : (o.model_smoothing | (frame.scale > 1 ? 4U : 0U));
  s.material_effect = o.material_effect;
  s.model_effect = o.style_effect;
  s.model_intensity = o.style_intensity;
  s.world_effect = o.world_style_effect;
  s.world_intensity = o.world_style_intensity;
  s.distortion_effect = o.distortion_effect;
  s.distortion_intensity = o.distortion_intensity;
  s.distortion_world_effect = static_cast<uint8_t>(o.world_distortion_effect);
  s.extra_model_effect = static_cast<uint8_t>(o.special_effect);
  s.extra_world_effect = static_cast<uint8_t>(o.world_special_effect);
  s.global_enhancements = o.global_enhancements;
  s.scene = effects.scene_fx;
  s.depth_modes = effects.depth_enhancements.flags;
  s.depth_camera = {effects.depth_enhancements.centre_x, effects.depth_enhancements.centre_y,
                    effects.depth_enhancements.focal_x, effects.depth_enhancements.focus_distance};
  s.frame_sequence = static_cast<uint32_t>(o.frame_sequence);
  s.time_seconds = o.frame_time;

  const TrailsRequest trails = trails_request(o);
  s.persistence_mode = static_cast<uint32_t>(trails.mode);
  s.persistence_strength = trails.strength;
  // The software road's trails take the model pixels and leave the world alone.
  s.persistence_models = true;
  s.persistence_world = false;
  s.phosphor_level = o.persistence_level;
  s.exposure_mode = o.exposure_level;
  s.exposure_hold = o.game_paused;
  // Capped so that the slot stays within 0 for mono and 1 or 2 for the eyes.
  s.eye_slot = std::min<uint32_t>(effects.stereo_eye, 2);

  s.bloom_model = o.bloom_3d;
  s.bloom_world = o.bloom_2d;
  s.aa =
      effects_anti_aliasing_code(o.anti_aliasing_type, o.anti_aliasing_quality, f.sdl_gpu_renderer);
  s.filter = o.two_d_filter;
  s.highlight_filter = native_filter_debug() ? 1 : 0;
  s.lighting = o.enhanced_lighting;
  s.hdr = effects.hdr;
  s.chromatic = effects.chromatic_aberration;
  // The pointer is passed on as it is, null included; the offset beside it is set either way.
  s.model_surfaces = effects.surfaces.buffer;
  s.surface_offset = {effects.surfaces.dx, effects.surfaces.dy};

  // The owner's resident mask, else the CPU mask, mapped onto the frame as on the software road.
  if (effects.shadow_owner && f.owner_shadow) s.resident_shadow = *f.owner_shadow;
  // An owner mask without a buffer also falls back to the CPU mask here, so the record never
  // carries both.
  if (effects.shadow_mask != nullptr && s.resident_shadow.buffer == nullptr) {
    s.shadow_mask = effects.shadow_mask->data();
    s.shadow_mask_size = static_cast<uint32_t>(effects.shadow_mask->size());
  }
  // The geometry serves either kind of mask and is left at its defaults when there is none.
  if (s.shadow_mask != nullptr || s.resident_shadow.buffer != nullptr) {
    const ShadowMaskGeometry& g = effects.shadow_geometry;
    s.shadow_width = g.width;
    s.shadow_height = g.height;
    s.shadow_y = static_cast<int32_t>(g.first_row);
    // A zero denominator replaces both halves of the ratio, so 3/0 becomes 1/1 and not 3/1.
    s.shadow_scale_num = g.denominator == 0 ? 1 : g.numerator;
    s.shadow_scale_den = g.denominator == 0 ? 1 : g.denominator;
  }
}

// The environment request and its backdrop picture (copied for the chain only when it is drawn).
void fill_native_environment(GpuEffectSettings& s, const PresentationEffects& effects,
                             const NativeSettingsFrame& f) {
  const render::EnvironmentEffects& environment = effects.environment;
  // Runs before the assignments below, so that they have the last word on their fields.
  render::fill_environment_settings(environment, s);
  // The software road runs a late environment after the tone stages and its fog last of all;
  // the chain's fog comes before the tone stages, so a fogged frame keeps the environment under
  // its fog.
  s.environment_after_tone = !environment_runs_early(f.inputs.circle.active, effects) &&
                             effects.fog.scene == nullptr && effects.fog_output.buffer == nullptr;
  if (environment.style != 0 && f.backdrop != nullptr)
    s.enhanced_backdrop = f.backdrop->picture(environment.backdrop);
}

// The console's effects and the host's overlays, drawn by the chain on the native road.
void fill_screen_effects(GpuEffectSettings& s, const PresentationEffects& effects,
                         const NativeSettingsFrame& f) {
  const render::Framebuffer& frame = f.frame;
  // Empty for a disk that is not drawn and for one out of range, so neither reaches the chain.
  if (f.inputs.circle.circle) s.circle = f.inputs.circle.circle;

  // The index ties each isolated raster to the overlay layer it was made from. An empty slot is
  // skipped, not closed up, so the second layer stays in slot 1 when the first is missing.
  for (size_t k = 0; k < 2; ++k) {
    const std::optional<render::GpuRasterOutput>& source = f.isolated[k];
    if (!source) continue;
    s.subtractive_overlays[k] = render::SubtractiveOverlay{
        .image = effects.overlay_layers[k].frame,
        .brightness = std::min<uint32_t>(effects.overlay_layers[k].brightness, 30),
        .device = source->device,
        .buffer = source->pixels,
        .width = source->width,
        .height = source->height};
    // Set only when at least one overlay has a raster.
    s.overlay_palette = f.overlay_palette;
  }

  // One record carries both dims. With the global dim alone the spotlight's rectangle is still
  // copied, but dim_outside is false.
  if (effects.spotlight.active || effects.global_dim.active) {
    const Spotlight& spot = effects.spotlight;
    render::ScreenDim dim{.left = spot.x0,
                          .top = spot.y0,
                          .right = spot.x1,
                          .bottom = spot.y1,
                          .outside_level = spot.level,
                          .global_level = effects.global_dim.level,
                          .dim_outside = spot.active,
                          .dim_all = effects.global_dim.active,
                          .has_mask = spot.masked};
    dim.mask = spot.mask;
    s.screen_dim = dim;
  }

  // The order is fixed: the counter is slot 0 and the panel slot 1, and each may be empty.
  s.host_overlays = {f.inputs.fps_counter, f.inputs.confirmation};

  // Negative band edges are raised to 0 before the cast, which would otherwise turn -5 into
  // 4294967291.
  if (effects.menu_text.frame != nullptr) {
    s.setup_overlay = render::SetupOverlay{
        .image = effects.menu_text.frame,
        .panel_left = static_cast<uint32_t>(std::max(effects.menu_text.band_x0, 0)),
        .panel_right = static_cast<uint32_t>(std::max(effects.menu_text.band_x1, 0)),
        .brightness = effects.menu_text.fade};
  }

  // The exclusion frame itself is not passed on; the chain only learns that the fade depends on
  // coverage. That is enough where dim_placement_matches holds, since the exclusion then lies
  // where the scene layer does.
  s.background_fade = effects.dim.level;
  s.fade_needs_coverage = effects.dim.level != 0 && effects.dim.exclusion != nullptr;

  const FixedColour& fixed = effects.fixed_colour;
  // An active colour whose layer mask is 0 touches no layer, so no colour math is requested.
  if (fixed.active && fixed.layer_mask != 0) {
    // The top three bits are repeated at the bottom so that the full range is reached: 31 becomes
    // 255 and 16 becomes 132, where a plain shift would stop at 248.
    const auto expand = [](uint8_t c) { return static_cast<uint8_t>((c << 3) | ((c >> 2) & 7)); };
    s.colour_math = render::ColourMath{.red = expand(fixed.red),
                                       .green = expand(fixed.green),
                                       .blue = expand(fixed.blue),
                                       .subtract = fixed.subtract,
                                       .half = fixed.half,
                                       .all_pixels = (fixed.layer_mask & 0x10) != 0};
  }

  // The wipe has to stay the last step, because this return and the one after the horizontal band
  // leave the function; anything added below would be missed on those frames. A frame gets either
  // border_mask or window, never both.
  const WipeRequest& wipe = effects.window_wipe;
  if (!wipe.state.active) return;
  if (wipe.horizontal) {
    const HorizontalWipeBand band =
        gpu_horizontal_wipe(frame, wipe.band_top, wipe.band_bottom, effects.stretch_horizontal,
                            effects.stretch_vertical);
    s.border_mask = render::BorderMask{.row_begin = static_cast<int32_t>(band.picture_first),
                                       .row_end = static_cast<int32_t>(band.picture_end),
                                       .inner_row_begin = static_cast<int32_t>(band.band_first),
                                       .inner_row_end = static_cast<int32_t>(band.band_end),
                                       .column_limit = static_cast<int32_t>(band.left_border),
                                       .column_origin = band.offset,
                                       .column_mode = band.stretch_horizontal};
    return;
  }
  render::WindowMask mask;
  for (size_t line = 0; line < mask.edges.size(); ++line) {
    // Each line packs its left edge in the low byte and its right edge in the next: 10 and 200
    // give 51210. The masks keep a larger value from spilling into its neighbour.
    mask.edges[line] = (static_cast<uint32_t>(wipe.state.left[line]) & 0xFF) |
                       ((static_cast<uint32_t>(wipe.state.right[line]) & 0xFF) << 8);
  }
  const uint32_t logical_width = frame.logical_width();
  // Centres the 256-wide window: a logical width of 320 gives 32. The comparison also keeps the
  // unsigned subtraction from wrapping on a narrower frame.
  mask.origin_x = logical_width > 256 ? static_cast<int32_t>((logical_width - 256) / 2) : 0;
  mask.origin_y = 16;
  // Only the two low bits of the kind are handed on.
  mask.logic = wipe.state.kind & 3U;
  mask.stretch_x = effects.stretch_horizontal;
  mask.stretch_y = effects.stretch_vertical;
  s.window = mask;
}

}  // namespace

// The first stage that applies is named, so a frame with several reports just one. An empty view
// means that none of these stages stands in the way; the names are literals, so the view stays
// valid after the return.
std::string_view native_unsupported_stage(const PresentationEffects& effects,
                                          bool owner_shadow_found) {
  if (render::environment_needs_traced_water(effects.environment)) return "environment water";
  if (effects.reflection.scene != nullptr) return "reflections";
  if (effects.shadow_owner && !owner_shadow_found) return "GPU shadow owner";
  return {};
}

render::GpuEffectSettings native_effect_settings(const PresentationSettings& settings,
                                                 const PresentationEffects& effects,
                                                 const NativeSettingsFrame& frame) {
  render::GpuEffectSettings s;
  fill_option_effects(s, settings, effects, frame);
  fill_native_environment(s, effects, frame);
  fill_screen_effects(s, effects, frame);
  return s;
}

// Red goes in the lowest byte and alpha in the highest: 1, 2, 3, 255 becomes 0xFF030201. Each
// component is widened before its shift, so alpha cannot run into a sign bit. An empty palette
// gives an empty vector.
std::vector<uint32_t> overlay_palette_words(std::span<const render::Rgba8> palette) {
  std::vector<uint32_t> words;
  words.reserve(palette.size());
  for (const render::Rgba8& c : palette) {
    words.push_back(uint32_t{c.r} | uint32_t{c.g} << 8 | uint32_t{c.b} << 16 | uint32_t{c.a} << 24);
  }
  return words;
}

}  // namespace zorvane::app
