// The window's members, shared by its source files (construction and the renderer lifecycle,
// the upload road, the services). Not for use outside app/window.
#pragma once

#include <SDL3/SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/window/camera_response_state.h"
#include "app/window/motion_blur_underlay_state.h"
#include "app/window/native_road.h"
#include "app/window/plain_ui_pixels.h"
#include "app/window/presentation_stages.h"
#include "app/window/ray_submissions.h"
#include "app/window/software_presentation.h"
#include "app/window/stereo_road.h"
#include "app/window/temporal_world_road.h"
#include "app/window/window.h"
#include "render/gpu/geometry/gpu_raster.h"

namespace zorvane::app {

// Throws std::runtime_error `prefix` + SDL_GetError().
[[noreturn]] void throw_sdl_error(const std::string& prefix);

// Destroys a texture and forgets it.
inline void destroy_texture(SDL_Texture*& texture) {
  if (texture != nullptr) SDL_DestroyTexture(texture);
  texture = nullptr;
}

struct Window::Impl {
  PresentationSettings settings;
  uint32_t frame_scale = 1;
  uint16_t saved_window_width = 0;
  uint16_t saved_window_height = 0;
  SDL_Window* window = nullptr;
  const TouchLayoutConfig* touch_settings = nullptr;
  TouchOverlayDrawer touch_overlay_drawer;
  DlssHost* dlss_host = nullptr;
  GpuLaunchGuard* launch_guard = nullptr;
  RendererFallbackReason renderer_fallback_reason = RendererFallbackReason::kNone;
  render::RendererBackend renderer_backend = render::RendererBackend::kAuto;
  bool clean_exit = false;
  SDL_Renderer* renderer = nullptr;
  // The canvas texture every upload writes; the plain UI road puts its own texture here for the
  // length of its upload.
  SDL_Texture* frame_texture = nullptr;
  SDL_Texture* plain_ui_texture = nullptr;
  PlainUiPixels plain_ui_pixels;
  bool plain_ui_uploaded = false;
  SDL_Texture* bloom_texture = nullptr;
  bool bloom_layer_active = false;
  std::array<std::vector<uint8_t>, 2> bloom_planes;
  SDL_Texture* model_layer_upload = nullptr;
  SDL_Texture* model_layer_target = nullptr;
  bool sr_platform_requested = false;
  bool sr_platform_changed = false;
  bool sr_unavailable_reported = false;  // until the renderer is released
  StartupTrace* startup_trace = nullptr;
  bool logical_presentation_dirty = false;
  uint32_t logical_width = 256;
  uint64_t presented_count = 0;
  uint32_t logical_height = 224;
  uint8_t texture_scale_mode = 0;
  bool integer_scaling = false;
  render::RowWorkers row_workers;
  bool vsync = false;
  simulation::RendererMode renderer_mode = simulation::RendererMode::kSoftware;
  bool model_layer_presented = false;
  // Width, height and target width the model-layer textures were made for.
  std::array<uint32_t, 3> model_layer_key{};
  std::chrono::steady_clock::time_point status_time{};
  bool status_active = false;
  std::vector<uint8_t> rgba;
  ModelLayerPlanes model_layer;
  SoftwarePresentation presentation;
  uint32_t gpu_vendor_id = 0;
  uint16_t sr_unavailable = 0;
  bool gpu_renderer = false;
  bool gpu_bins = false;
  bool direct_presented = false;
  bool effects_fallback_reported = false;
  bool direct_trace_printed = false;
  std::function<void()> pending_pace;
  uint64_t pace_total_ns = 0;
  bool last_present_succeeded = false;
  // A presentation capture failed and was reported; later failures stay quiet.
  bool capture_failure_reported = false;
  uint64_t history_epoch = 0;
  uint64_t full_reset_epoch = 0;
  uint64_t effect_history_drops = 0;
  // The shadow and reflection back-ends, and the scene submission they follow: the scene
  // submissions record whether they were stereo and the ray geometry they left.
  RaySubmissions rays;
  SubmittedRayScenes submitted_ray_scenes;
  // The native GPU road's objects and frame state.
  NativeRoad native;
  // The world resolved by TAA or upscaled by FSR1 on the native road.
  TemporalWorldRoad temporal;
  // The world run through a chain of its own for live motion blur.
  MotionBlurUnderlay underlay;
  // The world turned by the camera pose under the HUD.
  CameraResponseRoad camera;
  // Draws the raster commands of frames whose scene was not recorded, resident for the native
  // road.
  render::GpuRaster scene_raster;
  // The stereo road's objects and counters.
  StereoRoad stereo;

  // SDL_SetRenderLogicalPresentation for a canvas of w by h with the current fit; false with
  // SDL's error set on failure.
  bool apply_logical_presentation(uint32_t width, uint32_t height) const;
  // An unblended streaming ABGR8888 texture (the RGBA byte order) of w by h, or null with
  // SDL's error set.
  SDL_Texture* create_streaming_texture(uint32_t width, uint32_t height) const;
  // Destroys the canvas, bloom and model-layer textures.
  void destroy_canvas_textures();
};

}  // namespace zorvane::app
