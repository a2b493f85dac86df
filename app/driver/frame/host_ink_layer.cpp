#include "app/driver/frame/host_ink_layer.h"

#include <algorithm>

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
  if (preview_clip) {
    settings.clip_left = left + kPreviewLeft;
    settings.clip_right = left + kPreviewRight;
    settings.clip_top = kPreviewTop;
    settings.clip_bottom = kPreviewBottom;
  } else if (frame.end_sequence_scene) {
    // The end sequence shows the scene through layer 1's 224 x 192 window, which its scroll moves.
    const int32_t h = frame.bg1_hofs;
    const int32_t v = frame.bg1_vofs;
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

void HostInkLayers::begin_frame(const HostInkContext& frame, bool reflection_capture_wanted,
                                bool camera_response_on) {
  frame_ = frame;
  reflection_capture_wanted_ = reflection_capture_wanted;
  camera_response_on_ = camera_response_on;
  reflection_capture_.reset();
  camera_world_.reset();
}

void HostInkLayers::compose_host_ink_layer(const render::Framebuffer& layer,
                                           render::Framebuffer& canvas, int32_t x, int32_t y,
                                           bool preview_clip, bool is_scene) {
  const render::LayerCompositeSettings settings = host_ink_settings(frame_, x, y, preview_clip);
  if (is_scene && reflection_capture_wanted_ && !reflection_capture_) {
    reflection_capture_ = canvas;
    reflection_capture_->recorder = nullptr;
  }
  if (is_scene && camera_response_on_) {
    camera_world_ = canvas;
    camera_world_->recorder = nullptr;
  }
  if (camera_world_ && !render::composite_camera_world(layer, *camera_world_, settings, workers_)) {
    camera_world_.reset();
  }
  render::composite_transparent_layer(layer, canvas, settings, workers_);
}

void HostInkLayers::finish_camera_world(const render::Framebuffer& canvas) {
  if (!camera_world_ || !canvas.tags_enabled) return;
  render::Framebuffer& world = *camera_world_;
  if (world.pixels.size() != canvas.pixels.size() || !world.tags_enabled) return;
  constexpr auto kHud = static_cast<uint8_t>(render::PixelLayer::Overlay);
  const bool pairs = !canvas.dither_pairs.empty() && !world.dither_pairs.empty();
  for (size_t i = 0; i < canvas.pixels.size(); ++i) {
    if (canvas.layer_tags[i] == kHud) continue;
    world.pixels[i] = canvas.pixels[i];
    world.layer_tags[i] = canvas.layer_tags[i];
    if (world.coverage_enabled) world.coverage[i] = 1;
    if (pairs) world.dither_pairs[i] = canvas.dither_pairs[i];
  }
}

}  // namespace zorvane::app
