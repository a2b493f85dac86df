/*
 * Places each driver-drawn layer on the canvas and keeps the copies of the canvas that later
 * effects need. begin_frame must run first, because every compose call reads the frame values it
 * stores and fills captures it has emptied. From there a layer is left to the window, handed on as
 * recorded commands, or composed into the pixels at once. The camera world picture runs alongside:
 * a scene composed at once starts it, later layers add to it, and the finish and restore steps
 * complete it from the canvas and the deferred background.
 */
#include "app/driver/frame/host_ink_layer.h"

#include <algorithm>

#include "app/driver/frame/deferred_background.h"
#include "app/driver/frame/frame_recordings.h"
#include "app/driver/frame/gpu_trace_switch.h"
#include "diagnostics/trace.h"
#include "render/software/raster_replay.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kLayer1Mosaic = 0x01;  // $2106 bit 0: layer 1 takes the mosaic

}  // namespace

render::LayerCompositeSettings host_ink_settings(const HostInkContext& frame, int32_t x, int32_t y,
                                                 bool preview_clip) {
  render::LayerCompositeSettings settings;
  settings.offset_x = x;
  settings.offset_y = y;
  const int32_t left = frame.game_left;
  // The preview clip wins over the end-sequence clip; with neither, the clip fields keep their
  // defaults.
  if (preview_clip) {
    settings.clip_left = left + kPreviewLeft;
    settings.clip_right = left + kPreviewRight;
    settings.clip_top = kPreviewTop;
    settings.clip_bottom = kPreviewBottom;
  } else if (frame.end_sequence_scene) {
    // The end sequence shows the scene through layer 1's 224 x 192 window, which its scroll moves.
    const int32_t h = frame.bg1_hofs;
    const int32_t v = frame.bg1_vofs;
    // The scroll shifts the window the opposite way, and the result is cut to the 256 x 224 game
    // area. With left 0, h 20 and v 0, the columns run from max(0, -4) = 0 to min(256, 220) = 220
    // and the rows from 16 to 208.
    settings.clip_left = std::max(left, left - h + 16);
    settings.clip_right = std::min(left + 256, left - h + 240);
    settings.clip_top = std::max(0, 16 - v);
    settings.clip_bottom = std::min(224, 208 - v);
  }
  settings.mosaic = frame.mosaic;
  settings.mosaic_layer = kLayer1Mosaic;
  settings.origin_x = left;
  return settings;
}

bool world_capture_wanted(const WorldCaptureInputs& in) {
  // FSR1 and TAA count only on the native road, and the two motion-blur inputs only with the GPU
  // renderer; the camera response and the blur capture are enough by themselves.
  return (in.fsr1 && in.native_gpu_enabled) || (in.taa && in.native_gpu_enabled) ||
         in.camera_response || in.motion_blur_capture ||
         (in.gpu_renderer && (in.motion_blur || in.motion_blur_live));
}

void HostInkLayers::begin_frame(const HostInkContext& frame, bool reflection_capture_wanted,
                                bool camera_response_on, const HostInkGpuFrame& gpu) {
  frame_ = frame;
  gpu_ = gpu;
  reflection_capture_wanted_ = reflection_capture_wanted;
  camera_response_on_ = camera_response_on;
  // compose_host_ink_layer takes the reflection copy only while this is empty, so without the
  // reset the previous frame's picture would stay.
  reflection_capture_.reset();
  camera_world_.reset();
  world_capture_.reset();
  host_ink_mask_.clear();
  host_ink_settings_ = {};
}

