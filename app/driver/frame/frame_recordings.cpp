/*
 * Keeps the raster and scene recordings of one frame and decides whether the scene is submitted to
 * a GPU road or replayed in software. While a frame runs, layers and background renderer bindings
 * hold raw pointers to the command lists and holders owned here, so pointers are taken back before
 * their holders go. A frame begins by detaching and emptying everything, records the console
 * background, late layers and scene appends, then finishes each list and resolves the scene. A
 * failed recording call inside a guarded stage empties this state and leaves the raster-failure
 * flag set for the rest of the run.
 */
#include "app/driver/frame/frame_recordings.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/driver/frame/console_layer_plan.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/gpu_trace_switch.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// An empty command list sized to a layer's physical pixels.
void empty_for(render::RasterCommands& commands, const render::Framebuffer& layer) {
  commands = render::RasterCommands(layer.width, layer.height);
}

// Starts a holder's recording of `target`: the holder's commands take the target's size and its
// recording shares the snapshot and draws its layers with the holder's tag.
void start_holder(DeferredBackground& holder, const render::Framebuffer& target) {
  holder.recording.reset(target.width, target.height);
  empty_for(holder.raster, target);
  // The recording points at the list inside its own holder, so the holder must stay at one
  // address; make_holder allocates it on the heap, and handing on the unique_ptr doesn't move it.
  holder.recording.raster = &holder.raster;
  holder.recording.ppu = holder.snapshot;
  holder.recording.tag = holder.layer_tag;
}

// Clears the recorder only if it is still this list, so one that was attached in its place
// meanwhile survives.
void detach(render::Framebuffer& layer, const render::RasterCommands* commands) {
  if (layer.recorder == commands) layer.recorder = nullptr;
}

}  // namespace

std::unique_ptr<DeferredBackground> FrameRecordings::make_holder(
    const render::Framebuffer& target, std::shared_ptr<const simulation::TaviPpuState> snapshot,
    uint8_t layer_tag) {
  auto holder = std::make_unique<DeferredBackground>();
  // Snapshot and tag are set before start_holder, which copies both into the recording; set later,
  // they would miss it.
  holder->snapshot = std::move(snapshot);
  holder->layer_tag = layer_tag;
  start_holder(*holder, target);
  return holder;
}

void FrameRecordings::detach_all(FrameResources& r) {
  // Only what these recordings own: a recorder or binding someone else attached (a capture of
  // the frame's raster work) stays.
  std::vector<const render::RasterCommands*> commands{&scene_raster_, &portrait_raster_,
                                                      &message_raster_, &hud_raster_};
  // Both lists are gathered from the live holders, so this must run before any holder is reset.
  // Otherwise a layer or binding would be left pointing into freed memory and no longer be
  // recognised here.
  std::vector<const render::GpuSceneRecording*> recordings;
  for (const DeferredBackground* holder :
       {background_.get(), late_.get(), isolated_[0].get(), isolated_[1].get()}) {
    if (holder == nullptr) continue;
    commands.push_back(&holder->raster);
    recordings.push_back(&holder->recording);
  }
  for (render::Framebuffer* layer : {&r.canvas, &r.scene_layer, &r.portrait_layer, &r.message_layer,
                                     &r.hud_layer, &r.isolated_layer_a, &r.isolated_layer_b}) {
    if (std::find(commands.begin(), commands.end(), layer->recorder) != commands.end()) {
      layer->recorder = nullptr;
    }
  }
  for (render::RecordingBackgroundRenderer::Binding& binding : r.backgrounds.bindings) {
    if (std::find(recordings.begin(), recordings.end(), binding.recording) != recordings.end()) {
      binding = {};
    }
  }
}

