// The stages of a software frame's presentation that are more than one call into the frame
// passes, each a function over explicit inputs so that it can run alone on a small frame. Every
// stage works in place on the expanded RGBA frame (width x height x 4 bytes of `frame`); one whose
// plane has another size leaves it alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/window/presentation_effects.h"
#include "app/window/presentation_settings.h"
#include "render/filters/two_d_filter.h"
#include "render/glow/frame_persistence.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "render/workers/row_workers.h"
#include "simulation/game/game_host_records.h"

namespace zorvane::app {

// The circle effect is drawn: active, a radius and a layer selection.
bool circle_drawn(const simulation::CircleEffectState& circle);

// The environment pass runs before the console colour effects when one of them, water or a
// shadow mask is part of the frame, so they fall on the water and the shadows; otherwise it runs
// with the other effects.
// `circle`: the circle effect is drawn (circle_drawn).
bool environment_runs_early(bool circle, const PresentationEffects& effects);

// One late indexed layer: through the 2D filter when one is chosen and it draws, else opaque
// pixels straight into their blocks. `words` and `scratch` are reused buffers.
void compose_overlay_stage(const render::Framebuffer& frame, std::vector<uint8_t>& rgba,
                           const OverlayLayerEntry& layer, std::span<const render::Rgba8> palette,
                           uint8_t two_d_filter, std::vector<uint32_t>& words,
                           render::PixelFilterScratch& scratch, render::RowWorkers& workers);

// Dim, the circle, fixed colour, spotlight, global dim and the window wipe, in that order.
void apply_console_colour_stages(const render::Framebuffer& frame, std::vector<uint8_t>& rgba,
                                 const simulation::CircleEffectState& circle,
                                 const PresentationEffects& effects);

// The band wipe when it is the active wipe.
void apply_band_wipe_stage(const render::Framebuffer& frame, std::vector<uint8_t>& rgba,
                           const PresentationEffects& effects);

// The frame-rate digits and the confirmation panel, when given.
void draw_host_overlays(const render::Framebuffer& frame, std::vector<uint8_t>& rgba,
                        const PresentationEffects& effects);

// The trails persistence chosen: TRAILS or LONG EXPOSURE as the distortion effect, else as the
// style effect while the distortion effect is off, with that selection's intensity.
struct TrailsRequest {
  render::PersistenceMode mode = render::PersistenceMode::kOff;
  uint32_t strength = 0;
};
TrailsRequest trails_request(const PresentationSettings& settings);

// The reused buffers of the CPU effects group.
struct EffectScratch {
  std::vector<uint8_t> smoothing;
  std::vector<uint8_t> effect;
  // The frame styles' working memory (copy, planes, tables): apart from `effect`, which other
  // passes resize, so it keeps its size from frame to frame.
  std::vector<uint8_t> styles;
};

// Model smoothing; the material, style, distortion and special effects in that order; the depth,
// scene and global enhancements.
void apply_cpu_effects_group(const render::Framebuffer& frame, std::vector<uint8_t>& rgba,
                             const PresentationSettings& settings,
                             const PresentationEffects& effects, EffectScratch& scratch,
                             render::RowWorkers& workers);

// One byte per pixel: 1 on the HUD layer and under the frame-rate digits and their shadow (both
// are drawn over the world on the CPU, untagged). Empty for a frame without tags.
std::vector<uint8_t> build_hud_mask(const render::Framebuffer& frame,
                                    const FpsCounterOverlay& fps_counter);

// The volumetric fog of `fog.scene`, sparing the pixels `hud_mask` marks. False when the pass
// declined the frame (it is then untouched).
bool apply_fog_stage(const render::Framebuffer& frame, std::vector<uint8_t>& rgba,
                     const FogRequest& fog, std::span<const uint8_t> hud_mask,
                     render::RowWorkers& workers);

// The model layer's buffers: the base picture without model edges and the model pixels apart.
struct ModelLayerPlanes {
  std::vector<uint8_t> base;
  std::vector<uint8_t> models;  // RGBA, alpha 255 on model pixels, 0 elsewhere
  std::vector<uint8_t> mask;
};

// Splits `rgba` into `planes`: the model pixels (their samples written and still recording the
// frame's palette index) go to `models`, and in `base` each model pixel next to a non-model pixel
// takes the first non-model neighbour's colour (left, right, above, below, then the diagonals).
// False, planes untouched, without samples or with an empty dirty rectangle. With `workers`, the
// rows are split over them.
bool build_model_layer(const render::Framebuffer& frame, std::span<const uint8_t> rgba,
                       const SurfaceSamples& surfaces, ModelLayerPlanes& planes,
                       render::RowWorkers* workers = nullptr);

}  // namespace zorvane::app
