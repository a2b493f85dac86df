// The presentation of one finished palette-indexed frame of the software road: expansion, the 2D
// filter, reflections, lighting, overlay layers, the console's colour effects and wipes, tone,
// shadows, the host overlays, the CPU effects with bloom, anti-aliasing, persistence and
// exposure, fog, the camera response and the menu text, in that order, into the RGBA planes the
// window uploads. Owns the passes' reusable buffers and their frame-to-frame states. Main thread
// only; the row-parallel passes run on the caller's row workers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "app/window/presentation_effects.h"
#include "app/window/presentation_settings.h"
#include "app/window/presentation_stages.h"
#include "app/window/shadow_mask_stage.h"
#include "render/filters/two_d_filter.h"
#include "render/glow/adaptive_exposure.h"
#include "render/glow/bloom.h"
#include "render/glow/frame_persistence.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "render/workers/row_workers.h"
#include "simulation/game/game_host_records.h"

namespace zorvane::app {

// The planes a presentation writes, owned by the window: the frame, the bloom layer (the frame
// before bloom, then bloom's light) and the model layer.
struct PresentationPlanes {
  std::vector<uint8_t>& rgba;
  std::array<std::vector<uint8_t>, 2>& bloom;
  ModelLayerPlanes& model_layer;
};

// What the upload must draw besides the frame.
struct PresentationOutcome {
  bool bloom_layer_active = false;
  bool model_layer_presented = false;
};

// Everything a presentation reads besides the frame and its request.
struct PresentationContext {
  const PresentationSettings& settings;
  render::RowWorkers& workers;
  // The GPU shadow back-ends, in the order they are asked for a shadow owner's mask.
  std::span<const GpuShadowSource> shadow_sources{};
  // The renderer is the software one: the world frame of the camera response is drawn apart.
  bool software_renderer = true;
};

// The frame-to-frame states of the trails, the phosphor afterglow and the adaptive exposure, one
// of each of the last two per stereo eye (mono, left, right).
struct TemporalEffectStates {
  render::FramePersistence trails;
  std::array<render::FramePersistence, 3> phosphor;
  std::array<render::AdaptiveExposure, 3> exposure;
};

class SoftwarePresentation {
 public:
  // Presents `frame` into `planes`. With `nested` it stops before the camera response's merge
  // and leaves the picture in `planes.rgba`. Throws what the passes throw (an empty palette:
  // std::invalid_argument); the temporal states are intact after a throw in the world frame.
  PresentationOutcome run(const render::Framebuffer& frame, std::span<const render::Rgba8> palette,
                          const simulation::CircleEffectState& circle,
                          const PresentationEffects& effects, const PresentationContext& context,
                          PresentationPlanes planes, bool nested);

  // Drops the trails, afterglow and exposure histories of both sets.
  void reset_temporal_states();
  // Drops those of the world frame's set only.
  void reset_world_temporal_states() { world_temporal_ = {}; }
  // The one-time warnings may be given again (a new renderer).
  void reset_reports() { shadow_fallback_warned_ = false; }

 private:
  // Presents the world frame alone with the world's temporal states; true with the picture kept
  // in world_image_.
  bool present_world_frame(std::span<const render::Rgba8> palette,
                           const simulation::CircleEffectState& circle,
                           const PresentationEffects& effects, const PresentationContext& context,
                           PresentationPlanes planes);
  // The CPU effects of the frame after the host overlays, through phosphor persistence.
  void run_effects_and_temporal(const render::Framebuffer& frame,
                                const PresentationEffects& effects,
                                const PresentationContext& context, PresentationPlanes planes,
                                bool bloom_active);
  // Turns the world image by the camera pose and lays the HUD of `planes.rgba` over it; false
  // when the pose cannot be applied.
  bool merge_camera_response(const render::Framebuffer& frame, const PresentationEffects& effects,
                             const PresentationContext& context, std::vector<uint8_t>& rgba);

  TemporalEffectStates temporal_;
  TemporalEffectStates world_temporal_;
  std::vector<uint8_t> world_image_;
  std::vector<uint8_t> merged_;
  std::array<render::Framebuffer, 2> isolated_frames_;
  render::PixelFilterScratch filter_scratch_;
  std::vector<uint32_t> overlay_words_;
  std::vector<uint8_t> aberration_scratch_;
  EffectScratch effect_scratch_;
  render::BloomPass bloom_;
  std::vector<uint8_t> aa_reference_;
  std::vector<uint16_t> aa_luma_;
  std::vector<uint8_t> gpu_shadow_mask_;
  bool shadow_fallback_warned_ = false;
};

}  // namespace zorvane::app