void FrameRecordings::begin_frame(FrameResources& r, const FrameValues& v) {
  detach_all(r);
  background_.reset();
  late_.reset();
  isolated_ = {};
  controls_player_.clear();
  // Permission is renewed each frame and lasts until a software draw withdraws it.
  resident_casters_ = true;
  recorded_ = v.gpu.gpu_recording;
  // The scene recorder starts empty every frame; the generation tells its lists apart.
  ++raster_generation_;
  if (recorded_) {
    scene_.reset(r.scene_layer.width, r.scene_layer.height);
  } else {
    // Nothing may be appended to an unrecorded frame: a recording without a size refuses it.
    scene_.reset(0, 0);
  }
  // With gpu_raster alone the layer's pixel writes are still captured as commands, while the scene
  // recording keeps its zero size and finish_scene and resolve_scene return at once.
  if (recorded_ || v.gpu.gpu_raster) {
    // The scene layer's pixel writes become commands for a GPU rasteriser (or the replay).
    empty_for(scene_raster_, r.scene_layer);
    r.scene_layer.recorder = &scene_raster_;
  } else {
    scene_raster_ = render::RasterCommands();
  }
  empty_for(portrait_raster_, r.portrait_layer);
  empty_for(message_raster_, r.message_layer);
  empty_for(hud_raster_, r.hud_layer);
}

void FrameRecordings::begin_console_background(FrameResources& r, const FrameValues& v,
                                               simulation::GameFlowState flow) {
  const DeferredTags tags = deferred_background_tags(flow);
  // One copy of the picture-unit state is shared by the background and both isolated holders, so
  // later changes to the frame's values don't reach their recordings.
  auto snapshot = std::make_shared<const simulation::TaviPpuState>(v.frame_ppu);
  background_ = make_holder(r.canvas, snapshot, tags.layer_tag);
  background_->uncovered_tag = tags.uncovered_tag;
  background_->margin = deferred_background_margin({.game_left = v.game_left,
                                                    .controls_screen = v.controls_screen,
                                                    .flow = flow,
                                                    .ov_title_background = v.ov_title_background});
  background_->edge_fill = v.ov_title_background;
  background_->one_colour = v.controls_screen;
  r.canvas.recorder = &background_->raster;
  r.backgrounds.bindings[0] = {&background_->recording, &r.canvas};

  // These recorders aren't detached when the console background is finished; they stay attached
  // until the next begin_frame or a failed stage.
  r.portrait_layer.recorder = &portrait_raster_;
  r.message_layer.recorder = &message_raster_;
  if (v.gpu.hud_recorder) r.hud_layer.recorder = &hud_raster_;

  if (!v.isolated_layers) return;
  isolated_[0] = make_holder(r.isolated_layer_a, snapshot, 1);
  isolated_[1] = make_holder(r.isolated_layer_b, snapshot, 1);
  r.isolated_layer_a.recorder = &isolated_[0]->raster;
  r.isolated_layer_b.recorder = &isolated_[1]->raster;
  r.backgrounds.bindings[1] = {&isolated_[0]->recording, &r.isolated_layer_a};
}

void FrameRecordings::finish_console_background(FrameResources& r) {
  if (!background_) return;
  detach(r.canvas, &background_->raster);
  background_->recording.finish(background_->raster);
  // Retagging waits until after finish, so it also reaches the batches that finish leaves in the
  // recording.
  if (background_->layer_tag == static_cast<uint8_t>(render::PixelLayer::Background)) {
    for (render::RasterCommands& batch : background_->recording.batches) {
      for (render::RasterCommand& command : batch.commands) command.tag = background_->layer_tag;
    }
  }
  r.backgrounds.bindings[0] = {};
  r.canvas.begin_write_coverage();
}

// Takes over binding 0 and the canvas recorder, so the console background must be finished first.
// A second call in the frame changes nothing: the first call's state stays the snapshot.
void FrameRecordings::begin_late_layers(FrameResources& r, const simulation::TaviPpuState& ppu) {
  if (late_) return;
  late_ = make_holder(r.canvas, std::make_shared<const simulation::TaviPpuState>(ppu), 1);
  r.backgrounds.bindings[0] = {&late_->recording, &r.canvas};
  r.canvas.recorder = &late_->raster;
}

