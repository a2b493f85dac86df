/*
 * Turns the simulation's settings into one flat record, reads the same kind of record back out of
 * the window, and writes the first over the second. Whether the two records are equal decides if
 * the window's histories are dropped. The window itself is the only memory between frames: what
 * one push stores is what the next one compares against. The material gate is applied while the
 * record is built, so a gate that opens or closes can show up as an ordinary option change.
 */
#include "app/driver/loop/frame_effect_options.h"

#include <string>

#include "app/window/window.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

// Valid filters are 0 to 5: 5 passes through, 6 becomes 0.
constexpr uint8_t kTwoDFilterCount = 6;
// TRAILS and LONG EXPOSURE: the style effects that live on the persistence history.
constexpr uint32_t kTrailsEffect = 46;
constexpr uint32_t kLongExposureEffect = 47;

}  // namespace

// The first condition covers what the user's settings ask for, the second what the moment and the
// device allow. With effect 3 set and the settings met, the result moves from 0 to 3 when a scene
// appears and back to 0 when it goes, and the push counts each move as a change.
uint32_t gated_material_effect(const simulation::GameSimulation& game, const MaterialGate& gate) {
  const bool wanted = game.renderer_mode == simulation::RendererMode::kGpu && game.ray_tracing &&
                      game.reflective_surfaces != 0 && game.material_effect != 0;
  return wanted && gate.scene_shown && gate.hardware_rays ? game.material_effect : 0;
}

FrameEffectOptions frame_effect_options(const simulation::GameSimulation& game,
                                        bool enhanced_graphics, const MaterialGate& gate) {
  const auto filter = static_cast<uint8_t>(game.two_d_filter);
  // Designated initialisers must follow the declaration order of FrameEffectOptions. A new field
  // needs a line here, in window_frame_effect_options and a store in push_frame_effect_options; if
  // the window's side lacks it, a value other than the default differs on each push and drops the
  // histories each time. Ray tracing quality is entered as 0 while ray tracing is off, so changing
  // it then is no difference.
  return {
      .anti_aliasing_quality = static_cast<uint8_t>(game.anti_aliasing),
      .anti_aliasing_type = game.aa_type,
      .texture_scale_mode = static_cast<uint8_t>(enhanced_graphics ? 1 : 0),
      .model_layer = static_cast<uint8_t>(game.separated_models ? 1 : 0),
      .enhanced_lighting = game.rtx_lighting,
      .two_d_filter = filter < kTwoDFilterCount ? filter : uint8_t{0},
      .renderer_mode = game.renderer_mode,
      .style_effect = game.model_effect,
      .style_intensity = game.model_effect_intensity,
      .distortion_effect = game.manipulation_effect,
      .distortion_intensity = game.manipulation_intensity,
      .material_effect = gated_material_effect(game, gate),
      .world_style_effect = game.world_effect,
      .world_style_intensity = game.world_effect_intensity,
      .world_distortion_effect = game.extra_effects[0],
      .special_effect = game.extra_effects[1],
      .world_special_effect = game.extra_effects[2],
      .global_enhancements = game.global_enhancements,
      .scene_enhancements = game.scene_enhancements,
      .depth_enhancements = game.depth_enhancements,
      .particle_enhancements = game.particle_enhancements,
      .persistence_level = game.phosphor_persistence,
      .exposure_level = game.adaptive_exposure,
      .bloom_3d = game.bloom,
      .bloom_2d = game.bloom_2d,
      .model_smoothing = 0,
      .compared = {game.hdr_effect, game.chromatic_aberration,
                   game.ray_tracing ? game.rt_quality : uint32_t{0}, game.reflective_surfaces,
                   game.software_shadows ? 1u : 0u},
  };
}

