// Composition's raster decision for the scene layer. A recorded scene goes to the window's GPU
// road and is replayed on the CPU when the road does not take it. The raster commands of a frame
// that was not recorded stay on the window's GPU renderer when it can keep them; otherwise the
// run's own GPU rasteriser draws them and reads them back into the scene layer, and when that
// fails they are replayed on the CPU and the run stays on the software road from the next frame.
// "native-raster: " tells which on the first frame and whenever it changes, not on every frame.
#pragma once

#include <string>

#include "app/driver/frame/gpu_scene_road.h"
#include "app/window/change_report.h"
#include "render/software/framebuffer.h"
#include "render/software/raster_commands.h"
#include "render/software/surface_buffer.h"

namespace zorvane::app {

class FrameRecordings;

// The run's GPU rasteriser with read-back, made for a run on the GPU renderer; tests fake it.
class SceneRasteriser {
 public:
  virtual ~SceneRasteriser() = default;
  // Draws `commands` and reads the result back into `target` (and `surfaces` when given). False
  // when any step failed; `target` is then left to the caller's replay.
  virtual bool render(const render::RasterCommands& commands, render::Framebuffer& target,
                      render::SurfaceBuffer* surfaces) = 0;
  // Its status text: what its last draw ran on, or why it failed.
  virtual std::string status() const = 0;
};

struct SceneRasterFrame {
  bool gpu_raster = false;       // the scene layer recorded its raster work this frame
  bool capture_indexed = false;  // the indexed capture needs the scene's pixels on the CPU
  bool disable_effects = false;  // ZORVANE_DISABLE_GPU_EFFECTS: the window keeps nothing resident
  SceneSubmission sizes;
};

class SceneRasterDecision {
 public:
  // Decides where the frame's scene is drawn, draws it there and returns whether it stays on the
  // GPU. `surfaces` is the frame's surface buffer when it collects samples; `road` and
  // `rasteriser` may be null (no GPU road, no rasteriser of the run).
  bool decide(FrameRecordings& recordings, render::Framebuffer& scene_layer,
              render::SurfaceBuffer* surfaces, GpuSceneRoad* road, SceneRasteriser* rasteriser,
              const SceneRasterFrame& frame);

 private:
  ChangeReport line_;
};

}  // namespace zorvane::app