void FrameRecordings::finish_layer_recordings(FrameResources& r) {
  if (late_) {
    detach(r.canvas, &late_->raster);
    late_->recording.finish(late_->raster);
    // An empty late recording never reaches the window.
    if (late_->recording.draws.empty()) late_.reset();
  }
  render::Framebuffer* layers[] = {&r.isolated_layer_a, &r.isolated_layer_b};
  for (size_t k = 0; k < isolated_.size(); ++k) {
    if (!isolated_[k]) continue;
    detach(*layers[k], &isolated_[k]->raster);
    isolated_[k]->recording.finish(isolated_[k]->raster);
  }
  r.backgrounds.bindings = {};
}

// The count runs over the whole run and is not reset per frame. With fail_on_append at 3, two
// appends pass, the third throws, and the fourth passes again because the test is for equality.
void FrameRecordings::count_append() {
  ++appends_;
  if (fail_on_append && appends_ == *fail_on_append) {
    throw render::SceneRecordingError("injected recording failure");
  }
}

void FrameRecordings::append_model(render::GpuModelDraw draw) {
  // Counting comes before the append, so an injected failure leaves the scene recording untouched.
  count_append();
  scene_.append_model(scene_raster_, std::move(draw));
}

void FrameRecordings::append_grid(render::GpuGridDraw draw) {
  count_append();
  scene_.append_grid(scene_raster_, std::move(draw));
}

void FrameRecordings::append_dust(render::GpuDustDraw draw) {
  count_append();
  scene_.append_dust(scene_raster_, std::move(draw));
}

void FrameRecordings::append_particles(render::GpuParticleDraw draw) {
  count_append();
  scene_.append_particles(scene_raster_, std::move(draw));
}

void FrameRecordings::append_text(render::GpuTextDraw draw) {
  count_append();
  scene_.append_text(scene_raster_, std::move(draw));
}

void FrameRecordings::finish_scene() {
  if (!recorded_) return;
  for (render::GpuModelDraw& draw : controls_player_) append_model(std::move(draw));
  // The loop moves the draws out but leaves the vector's size alone, so empty() still tells
  // whether there were players; clear() then drops the moved-from elements.
  if (!controls_player_.empty() && kTraceGpu.on()) {
    diagnostics::write_line("GPU Controls player layer recorded");
  }
  controls_player_.clear();
  scene_.finish(scene_raster_);
}

void FrameRecordings::append_indexed_layer(DeferredBackground& holder,
                                           render::RasterCommands commands,
                                           const render::LayerCompositeSettings& placement,
                                           uint32_t layer_scale, uint32_t target_scale) {
  count_append();
  holder.recording.append_indexed_layer(holder.raster, std::move(commands), placement, layer_scale,
                                        target_scale);
}

bool FrameRecordings::resolve_scene(render::Framebuffer& scene_layer,
                                    render::SurfaceBuffer* surfaces, GpuSceneRoad* road,
                                    const SceneSubmission& sizes, bool capture_indexed) {
  if (!recorded_) return false;
  // Finishes again, even after finish_scene, so that raster commands recorded since then are
  // included.
  scene_.finish(scene_raster_);
  // An indexed capture or a null road skips the submission altogether, and a refused submission
  // falls through to the replay. False therefore means either an unrecorded frame, left as it was,
  // or a scene replayed into the layer.
  if (!capture_indexed && road != nullptr && road->submit_scene(scene_, sizes)) return true;
  scene_.replay(scene_layer, surfaces);
  return false;
}

bool FrameRecordings::guarded(FrameResources& r, const std::function<void()>& stage) {
  try {
    stage();
    return true;
  } catch (const render::SceneRecordingError& error) {
    // The frame is lost; the run goes on in software.
    detach_all(r);
    background_.reset();
    late_.reset();
    isolated_ = {};
    controls_player_.clear();
    scene_.reset(0, 0);
    scene_raster_ = render::RasterCommands();
    // With this flag off and the holders gone, later finish and resolve calls in the same frame
    // return early or find nothing to finish.
    recorded_ = false;
    raster_failed_ = true;
    // The exchange sets the flag and yields its old value, so only the run's first failure writes
    // the warning.
    if (!std::exchange(failure_warned_, true)) {
      diagnostics::warning(std::string("GPU frame recording failed, the frame is dropped and the "
                                       "run goes on in software: ") +
                           error.what());
    }
    return false;
  }
}

}  // namespace zorvane::app
