#include "app/driver/frame/scene_raster.h"

#include "app/driver/frame/frame_recordings.h"
#include "render/software/raster_replay.h"

namespace zorvane::app {
namespace {

// The window keeps the commands on its GPU renderer: the native road is on and nothing asks for
// the scene's pixels on the CPU.
bool scene_raster_resident(GpuSceneRoad* road, const render::RasterCommands& commands,
                           bool surfaces, const SceneRasterFrame& frame) {
  if (road == nullptr || !road->native_gpu_enabled()) return false;
  if (frame.capture_indexed || frame.disable_effects) return false;
  return road->render_resident(commands, surfaces);
}

}  // namespace

bool SceneRasterDecision::decide(FrameRecordings& recordings, render::Framebuffer& scene_layer,
                                 render::SurfaceBuffer* surfaces, GpuSceneRoad* road,
                                 SceneRasteriser* rasteriser, const SceneRasterFrame& frame) {
  bool resident = false;
  if (recordings.recorded()) {
    resident =
        recordings.resolve_scene(scene_layer, surfaces, road, frame.sizes, frame.capture_indexed);
  } else if (frame.gpu_raster) {
    const render::RasterCommands& commands = recordings.scene_raster();
    scene_layer.recorder = nullptr;
    resident = scene_raster_resident(road, commands, surfaces != nullptr, frame);
    if (!resident &&
        (rasteriser == nullptr || !rasteriser->render(commands, scene_layer, surfaces))) {
      // Without a rasteriser the commands are only replayed; a rasteriser that failed keeps the
      // run on the software road.
      if (rasteriser != nullptr) recordings.set_raster_failed();
      render::replay_raster_commands(commands, scene_layer, surfaces, true);
    }
  } else if (!recordings.raster_failed()) {
    // The software road: the scene layer already holds the frame's pixels.
    return false;
  }
  line_.report(std::string("native-raster: ") + (resident ? std::string("GPU resident")
                                                 : rasteriser != nullptr ? rasteriser->status()
                                                                         : std::string()));
  return resident;
}

}  // namespace zorvane::app
