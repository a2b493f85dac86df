// The user's presentation options as the driver last pushed them into the window: plain values
// the presentation reads each frame. Options whose change must reach SDL at once (the texture
// scale mode, vsync, integer scaling) are set through the window's own calls instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/shell/touch_layout.h"

namespace zorvane::app {

struct PresentationSettings {
  bool fit_to_window = false;         // display mode FIT TO SCREEN: the presentation stretches
  uint8_t anti_aliasing_type = 0;     // AA TYPE: 0 FXAA, 1 SHARP EDGE, 2 SOFT EDGE, 3 SSAA, 4 TAA,
                                      // 5 SMAA, 6 MSAA
  uint8_t anti_aliasing_quality = 0;  // AA QUALITY 0-3
  uint32_t window_scale = 0;          // integer window scale; 0 chooses it from the canvas width
  uint8_t model_layer = 0;            // the high-resolution model layer option
  uint8_t enhanced_lighting = 0;      // ENHANCED LIGHTING 0-3
  uint8_t two_d_filter = 0;

  // The touch overlay as the layout editor shows it: editing, its selected group and the notice
  // in place of its hint (empty: the hint).
  bool show_touch_overlay = false;
  std::optional<TouchGroup> highlighted_touch_group;
  std::string touch_notice;

  double stereo_separation = 16.0;
  double stereo_convergence = 1024.0;
  uint32_t stereo_reticle_depth = 0;  // STEREO_CROSSHAIR_DEPTH; 0 keeps the mono shift
  uint8_t fsr1_mode = 0;              // the FSR1 upscaler's mode for the frame; 0 off
  bool sr_output = false;             // the autostereo display shows the frame

  // The game's pause flag, copied from the simulation every frame.
  bool game_paused = false;
  // MOTION_BLUR: 0 off, 1-3.
  uint8_t motion_blur_strength = 0;

  uint8_t bloom_3d = 0;
  uint8_t bloom_2d = 0;
  uint8_t model_smoothing = 0;
  uint32_t world_distortion_effect = 0;
  uint32_t special_effect = 0;
  uint32_t world_special_effect = 0;
  uint32_t global_enhancements = 0;
  uint8_t persistence_level = 0;
  uint8_t exposure_level = 0;
  uint32_t style_effect = 0;
  uint32_t style_intensity = 100;
  uint32_t distortion_effect = 0;
  uint32_t material_effect = 0;
  uint32_t distortion_intensity = 100;
  uint32_t world_style_effect = 0;
  uint32_t world_style_intensity = 100;
  // The enhancement levels as last pushed; the passes read them from the frame's request.
  uint8_t scene_enhancements = 0;
  uint8_t depth_enhancements = 0;
  uint8_t particle_enhancements = 0;
  // Options that reach the picture through the frame's request, kept here only so that their
  // change counts as a change of the render options: the HDR look, chromatic aberration, the
  // ray-tracing quality, reflective surfaces and software shadows.
  std::array<uint32_t, 5> compared_options{};

  // The render-options epoch: advanced by the driver when the frame-effect options change.
  uint64_t frame_sequence = 0;
  // Seconds, set by the driver each frame.
  double frame_time = 0.0;
};

}  // namespace zorvane::app
