/*
 * Turns the renderer settings and switches into one GpuRoads value by plain boolean rules, with no
 * state kept between calls.
 */
#include "app/driver/frame/gpu_roads.h"

namespace zorvane::app {

GpuRoads gpu_roads(const GpuRoadInputs& in) {
  const GpuRoadSwitches& s = in.switches;
  const bool gpu = in.renderer == simulation::RendererMode::kGpu;
  // A value above 2 is not fast, though it still passes the nonzero test of drop_empty_host_ink
  // below.
  const bool fast = gpu && (in.gpu_renderer == 1 || in.gpu_renderer == 2);
  GpuRoads roads;
  roads.gpu_raster = gpu && !in.raster_failed && (in.native_gpu_enabled || s.test_gpu_raster);
  // With the geometry disabled, a stereo_output of 0 makes this false and any other value keeps
  // it. The raster test switch alone is not enough, since native_gpu_enabled is required here as
  // well.
  roads.gpu_recording =
      roads.gpu_raster && in.native_gpu_enabled && (!s.disable_geometry || in.stereo_output != 0);
  roads.gpu_fast = fast;
  roads.boxed_model_raster = fast && !s.full_frame_model_raster;
  roads.gpu_background = roads.gpu_recording && !s.disable_background && !s.capture_indexed;
  roads.hud_recorder = fast && !s.unrecorded_hud;
  roads.drop_empty_host_ink = gpu && in.gpu_renderer != 0 && !s.keep_empty_host_ink;
  roads.late_cartridge = !s.disable_late_cartridge;
  roads.late_dust = !s.disable_late_dust;
  roads.unbatched_terrain = s.unbatched_terrain;
  roads.capture_indexed = s.capture_indexed;
  roads.disable_effects = s.disable_effects;
  roads.test_taa = s.test_taa;
  roads.motion_blur_live = s.motion_blur_live;
  roads.motion_blur_capture = s.motion_blur_capture;
  return roads;
}

}  // namespace zorvane::app
