// The recordings of one frame on the GPU roads, kept by the run and rebuilt every frame: the scene
// recording with the scene layer's raster commands, the raster commands of the portrait, message
// and HUD layers, the controls screen's player models, and the holders of the deferred console
// background, the two isolated layers and the late console layers. Frame preparation starts
// them, the console layers, the model and terrain passes and the composition fill and finish
// them. The run's raster-failure flag lives here too: once set, frames take the software road.
//
// A recording call that fails (a record of a bad size) costs its frame only: `guarded` drops the
// frame's recordings with one warning and sets the flag, and the frame loop goes on.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/driver/frame/deferred_background.h"
#include "app/driver/frame/gpu_scene_road.h"
#include "render/scene/scene_recording.h"
#include "render/software/raster_commands.h"
#include "render/software/surface_buffer.h"
#include "simulation/console/tavi_ppu_state.h"
#include "simulation/game/game_flow.h"

namespace zorvane::app {

struct FrameResources;
struct FrameValues;

class FrameRecordings {
 public:
  // Frame preparation: last frame's holders go and every recorder of theirs is detached and
  // emptied (a recorder someone else attached stays); a recorded frame's scene recording takes
  // the scene layer's physical size and the layer's pixel writes become commands of the scene
  // recorder.
  void begin_frame(FrameResources& r, const FrameValues& values);

  // The console layers are recorded into a new deferred background bound to the canvas, and the
  // isolated layers into holders of their own; the portrait and message layers (and the HUD
  // layer in the fast GPU modes) record their raster work.
  void begin_console_background(FrameResources& r, const FrameValues& values,
                                simulation::GameFlowState flow);
  // The canvas records no more: its background holder is finished (a game screen's commands
  // tagged Background) and the canvas starts recording which pixels later layers cover.
  void finish_console_background(FrameResources& r);

  // The late console layers go into a holder of their own from now on (once per frame).
  void begin_late_layers(FrameResources& r, const simulation::TaviPpuState& ppu);
  // Composition's end of recording: the late and isolated holders are finished (an empty late
  // holder is dropped) and the background renderer records nothing more.
  void finish_layer_recordings(FrameResources& r);

  // The scene recording's appends, each cutting the scene layer's pending commands first.
  void append_model(render::GpuModelDraw draw);
  void append_grid(render::GpuGridDraw draw);
  void append_dust(render::GpuDustDraw draw);
  void append_particles(render::GpuParticleDraw draw);
  void append_text(render::GpuTextDraw draw);
  // The controls screen's player, drawn into the text layer, is appended after the HUD.
  void add_controls_player(render::GpuModelDraw draw) {
    controls_player_.push_back(std::move(draw));
  }
  // The end of scene assembly: the player models, then the last raster commands.
  void finish_scene();
  // A layer's commands as one draw of the holder whose recorder the canvas is.
  void append_indexed_layer(DeferredBackground& holder, render::RasterCommands commands,
                            const render::LayerCompositeSettings& placement, uint32_t layer_scale,
                            uint32_t target_scale);

  // Composition's raster decision for a recorded frame: the finished recording goes to the GPU
  // road (unless an indexed capture needs the scene's pixels on the CPU), and a scene the road
  // does not take is replayed into the scene layer. True when the scene stays on the GPU.
  bool resolve_scene(render::Framebuffer& scene_layer, render::SurfaceBuffer* surfaces,
                     GpuSceneRoad* road, const SceneSubmission& sizes, bool capture_indexed);

  // Runs one stage of a recorded frame. A failing recording call drops the frame's recordings
  // (with one warning), sets the raster-failure flag and returns false; other errors pass on.
  bool guarded(FrameResources& r, const std::function<void()>& stage);

  bool recorded() const { return recorded_; }
  bool raster_failed() const { return raster_failed_; }
  // The driver's GPU rasteriser failed: the run stays on the software road from the next frame.
  void set_raster_failed() { raster_failed_ = true; }

  // Whether GPU-resident shadow casters may stand for the frame's: withdrawn by a model or
  // terrain patch drawn in software into the caster scene.
  bool resident_casters_permitted() const { return resident_casters_; }
  void withdraw_resident_casters() { resident_casters_ = false; }

  render::GpuSceneRecording& scene() { return scene_; }
  const render::GpuSceneRecording& scene() const { return scene_; }
  render::RasterCommands& scene_raster() { return scene_raster_; }
  uint64_t raster_generation() const { return raster_generation_; }
  const std::vector<render::GpuModelDraw>& controls_player() const { return controls_player_; }

  DeferredBackground* background() { return background_.get(); }
  const DeferredBackground* background() const { return background_.get(); }
  // The deferred background leaves the frame (restored on the CPU, or handed on).
  std::unique_ptr<DeferredBackground> take_background() { return std::move(background_); }
  DeferredBackground* late_layers() { return late_.get(); }
  const DeferredBackground* late_layers() const { return late_.get(); }
  const DeferredBackground* isolated(size_t k) const { return isolated_[k].get(); }

  // Test seam: the n-th append of the run (counting from 1) fails as a rejected record would.
  std::optional<uint64_t> fail_on_append;

 private:
  void count_append();
  void detach_all(FrameResources& r);
  static std::unique_ptr<DeferredBackground> make_holder(
      const render::Framebuffer& target, std::shared_ptr<const simulation::TaviPpuState> snapshot,
      uint8_t layer_tag);

  render::GpuSceneRecording scene_;
  render::RasterCommands scene_raster_;
  uint64_t raster_generation_ = 0;
  render::RasterCommands portrait_raster_;
  render::RasterCommands message_raster_;
  render::RasterCommands hud_raster_;
  std::vector<render::GpuModelDraw> controls_player_;
  std::unique_ptr<DeferredBackground> background_;
  std::array<std::unique_ptr<DeferredBackground>, 2> isolated_;
  std::unique_ptr<DeferredBackground> late_;
  bool recorded_ = false;
  bool raster_failed_ = false;
  bool resident_casters_ = true;
  bool failure_warned_ = false;
  uint64_t appends_ = 0;
};

}  // namespace zorvane::app
