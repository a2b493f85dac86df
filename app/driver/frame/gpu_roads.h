// Which GPU roads a frame takes, decided once by frame preparation from the renderer settings,
// the window's capabilities, the run's raster-failure flag and the development switches, so that
// every later stage reads one record instead of asking again.
#pragma once

#include <cstdint>

#include "simulation/game/game_settings.h"

namespace zorvane::app {

// The switches of the GPU roads, read once at start-up. The ZORVANE_DISABLE_ ones count in every
// run; the ZORVANE_TEST_ ones only in test runs.
struct GpuRoadSwitches {
  bool disable_geometry = false;         // ZORVANE_DISABLE_GPU_GEOMETRY
  bool disable_background = false;       // ZORVANE_DISABLE_GPU_BACKGROUND
  bool disable_late_cartridge = false;   // ZORVANE_DISABLE_GPU_LATE_CARTRIDGE
  bool disable_late_dust = false;        // ZORVANE_DISABLE_GPU_LATE_DUST
  bool disable_effects = false;          // ZORVANE_DISABLE_GPU_EFFECTS: no resident raster
  bool capture_indexed = false;          // ZORVANE_CAPTURE_INDEXED_PATH is set
  bool unbatched_terrain = false;        // ZORVANE_TEST_UNBATCHED_TERRAIN
  bool unrecorded_hud = false;           // ZORVANE_TEST_UNRECORDED_VOXTEL_HUD
  bool keep_empty_host_ink = false;      // ZORVANE_TEST_KEEP_EMPTY_HOST_INK
  bool full_frame_model_raster = false;  // ZORVANE_TEST_FULL_FRAME_MODEL_RASTER
  // ZORVANE_TEST_GPU_RASTER: the driver's rasteriser takes the scene even off the native road.
  bool test_gpu_raster = false;
  // What keeps the world without HUD for the window's temporal roads at any setting.
  bool test_taa = false;             // ZORVANE_TEST_TAA
  bool motion_blur_live = false;     // ZORVANE_TEST_MOTION_BLUR_LIVE
  bool motion_blur_capture = false;  // ZORVANE_TEST_MOTION_BLUR_CAPTURE
  bool operator==(const GpuRoadSwitches&) const = default;
};

struct GpuRoadInputs {
  simulation::RendererMode renderer = simulation::RendererMode::kSoftware;
  uint8_t gpu_renderer = 0;  // 0 "GPU", 1 "GPU FAST", 2 "MODERN"
  uint8_t stereo_output = 0;
  bool native_gpu_enabled = false;
  bool raster_failed = false;  // the run's GPU rasteriser failed once: software from then on
  GpuRoadSwitches switches{};
};

struct GpuRoads {
  bool gpu_raster = false;          // the scene layer's raster work goes to a GPU rasteriser
  bool gpu_recording = false;       // the 3D scene is recorded into the frame's scene recording
  bool gpu_fast = false;            // GPU FAST or MODERN on the GPU renderer
  bool boxed_model_raster = false;  // models are rasterised within their screen box
  bool gpu_background = false;      // the console layers are recorded into a deferred background
  bool hud_recorder = false;        // the HUD layer records its raster work with the others
  bool drop_empty_host_ink = false;
  bool late_cartridge = false;  // the late console layers may be recorded
  bool late_dust = false;       // the game-over margin stars may stay on the GPU
  bool unbatched_terrain = false;
  bool capture_indexed = false;  // the indexed capture needs the scene's pixels on the CPU
  bool disable_effects = false;  // the window's resident rasteriser is not asked
  bool test_taa = false;         // the test switches that want the world without HUD
  bool motion_blur_live = false;
  bool motion_blur_capture = false;
  bool operator==(const GpuRoads&) const = default;
};

// The recording needs the GPU rasteriser's road and the native road; stereo output keeps it even
// with the geometry switched off, because both eyes are drawn from it. The console layers are
// recorded with it unless switched off or an indexed capture asks for the CPU's pixels.
GpuRoads gpu_roads(const GpuRoadInputs& in);

}  // namespace zorvane::app
