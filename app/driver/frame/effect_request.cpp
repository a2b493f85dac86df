/*
 * Builds the window's effect request for one frame from the driver's inputs. Each fill starts with
 * a reset, so an effect whose input is null, zero or false keeps its default and nothing carries
 * over from the previous frame. Canvases and surfaces are passed on as pointers, while the palette
 * and the wipe state are copied.
 */
#include "app/driver/frame/effect_request.h"

#include <algorithm>

#include "app/driver/frame/host_ink_layer.h"

namespace zorvane::app {

void reset_effect_request(PresentationEffects& effects) {
  effects = PresentationEffects{};
  effects.depth_enhancements.focus_distance = 500.0f;
  // No camera yet: an identity orientation at an offset of -1 on every axis.
  effects.temporal_camera = {.x = -1.0, .y = -1.0, .z = -1.0};
  effects.temporal_camera.matrix = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  effects.menu_text = {
      .frame = nullptr, .band_x0 = kMenuBandFirst, .band_x1 = kMenuBandLast, .fade = 15};
  for (OverlayLayerEntry& layer : effects.overlay_layers) layer.brightness = 30;
  effects.master_brightness = 15;
}

void fill_effect_request(const EffectRequestInputs& in,
                         const render::EnvironmentEffects& environment,
                         PresentationEffects& effects) {
  reset_effect_request(effects);
  // Limits brightness to 15 once, so the environment gain, the menu fade and the master brightness
  // agree and the gain stays within 1.
  const uint8_t brightness = std::min<uint8_t>(in.brightness, 15);

  effects.environment = environment;
  // Must follow the assignment of the whole environment, which would overwrite gain and palette;
  // brightness 6 gives a gain of 0.4.
  effects.environment.gain = static_cast<float>(brightness) / 15.0f;
  std::copy(in.palette.begin(), in.palette.end(), effects.environment.palette.begin());

  if (in.menu_canvas != nullptr) {
    effects.menu_text.frame = in.menu_canvas;
    effects.menu_text.band_x0 = in.menu_band_first;
    effects.menu_text.band_x1 = in.menu_band_last;
    // The options overlay stays at full brightness while the picture behind it fades.
    effects.menu_text.fade = in.options_overlay ? uint8_t{15} : brightness;
  }
  effects.master_brightness = brightness;
  if (in.fps_canvas != nullptr) {
    // A 256-column canvas puts the counter at x = 188.
    effects.fps_counter = {
        .frame = in.fps_canvas, .x = static_cast<int32_t>(in.canvas_width) - 64 - 4, .y = 4};
  }
  effects.confirmation = in.dialog_canvas;
  if (in.dim != 0) {
    effects.dim = {.level = in.dim, .exclusion = in.scene_layer, .x = 0, .y = in.viewport_y};
  }
  effects.fixed_colour = in.fixed_colour;
  if (in.wipe != nullptr) {
    effects.window_wipe = {.state = *in.wipe,
                           .horizontal = in.wipe->band_valid,
                           .band_top = in.wipe->band_top,
                           .band_bottom = in.wipe->band_bottom};
  }
  effects.stretch_horizontal = in.stretch_horizontal;
  effects.stretch_vertical = in.stretch_vertical;
  if (in.controls_preview) {
    // The preview bounds are relative to the game area, so game_left shifts both x edges on a wide
    // canvas; the y edges stay fixed.
    effects.circle_clip = {.active = true,
                           .x0 = static_cast<int16_t>(in.game_left + kPreviewLeft),
                           .y0 = kPreviewTop,
                           .x1 = static_cast<int16_t>(in.game_left + kPreviewRight),
                           .y1 = kPreviewBottom};
  }
  if (in.surfaces != nullptr) {
    effects.surfaces = {.buffer = in.surfaces,
                        .dx = 0,
                        .dy = static_cast<int32_t>(in.render_scale) * in.viewport_y};
  }
  effects.world_frame = in.world_frame;
  effects.chromatic_aberration = in.chromatic_aberration;
  effects.hdr = in.hdr;
  effects.touch_overlay_request = in.touch_overlay ? 1 : 0;
}

FixedColour fixed_colour_of(const simulation::ColourWindow& window) {
  return {.active = window.valid,
          .subtract = window.subtract,
          .half = window.half,
          .layer_mask = window.layers,
          .red = window.red,
          .green = window.green,
          .blue = window.blue};
}

std::array<bool, 2> frame_stretch(const StretchInputs& in) {
  const bool horizontal = in.canvas_width > 256 && in.full_height;
  // The results screen stretches only while its wipe is active; the other two conditions suffice
  // alone.
  const bool vertical =
      in.tall_viewport || in.end_sequence_scene || (in.stage_results && in.wipe_active);
  return {horizontal, vertical};
}

}  // namespace zorvane::app