void HostInkLayers::compose_host_ink_layer(const render::Framebuffer& layer,
                                           render::Framebuffer& canvas, int32_t x, int32_t y,
                                           bool preview_clip, bool is_scene) {
  const render::LayerCompositeSettings settings = host_ink_settings(frame_, x, y, preview_clip);
  if (is_scene && reflection_capture_wanted_ && !reflection_capture_) {
    reflection_capture_ = canvas;
    // The copy drops the recorder pointer it took over from the canvas, so that drawing into it
    // cannot add to the canvas's recording.
    reflection_capture_->recorder = nullptr;
  }
  if (is_scene && gpu_.scene_resident) {
    // The scene stays on the GPU: the window lays it over what the canvas holds now.
    if (gpu_.world_capture) {
      world_capture_ = canvas;
      world_capture_->recorder = nullptr;
    }
    if (gpu_.recordings != nullptr && gpu_.recordings->background() != nullptr) {
      // Copied ahead of begin_write_coverage below, so the mask holds the coverage as it stood
      // before the scene was placed.
      host_ink_mask_ = canvas.coverage;
    }
    host_ink_settings_ = settings;
    canvas.begin_write_coverage();
    return;
  }
  // A recorded layer leaves here, so it neither starts the camera world picture nor is composed
  // into it.
  if (layer.recorder != nullptr) {
    compose_recorded(layer, canvas, settings);
    return;
  }
  if (is_scene && camera_response_on_) {
    camera_world_ = canvas;
    camera_world_->recorder = nullptr;
  }
  // Once a layer cannot be composed into the world picture, the picture is dropped rather than
  // kept incomplete, and the layers after it skip this step.
  if (camera_world_ && !render::composite_camera_world(layer, *camera_world_, settings, workers_)) {
    camera_world_.reset();
  }
  render::composite_transparent_layer(layer, canvas, settings, workers_);
}

void HostInkLayers::compose_recorded(const render::Framebuffer& layer, render::Framebuffer& canvas,
                                     const render::LayerCompositeSettings& settings) {
  const render::RasterCommands& commands = *layer.recorder;
  if (gpu_.drop_empty && commands.commands.empty()) return;
  DeferredBackground* holder = nullptr;
  if (gpu_.recordings != nullptr && canvas.recorder != nullptr) {
    for (DeferredBackground* candidate :
         {gpu_.recordings->late_layers(), gpu_.recordings->background()}) {
      // The holder is found by address: the canvas must be recording into that very holder's
      // raster commands. If neither matches, the commands are replayed into pixels below.
      if (candidate != nullptr && canvas.recorder == &candidate->raster) {
        holder = candidate;
        break;
      }
    }
  }
  if (holder != nullptr) {
    gpu_.recordings->append_indexed_layer(*holder, commands, settings, layer.scale, canvas.scale);
    if (kTraceGpu.on() && !commands.commands.empty()) {
      diagnostics::write_line("native-pipeline: GPU recorded host ink layer");
    }
    return;
  }
  // The layer itself is const, so the replay goes into a temporary buffer of the same size, scale
  // and tag setting.
  render::Framebuffer replayed(layer.logical_width(), layer.logical_height(), layer.scale);
  replayed.enable_layer_tags(layer.tags_enabled);
  render::replay_raster_commands(commands, replayed, nullptr, true);
  render::composite_transparent_layer(replayed, canvas, settings, workers_);
}

void HostInkLayers::finish_camera_world(const render::Framebuffer& canvas) {
  if (!camera_world_ || !canvas.tags_enabled) return;
  render::Framebuffer& world = *camera_world_;
  // The loop uses one index for both buffers, so differing sizes leave the world picture as it
  // was.
  if (world.pixels.size() != canvas.pixels.size() || !world.tags_enabled) return;
  constexpr auto kHud = static_cast<uint8_t>(render::PixelLayer::Overlay);
  const bool pairs = !canvas.dither_pairs.empty() && !world.dither_pairs.empty();
  for (size_t i = 0; i < canvas.pixels.size(); ++i) {
    if (canvas.layer_tags[i] == kHud) continue;
    world.pixels[i] = canvas.pixels[i];
    world.layer_tags[i] = canvas.layer_tags[i];
    // Marks the pixel as drawn, which makes restore_camera_world include it in the mask it gives
    // to restore_background.
    if (world.coverage_enabled) world.coverage[i] = 1;
    if (pairs) world.dither_pairs[i] = canvas.dither_pairs[i];
  }
}

}  // namespace zorvane::app

namespace zorvane::app {

void HostInkLayers::restore_camera_world(const DeferredBackground& background) {
  if (!camera_world_ || camera_world_->pixels.size() != camera_world_->coverage.size()) return;
  render::Framebuffer& world = *camera_world_;
  // A copy, because `world` is passed for writing in the same call and the mask must not change
  // while it is read.
  const std::vector<uint8_t> drawn = world.coverage;
  restore_background(background, world, drawn);
}

}  // namespace zorvane::app
