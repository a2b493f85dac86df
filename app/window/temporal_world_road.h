// The temporal world road of the native presentation: the world (the composed scene without HUD
// and overlays) composed on a compositor of its own and resolved by TAA, or upscaled by FSR1, so
// that the effects chain takes the resolved world with the HUD put back over it in place of the
// frame's composition. Its failures keep the frame: the caller then shows the plain composition,
// or replays a jittered scene unjittered.
// Not for use outside app/window.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "app/window/change_report.h"
#include "app/window/presentation_effects.h"
#include "render/gpu/effects/gpu_fsr1.h"
#include "render/gpu/effects/gpu_temporal_aa.h"
#include "render/gpu/effects/gpu_temporal_inputs.h"
#include "render/gpu/effects/gpu_temporal_surfaces.h"
#include "render/gpu/scene/gpu_composite.h"
#include "render/gpu/scene/gpu_composite_background.h"
#include "render/presentation/temporal_camera.h"
#include "render/scene/draw_records.h"

namespace zorvane::app {

// The window's objects of the road and what it carries from frame to frame.
struct TemporalWorldRoad {
  render::GpuComposite world_composite;
  render::GpuFsr1 fsr1;
  render::GpuTemporalAa taa;
  render::GpuTemporalSurfaces taa_surfaces;  // lighting and depth aligned to the jitter
  render::GpuTemporalInputs hud_restore;
  // The camera and jitter of the last committed TAA frame.
  render::TemporalCamera previous_camera{};
  bool previous_camera_valid = false;
  std::array<float, 2> previous_jitter{};
  uint64_t committed_history_key = 0;
  bool history_committed = false;
  // "fsr1: " with the upscaler's status, printed once while the same failure lasts.
  ChangeReport fsr1_failure;

  // Drops the TAA history and the camera it was made with.
  void discard_history();
  void release();
};

// The frame's world as present_native has composed it: what its world sub-roads (the temporal
// road, the motion-blur underlay) compose again without HUD and overlays.
struct NativeWorldInputs {
  const render::Framebuffer& frame;
  std::span<const render::Rgba8> palette;
  const PresentationEffects& effects;
  uint32_t scale = 1;
  const render::LayerCompositeSettings& layer;
  const render::GpuRasterOutput& raster;
  const render::GpuRasterOutput* late = nullptr;
  const render::GpuCompositeBackground* background = nullptr;
  render::GpuComposite& composite;  // the frame's composition (HUD included)
};

// One frame as the native road hands it to the temporal road.
struct TemporalWorldFrame {
  const NativeWorldInputs& native;
  // The frame's composition, which the result replaces.
  render::GpuCompositeOutput composition{};
  void* device = nullptr;
  std::span<const render::GpuDrawRecord> draws;  // the submitted scene's draws
  std::array<uint32_t, 2> upscale_region{};
  std::array<uint32_t, 2> temporal_size{};
  std::array<float, 2> physical_jitter{};  // CPU-layer pixels
  uint64_t history_key = 0;
  bool fsr1 = false;  // FSR1 upscales; otherwise TAA resolves
  uint8_t anti_aliasing_quality = 0;
  bool align_surfaces = false;  // the frame's lighting needs its surfaces at the jitter-free grid
  bool keep_world = false;      // the camera response turns the resolved world
  bool traced = false;
};

struct TemporalResult {
  render::GpuCompositeOutput output{};  // the composition with the resolved world's texture
  bool taa = false;
  bool surfaces_aligned = false;
  render::GpuCompositeOutput world{};  // the world composition the result was made from
  // The resolved world before the HUD went back over it, at the frame's size, when kept.
  SDL_GPUTexture* kept_world = nullptr;
};

// Composes the world and resolves it; nothing when the road ends without a temporal result.
std::optional<TemporalResult> resolve_temporal_world(TemporalWorldRoad& road,
                                                     const TemporalWorldFrame& frame);

// The world layer: the native world frame with the frame's covered non-HUD pixels merged in,
// and a mask that marks those pixels with 1.
struct WorldLayer {
  render::Framebuffer frame;
  std::vector<uint8_t> mask;
};
WorldLayer temporal_world_layer(const render::Framebuffer& world, const render::Framebuffer& frame);

}  // namespace zorvane::app
