/*
 * Brings the window's settings in step with the game once a frame and drops the temporal history
 * when a change would make old frames blend wrongly. The scene step compares each value with the
 * one kept from the frame before, stores the new one, and last of all settles whether motion
 * vectors and history are prepared. The pure functions for hash, stereo values and the wanted test
 * hold the rules; the class holds the memory between frames.
 */
#include "app/driver/loop/window_frame_sync.h"

#include <algorithm>
#include <string>

#include "app/window/window.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

constexpr uint64_t kFnvPrime = 0x100000001B3ull;

}  // namespace

uint64_t fold_settings_hash(std::span<const uint64_t> values) {
  uint64_t hash = kFnvOffsetBasis;
  // The xor comes before the multiply, so the order of the values counts: the same numbers in
  // another order give another hash. An empty list gives the offset basis.
  for (const uint64_t value : values) {
    hash ^= value;
    hash *= kFnvPrime;
  }
  return hash;
}

std::vector<uint64_t> settings_hash_values(const simulation::GameSimulation& g) {
  // Settings without effect are folded as 0: ray tracing quality counts only with ray tracing on,
  // reflective surfaces only with ray tracing or the software renderer. Changing them at other
  // times leaves the hash, and so the history, alone.
  const bool software = g.renderer_mode == simulation::RendererMode::kSoftware;
  std::vector<uint64_t> v(g.environment.begin(), g.environment.end());
  v.insert(v.end(), {g.extra_effects[0],
                     g.extra_effects[1],
                     g.extra_effects[2],
                     g.model_effect,
                     g.world_effect,
                     g.material_effect,
                     g.manipulation_effect,
                     g.model_effect_intensity,
                     g.world_effect_intensity,
                     g.manipulation_intensity,
                     g.bloom,
                     g.bloom_2d,
                     static_cast<uint64_t>(g.two_d_filter),
                     g.anti_aliasing != simulation::AntiAliasingMode::kOff ? 1u : 0u,
                     g.aa_type,
                     g.hdr_effect,
                     g.rtx_lighting,
                     g.ray_tracing ? g.rt_quality : uint8_t{0},
                     g.ray_tracing || software ? g.reflective_surfaces : uint8_t{0},
                     g.dlss_mode,
                     g.dlss45_mode,
                     g.global_enhancements,
                     g.scene_enhancements,
                     g.depth_enhancements,
                     g.particle_enhancements,
                     g.camera_response,
                     g.phosphor_persistence,
                     g.adaptive_exposure,
                     g.shadow_softness,
                     g.water_caustics,
                     g.volumetric_fog,
                     g.software_shadows ? 1u : 0u,
                     g.motion_blur,
                     g.chromatic_aberration,
                     static_cast<uint64_t>(g.model_scale_multiplier())});
  return v;
}

uint64_t frame_settings_hash(const simulation::GameSimulation& game) {
  if (!game.runtime_options_running) return kFnvOffsetBasis;
  return fold_settings_hash(settings_hash_values(game));
}

StereoValues frame_stereo_values(uint16_t separation, uint16_t convergence) {
  // Separation 0 becomes 1 and 600 becomes 512; convergence 10 becomes 16, while 17 and above pass
  // unchanged.
  return {separation == 0 ? 1u : std::min<uint32_t>(separation, 512),
          convergence < 17 ? 16u : convergence};
}

double TemporalClock::seconds(uint64_t now_ns) {
  // Each call moves the counter, so it must be called once per frame: at 60 the first reading is
  // 1/60 and the sixtieth is 1.0, whatever now_ns says.
  if (test_fps_) return static_cast<double>(++frames_) / *test_fps_;
  return static_cast<double>(now_ns) / 1e9;
}

void WindowFrameSync::apply_integer_scaling(Window& window,
                                            const simulation::GameSimulation& game) {
  if (window.integer_scaling() != game.integer_scaling) {
    window.set_integer_scaling(game.integer_scaling);
  }
}

bool temporal_inputs_wanted(const TemporalInputsFrame& f) {
  if (f.switches.inputs || f.switches.motion_blur_capture) return true;
  // Motion blur asks only for the GPU renderer mode; FSR1 and TAA below also need the native GPU
  // road.
  if (f.gpu_renderer && (std::min<uint8_t>(f.motion_blur, 3) != 0 || f.switches.motion_blur_live)) {
    return true;
  }
  if (f.fsr1_mode != 0 && f.native_gpu_enabled) return true;
  return (f.switches.taa || f.taa_setting) && f.native_gpu_enabled && f.fsr1_mode == 0;
}

