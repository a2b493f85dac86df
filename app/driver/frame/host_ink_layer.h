// The layers the driver draws itself (scene, HUD, message box, portrait, layer-1 ink) laid onto
// the canvas one call each, through layer 1's mosaic; the scene layer is clipped to the preview
// window on the controls screen and to layer 1's window in the end sequence. A call takes one of
// three ways: a scene that stays on the GPU is only placed (the window composes it later); a
// layer whose raster work was recorded goes as one indexed-layer draw into the recording the
// canvas records into, or is replayed and composed; any other layer is composed at once. Before
// the scene goes on, the canvas may be kept as the background of the CPU reflections, as the
// world picture of the GPU's temporal road and as that of the camera response.
#pragma once

#include <cstdint>
#include <optional>

#include <vector>

#include "render/post/layer_composite.h"
#include "render/software/framebuffer.h"

namespace zorvane::app {

class FrameRecordings;
struct DeferredBackground;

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

// What wants the canvas before a resident scene: the GPU's upscaling and temporal anti-aliasing,
// the camera response and motion blur all work on the world without the HUD.
struct WorldCaptureInputs {
  bool native_gpu_enabled = false;
  bool fsr1 = false;                 // the window's FSR1 upscaling is on
  bool taa = false;                  // ZORVANE_TEST_TAA, or anti-aliasing type 4 with a quality
  bool camera_response = false;      // `camera_response_on`
  bool motion_blur_capture = false;  // ZORVANE_TEST_MOTION_BLUR_CAPTURE
  bool gpu_renderer = false;         // the window's renderer mode is GPU
  bool motion_blur = false;          // the window's motion-blur strength is non-zero
  bool motion_blur_live = false;     // ZORVANE_TEST_MOTION_BLUR_LIVE
};
bool world_capture_wanted(const WorldCaptureInputs& in);

// The GPU roads' part of a frame's host-ink layers.
struct HostInkGpuFrame {
  bool scene_resident = false;  // the scene layer's picture stays on the GPU
  bool drop_empty = false;      // recorded layers without commands are dropped
  bool world_capture = false;   // world_capture_wanted
  // The frame's recordings: the deferred background and the late layers, read at each call.
  FrameRecordings* recordings = nullptr;
};

class HostInkLayers {
 public:
  // With `workers`, each layer's rows are composed on them.
  explicit HostInkLayers(render::RowWorkers* workers = nullptr) : workers_(workers) {}

  // Fixes the frame's values and drops the previous frame's captures.
  void begin_frame(const HostInkContext& frame, bool reflection_capture_wanted,
                   bool camera_response_on, const HostInkGpuFrame& gpu = {});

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
  // The resident scene's composite settings, kept for the window.
  const render::LayerCompositeSettings& resident_settings() const { return host_ink_settings_; }
  // The canvas before a resident scene, for the GPU's temporal road; none when not wanted.
  const std::optional<render::Framebuffer>& world_capture() const { return world_capture_; }
  // The canvas's coverage before a resident scene laid over a deferred background: the pixels
  // the background must not restore. Emptied once the background is restored on the CPU.
  const std::vector<uint8_t>& host_ink_mask() const { return host_ink_mask_; }
  void clear_host_ink_mask() { host_ink_mask_.clear(); }
  // Takes every canvas pixel that is not HUD (tag 1) into the world picture, when both keep
  // layer tags; the world picture is then the frame without its HUD.
  void finish_camera_world(const render::Framebuffer& canvas);
  // A deferred background restored into the canvas late is restored into the world picture
  // too, behind everything the world picture took.
  void restore_camera_world(const DeferredBackground& background);

 private:
  // A layer whose raster work was recorded: into the canvas's recording, or replayed.
  void compose_recorded(const render::Framebuffer& layer, render::Framebuffer& canvas,
                        const render::LayerCompositeSettings& settings);

  render::RowWorkers* workers_;
  HostInkContext frame_;
  HostInkGpuFrame gpu_;
  bool reflection_capture_wanted_ = false;
  bool camera_response_on_ = false;
  std::optional<render::Framebuffer> reflection_capture_;
  std::optional<render::Framebuffer> camera_world_;
  std::optional<render::Framebuffer> world_capture_;
  std::vector<uint8_t> host_ink_mask_;
  render::LayerCompositeSettings host_ink_settings_;
};

}  // namespace zorvane::app