// The counterpart of frame_effect_options, field for field. The texture scale mode and the
// renderer mode come from the window's own accessors, the others from its settings record.
FrameEffectOptions window_frame_effect_options(const Window& window) {
  const PresentationSettings& s = window.settings();
  return {
      .anti_aliasing_quality = s.anti_aliasing_quality,
      .anti_aliasing_type = s.anti_aliasing_type,
      .texture_scale_mode = window.texture_scale_mode(),
      .model_layer = s.model_layer,
      .enhanced_lighting = s.enhanced_lighting,
      .two_d_filter = s.two_d_filter,
      .renderer_mode = window.renderer_mode(),
      .style_effect = s.style_effect,
      .style_intensity = s.style_intensity,
      .distortion_effect = s.distortion_effect,
      .distortion_intensity = s.distortion_intensity,
      .material_effect = s.material_effect,
      .world_style_effect = s.world_style_effect,
      .world_style_intensity = s.world_style_intensity,
      .world_distortion_effect = s.world_distortion_effect,
      .special_effect = s.special_effect,
      .world_special_effect = s.world_special_effect,
      .global_enhancements = s.global_enhancements,
      .scene_enhancements = s.scene_enhancements,
      .depth_enhancements = s.depth_enhancements,
      .particle_enhancements = s.particle_enhancements,
      .persistence_level = s.persistence_level,
      .exposure_level = s.exposure_level,
      .bloom_3d = s.bloom_3d,
      .bloom_2d = s.bloom_2d,
      .model_smoothing = s.model_smoothing,
      .compared = s.compared_options,
  };
}

bool push_frame_effect_options(Window& window, const FrameEffectOptions& options, bool vsync) {
  PresentationSettings& s = window.settings();
  // Must be read before the stores below, which would make the two records match and hide the
  // change.
  const bool changed = window_frame_effect_options(window) != options;
  if (changed) {
    window.drop_effect_histories();
    // This counter serves as the render-options epoch. It goes up by one however many options
    // differ, and stays put when none do.
    ++s.frame_sequence;
    // The style effect matters only to the trace line; the histories above are dropped for a
    // change under any style.
    if (diagnostics::kTraceGpu.on() &&
        (options.style_effect == kTrailsEffect || options.style_effect == kLongExposureEffect)) {
      diagnostics::write_line("frame persistence reset: render options epoch=" +
                              std::to_string(s.frame_sequence));
    }
  }
  // Checked on its own rather than inside the block above, but still after the comparison, which
  // reads the window's renderer mode as it was.
  if (options.renderer_mode != window.renderer_mode()) {
    window.recreate_renderer(options.renderer_mode);
  }
  // From here on the stores run whether or not anything changed; without a change they write back
  // the values already held.
  s.anti_aliasing_quality = options.anti_aliasing_quality;
  s.anti_aliasing_type = options.anti_aliasing_type;
  s.model_layer = options.model_layer;
  s.enhanced_lighting = options.enhanced_lighting;
  s.two_d_filter = options.two_d_filter;
  // Both reach SDL only when they change; SDL's refusal leaves the stored value as asked.
  window.set_texture_scale_mode(options.texture_scale_mode);
  // Passed on at each push, and since it is no part of the record, switching it alone keeps the
  // histories and returns false.
  window.set_vsync(vsync);
  s.style_effect = options.style_effect;
  s.style_intensity = options.style_intensity;
  s.distortion_effect = options.distortion_effect;
  s.distortion_intensity = options.distortion_intensity;
  s.material_effect = options.material_effect;
  s.world_style_effect = options.world_style_effect;
  s.world_style_intensity = options.world_style_intensity;
  s.world_distortion_effect = options.world_distortion_effect;
  s.special_effect = options.special_effect;
  s.world_special_effect = options.world_special_effect;
  s.global_enhancements = options.global_enhancements;
  s.scene_enhancements = options.scene_enhancements;
  s.depth_enhancements = options.depth_enhancements;
  s.particle_enhancements = options.particle_enhancements;
  s.persistence_level = options.persistence_level;
  s.exposure_level = options.exposure_level;
  s.bloom_3d = options.bloom_3d;
  s.bloom_2d = options.bloom_2d;
  s.model_smoothing = options.model_smoothing;
  // Stored so that the next push has something to compare with; without this a difference in these
  // five values would be found again on each push.
  s.compared_options = options.compared;
  // The result of the comparison made before the stores, so it tells whether this call altered the
  // options.
  return changed;
}

}  // namespace zorvane::app
