// The first steps of a native frame: which compositor and effects chain serve it (the mono ones,
// or an eye's on the stereo eye path) with their queue policy, and the scene raster it composes,
// with this frame's palette resolved into the scene's retained MSAA samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "app/window/native_road.h"
#include "app/window/presentation_settings.h"
#include "render/gpu/scene/gpu_scene.h"
#include "render/scene/gpu_raster_output.h"
#include "render/software/rgba8.h"

namespace zorvane::app {

// 0 for the mono path, the stereo eye (1 or 2) for an eye raster on the eye path.
size_t native_path(const render::GpuRasterOutput* eye_raster, uint32_t stereo_eye);

// Bounded (ordered) submission on the eye path unless the test switches say otherwise, unbounded
// on the mono path; the eye path's policy line when it changes.
void set_native_queue_policy(NativeRoad& road, size_t path);

// The raster a frame composes, and the MSAA settings its layer renders take when the scene's
// samples were resolved with this frame's palette.
struct NativeSceneRaster {
  render::GpuRasterOutput raster{};
  render::GpuScene::MsaaSettings msaa_settings{};
  bool msaa = false;

  const render::GpuScene::MsaaSettings* layer_msaa() const {
    return msaa ? &msaa_settings : nullptr;
  }
};

// What the scene raster depends on besides the road.
struct NativeRasterRequest {
  std::span<const render::Rgba8> palette;
  const render::GpuRasterOutput* eye_raster = nullptr;
  // The window's GPU rasteriser's resident output, for a frame whose scene was not recorded.
  render::GpuRasterOutput rasteriser{};
  bool force_cpu_composition = false;
  bool native_gpu = false;  // Window::native_gpu_enabled
  bool fsr1 = false;        // the FSR1 road is active
};

// The eye raster, else the submitted scene's resident output, else the rasteriser's;
// with MSAA chosen for a submitted mono scene, its samples resolved with the frame's palette (a
// failed resolve keeps the previous raster and says so once).
NativeSceneRaster native_scene_raster(NativeRoad& road, const PresentationSettings& options,
                                      const NativeRasterRequest& request);

}  // namespace zorvane::app