void WindowFrameSync::apply_temporal_inputs(Window& window, const simulation::GameSimulation& game,
                                            const SceneSyncFrame& frame) {
  const bool wanted = temporal_inputs_wanted(
      {.switches = temporal_switches_,
       .gpu_renderer = window.renderer_mode() == simulation::RendererMode::kGpu,
       .motion_blur = game.motion_blur,
       .fsr1_mode = frame.fsr1_mode,
       .native_gpu_enabled = frame.native_gpu_enabled,
       .taa_setting =
           game.aa_type == 4 && game.anti_aliasing != simulation::AntiAliasingMode::kOff});
  // Switching either way drops the history, since frames from before the switch do not continue
  // into the ones after it.
  if (wanted != temporal_inputs_) window.reset_temporal_history(false);
  temporal_inputs_ = wanted;
  if (!wanted) {
    // The index is passed on without being advanced, so it counts only frames that prepared the
    // inputs and carries on from there when they are wanted again.
    window.set_temporal_inputs(false, temporal_frame_index_, 0);
    return;
  }
  ++temporal_frame_index_;
  if (game.paused && diagnostics::kTraceGpu.on()) {
    diagnostics::write_line("temporal-paused-native: frame=" +
                            std::to_string(temporal_frame_index_));
  }
  const std::pair<uint64_t, uint32_t> scene{game.scene_serial, frame.temporal_key};
  // The first wanted frame has no scene to compare with. The stored scene survives frames without
  // inputs, so a scene change in between is still noticed on return.
  if (temporal_scene_ && *temporal_scene_ != scene) window.reset_temporal_history(false);
  temporal_scene_ = scene;
  // A history lasts while neither the window's histories are reset nor the scene changes.
  window.set_temporal_inputs(true, temporal_frame_index_,
                             window.history_epoch() ^ (temporal_epoch_ << 32));
}

void WindowFrameSync::apply_scene(Window& window, const simulation::GameSimulation& game,
                                  const SceneSyncFrame& frame) {
  const uint32_t temporal_key = frame.temporal_key;
  const uint8_t motion_blur = std::min<uint8_t>(game.motion_blur, 3);
  // The started check keeps the first frame from counting as a change against the initial level 0.
  if (started_ && motion_blur != motion_blur_) window.reset_temporal_history(false);
  motion_blur_ = motion_blur;
  window.settings().motion_blur_strength = motion_blur;

  const StereoValues stereo = frame_stereo_values(game.stereo_separation, game.stereo_convergence);
  PresentationSettings& settings = window.settings();
  // Compares the limited values with those already in the window, so a raw change from 0 to 1 or
  // from 600 to 700 resets nothing.
  if (settings.stereo_separation != stereo.separation ||
      settings.stereo_convergence != stereo.convergence) {
    window.reset_temporal_history(true);
  }
  settings.stereo_separation = stereo.separation;
  settings.stereo_convergence = stereo.convergence;

  const uint64_t hash = frame_settings_hash(game);
  // While the overlay is closed the stored hash is the offset basis. The first frame with it open
  // therefore differs and resets the history too, and closing it stores the basis again without a
  // reset.
  if (game.runtime_options_running && hash != settings_hash_) {
    window.reset_temporal_history(false);
  }
  settings_hash_ = hash;

  // The first frame always starts an epoch, giving 1; later a new temporal key or scene serial
  // does. It goes into the upper 32 bits of the value handed to the window: epoch 2 with a window
  // history epoch of 5 gives 0x200000005.
  if (!started_ || temporal_key != temporal_key_ || game.scene_serial != map_identity_) {
    ++temporal_epoch_;
  }
  temporal_key_ = temporal_key;
  map_identity_ = game.scene_serial;
  started_ = true;
  settings.frame_time = clock_.seconds(frame.now_ns);
  // Must come last: it reads the epoch raised above, and the window's history epoch after the
  // resets of this frame.
  apply_temporal_inputs(window, game, frame);
}

}  // namespace zorvane::app
