// The layers the driver draws itself (scene, HUD, message box, portrait, layer-1 ink) laid onto
// the canvas one call each. On the software road every call composes at once, through layer 1's
// mosaic; the scene layer is clipped to the preview window on the controls screen and to layer
// 1's window in the end sequence. Before the scene goes on, the canvas may be kept as the
// background of the CPU reflections and as the world picture of the camera response.
#pragma once

#include <cstdint>
#include <optional>

#include "render/post/layer_composite.h"
#include "render/software/framebuffer.h"

namespace zorvane::app {

// The preview window of the controls screen, relative to the game area's left edge.
inline constexpr int32_t kPreviewLeft = 24;
inline constexpr int32_t kPreviewRight = 136;  // exclusive
inline constexpr int32_t kPreviewTop = 24;
inline constexpr int32_t kPreviewBottom = 112;

struct HostInkContext {
  int32_t game_left = 0;
  bool end_sequence_scene = false;
  int16_t bg1_hofs = 0;  // layer 1's scroll, as signed 16-bit values
  int16_t bg1_vofs = 0;
  uint8_t mosaic = 0;  // the picture unit's $2106
};

// The composite settings of one layer placed at (x, y).
render::LayerCompositeSettings host_ink_settings(const HostInkContext& frame, int32_t x, int32_t y,
                                                 bool preview_clip);

class HostInkLayers {
 public:
  // With `workers`, each layer's rows are composed on them.
  explicit HostInkLayers(render::RowWorkers* workers = nullptr) : workers_(workers) {}

  // Fixes the frame's values and drops the previous frame's captures.
  void begin_frame(const HostInkContext& frame, bool reflection_capture_wanted,
                   bool camera_response_on);

  // Lays `layer` onto `canvas` at (x, y); `is_scene` names the scene layer.
  void compose_host_ink_layer(const render::Framebuffer& layer, render::Framebuffer& canvas,
                              int32_t x, int32_t y, bool preview_clip, bool is_scene);

  // The canvas before the scene layer, for the CPU reflections; none when not wanted.
  const std::optional<render::Framebuffer>& reflection_capture() const {
    return reflection_capture_;
  }
  // The world picture of the camera response: the canvas before the scene layer with every
  // later layer composed into it without its HUD pixels; none when not kept.
  const std::optional<render::Framebuffer>& camera_world() const { return camera_world_; }
  // Takes every canvas pixel that is not HUD (tag 1) into the world picture, when both keep
  // layer tags; the world picture is then the frame without its HUD.
  void finish_camera_world(const render::Framebuffer& canvas);

 private:
  render::RowWorkers* workers_;
  HostInkContext frame_;
  bool reflection_capture_wanted_ = false;
  bool camera_response_on_ = false;
  std::optional<render::Framebuffer> reflection_capture_;
  std::optional<render::Framebuffer> camera_world_;
};

}  // namespace zorvane::app
