// The presentation window: the SDL window, the SDL renderer that presents every frame, the
// textures and buffers of the software road, and the user's presentation options as the driver
// last pushed them. The driver creates one at start-up, keeps it across runs of the game and
// destroys it at exit. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/touch_layout.h"
#include "app/window/presentation_effects.h"
#include "app/window/presentation_settings.h"
#include "catalogue/effect_catalogue.h"
#include "catalogue/renderer_backend.h"
#include "render/post/layer_composite.h"
#include "render/post/scene_fx_frame.h"
#include "render/scene/gpu_raster_output.h"
#include "render/shadows/ray_records.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "render/workers/row_workers.h"
#include "simulation/game/game_host_records.h"
#include "simulation/game/game_settings.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;

namespace zorvane::render {
struct GpuBackgroundDraw;
class GpuSceneRecording;
class RasterCommands;
}  // namespace zorvane::render
namespace zorvane::render::shadows {
class Scene;
struct RayWater;
}  // namespace zorvane::render::shadows

namespace zorvane::app {

class GpuLaunchGuard;
class RaySubmissions;
class StartupTrace;
// The host of an upscaler runtime that exists only on Direct3D 12; always null here.
class DlssHost;

// Why the last GPU request ended on Software.
enum class RendererFallbackReason : uint32_t {
  kNone = 0,
  kJournalUnavailable = 1,  // the GPU recovery journal could not be written
  kGpuUnavailable = 2,      // SDL could not create the GPU renderer
};

// Draws the on-screen touch controls with the renderer in window points: the layout, whether the
// layout editor is open, its selected group and the notice it shows in place of its hint.
using TouchOverlayDrawer =
    std::function<void(SDL_Renderer*, const TouchOverlayLayout&, bool editing,
                       std::optional<TouchGroup> selected, std::string_view notice)>;

class Window {
 public:
  // Creates the window (the product title; the saved size when both sides are non-zero, else
  // 1024 by 896; full screen when asked) and its renderer. The SDL video subsystem must be up.
  // Throws std::runtime_error "SDL_CreateWindow: ..." and the renderer's failures.
  Window(simulation::RendererMode mode, DlssHost* dlss_host, bool sr_platform_requested,
         render::RendererBackend backend, GpuLaunchGuard* launch_guard, bool fullscreen,
         uint16_t saved_width, uint16_t saved_height);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // --- Renderer lifecycle ---

  // Replaces the renderer: every texture and GPU object goes, then a renderer of `mode` is made.
  // A GPU request that cannot be met continues on Software and leaves a fallback reason.
  // Throws std::runtime_error when not even the software renderer can be made.
  void recreate_renderer(simulation::RendererMode mode);
  void release_renderer_resources();
  void release_camera_resources();
  void release_sr_platform();
  void release_stereo_textures();
  // The renderer's GPU device (an SDL_GPUDevice*), or null when it has none.
  void* effect_device() const;
  // Hands the renderer's queued work to its GPU device and waits until the device is idle.
  // False with SDL's error set when either fails or there is no device.
  bool finish_gpu_work();

  // --- Software-frame presentation ---

  // Presents a finished palette-indexed frame of the software road: the canvas takes the frame's
  // size, the frame is expanded through `palette`, the effects of `effects` and of the user's
  // options are applied, and the result is uploaded and shown. With `nested` the picture stays in
  // the window's RGBA frame and nothing is uploaded. Throws std::invalid_argument for an empty
  // palette, std::runtime_error for SDL failures.
  void present(const render::Framebuffer& frame, std::span<const render::Rgba8> palette,
               const simulation::CircleEffectState& circle, const PresentationEffects& effects,
               bool nested = false);

  // --- Native GPU road ---

  // A screen-fixed layer one stereo eye rendered for the other: the address of the recording it
  // came from and its resident output.
  struct StereoFixedSlot {
    uint64_t key = 0;
    render::GpuRasterOutput output{};
  };
  // The screen-fixed layers of one stereo pair: background, late, overlay and text, in that order.
  struct StereoFixedLayers {
    std::array<StereoFixedSlot, 4> slots{};
  };

  // The temporal inputs of this GPU frame (motion and history), from the frame road.
  void set_temporal_inputs(bool enabled, uint64_t frame_number, uint64_t history_key);
  // After the frame's presentation on any road: the models of a presented mono frame with
  // temporal inputs become the motion history of the next ("temporal-inputs: " with the GPU
  // trace); otherwise the model motion and the TAA history are dropped. The draw list goes.
  void keep_temporal_histories(bool presented);
  // Live motion blur's scene-effect points of this frame: paired with the last presented frame's
  // into `samples` (one per point) and kept as pending; the number matched, or nothing when the
  // window does not blur live on its temporal road.
  std::optional<size_t> match_scene_motion(std::span<const render::SceneMotionPoint> points,
                                           uint32_t width, uint32_t height, bool paused,
                                           std::span<render::SceneMotionSample> samples);
  // The fog the motion-blur underlay rendered last, read back into `out` (one in-scattered
  // light and transmittance per pixel, row-major); false when it holds none.
  bool read_back_underlay_fog(std::vector<std::array<float, 4>>& out);
  // Renders a frame's recorded scene on the GPU, where it stays for present_native. `width` and
  // `height` are the scene layer's physical size, the canvas values the frame it is composed
  // into. True when the scene was rendered resident; a disabled native road submits nothing.
  bool submit_scene(const render::GpuSceneRecording& recording, uint32_t width, uint32_t height,
                    uint8_t stereo, uint32_t canvas_width, uint32_t canvas_height,
                    uint32_t canvas_scale, uint32_t layer_scale);
  // Draws the raster commands of a frame whose scene was not recorded on the GPU renderer's
  // device (with surface samples when `surfaces`) and keeps them resident for present_native in
  // place of a submitted scene. False without a GPU renderer or when the rasteriser fails.
  bool render_raster_resident(const render::RasterCommands& commands, bool surfaces);
  // What the frame's mono scene submission cost, measured while a scene-cost or slow-frame trace
  // is on: microseconds of retiring the previous scene, encoding and submitting this one, and
  // its draws. All zero when this frame's scene was not submitted.
  struct SceneCost {
    uint64_t retire_us = 0;
    uint64_t encode_us = 0;
    uint64_t submit_us = 0;
    uint64_t draws = 0;
  };
  SceneCost scene_cost() const;
  // Renders both eyes of a frame's recorded scene on the GPU (separation and convergence as
  // the stereo settings give them), where they stay for present_stereo. True when both eyes are
  // resident; a disabled native road submits nothing.
  bool submit_stereo_scene(const render::GpuSceneRecording& recording, uint32_t width,
                           uint32_t height, double separation, double convergence);
  // The MSAA sample count of a scene (0, 2, 4 or 8) under the current options.
  uint32_t scene_msaa_samples() const;
  // Presents a frame whose scene was rendered on the GPU without bringing it back: the late,
  // background and isolated layers rendered resident, composed with the CPU layer `frame`,
  // finished by the GPU effects chain straight into the frame texture. A stage the GPU cannot do
  // sends the frame through the software presentation instead (the CPU road). `eye_raster` is a
  // stereo eye's resident scene (null for a mono frame); `fixed_layers` the pair's shared layers.
  // True when the frame was presented (or drawn into its eye texture).
  bool present_native(const render::Framebuffer& frame, std::span<const render::Rgba8> palette,
                      const simulation::CircleEffectState& circle,
                      const PresentationEffects& effects, const render::RasterCommands& commands,
                      uint32_t scale, const render::LayerCompositeSettings& layer,
                      const render::GpuRasterOutput* eye_raster, bool present,
                      bool force_cpu_composition, StereoFixedLayers* fixed_layers);

  // --- Stereo presentation ---

  // A stereo frame's test switches, from the driver's test-run settings.
  struct StereoSwitches {
    bool duplicate_fog = false;    // each eye builds its own shifted fog scene
    bool fail_after_left = false;  // the frame fails once the left eye is drawn
    bool result = false;           // the stereo road's result lines
    // The crosshair depth's text, which replaces the setting (limited to 16-65535).
    std::optional<std::string> reticle_depth;
  };
  // Presents a frame whose stereo scene was submitted as a stereoscopic pair in STEREO_OUTPUT
  // `mode` (1-8): each eye through present_native into textures of its own, then both packed or
  // mixed into one picture and shown. The arguments are those of present_native for the mono
  // frame. False, after the failure report, when the pair cannot be shown; the motion histories
  // are then rolled back and the caller presents the frame mono. Never throws.
  bool present_stereo(const render::GpuSceneRecording& recording, const render::Framebuffer& frame,
                      std::span<const render::Rgba8> palette,
                      const simulation::CircleEffectState& circle,
                      const PresentationEffects& effects, const render::RasterCommands& commands,
                      uint32_t scale, const render::LayerCompositeSettings& layer, uint32_t mode,
                      const StereoSwitches& switches);
  // Copies the frame layers present_native just drew into eye 0 or 1's textures; false with
  // SDL's error set when a copy fails.
  bool retain_stereo_eye(uint32_t eye);
  // The stereo failure report: "stereo failure: " + text + ": " + SDL's error, with the GPU
  // trace or `result`; nothing otherwise.
  void report_stereo_failure(std::string_view text, bool result) const;
  // Drops the frame-to-frame motion state, so that a mono frame after a stereo failure starts
  // clean.
  void roll_back_stereo_history();
  // Whether this frame's scene submission went to the stereo scene.
  bool stereo_scene_submitted() const;
  // The MSAA sample count of both submitted eyes (0 when none or when they differ).
  uint32_t stereo_msaa_samples() const;
  // Resolves both eyes' retained MSAA samples with the frame's final palette.
  bool resolve_stereo_msaa_palette(std::span<const render::Rgba8> palette);
  // Clears the marks of eyes present_native drew straight into their textures.
  void clear_eye_presented();
  // Stereo frames presented by this window.
  uint64_t stereo_presentation_count() const;

  // --- Upload, sizing and pacing ---

  // Uploads and shows a frame of the window's current canvas size (w x h x 4 bytes, R, G, B,
  // A), unless `already_on_gpu`. Throws std::invalid_argument "RGBA presentation size mismatch"
  // for a frame of another size (nothing changes), std::runtime_error for SDL failures.
  void present_rgba_pixels(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                           bool already_on_gpu, bool touch_overlay, bool skip_upscaler,
                           bool allow_capture);
  // Presents a ready RGBA frame, resizing the canvas to it. Throws std::invalid_argument
  // "RGBA presentation size mismatch" when the span is not width x height x 4 bytes, before
  // anything changes.
  void present_rgba(uint32_t width, uint32_t height, std::span<const uint8_t> pixels);
  // Sizes the canvas textures (and, when windowed, the window) to a new canvas; nothing for the
  // current size. On failure the old canvas stays in place.
  void ensure_dimensions(uint32_t width, uint32_t height);
  void set_windowed_size(uint32_t width, uint32_t height);
  // The window size the user left the window at (0 by 0 when none); it wins over the scale.
  uint16_t saved_window_width() const;
  uint16_t saved_window_height() const;
  void set_saved_window_size(uint16_t width, uint16_t height);
  // The canvas width of a display mode; FIT TO SCREEN follows the window's shape.
  uint32_t canvas_width(simulation::DisplayMode mode);
  void ensure_bloom_texture(uint32_t width, uint32_t height);
  void ensure_1440p_model_textures(uint32_t width, uint32_t height);
  // The GPU texture behind an SDL texture of this renderer, or null.
  void* effect_texture(SDL_Texture* texture) const;
  // Runs the queued pacing wait (after flushing the renderer), if one is queued.
  void pace_present();
  // Queues the wait that pace_present runs just before the next SDL present.
  void queue_pace(std::function<void()> wait);
  // Drops a queued wait and zeroes the measured pacing time.
  void drop_pending_pace();
  // Nanoseconds spent in pacing waits since the last drop_pending_pace.
  uint64_t pace_total_ns() const;

  // --- Plain UI frames and window services ---

  // Shows a menu-only frame without effects; an unchanged frame is not uploaded again.
  // Throws std::invalid_argument "Plain UI pixel extent mismatch" for a frame whose pixel plane
  // does not match its size (before anything changes), std::runtime_error for SDL failures.
  void present_plain_ui(const render::Framebuffer& frame, std::span<const render::Rgba8> palette,
                        bool allow_capture);
  // Writes the current frame as a 24-bit BMP, whole or not at all. Throws std::runtime_error
  // when no frame of the canvas size has been presented or the file cannot be written.
  void save_bmp(const std::filesystem::path& path);
  // The title shows " [message]" for two seconds.
  void show_temporary_status(std::string_view message);
  void set_frame_debug_status(bool frozen, uint64_t index, uint64_t count);
  // Drops every frame-to-frame history; `full` also advances the full-reset epoch.
  void reset_temporal_history(bool full);
  // Drops the frame-persistence and adaptive-exposure histories of the software presentation:
  // the render options they were built under changed.
  void drop_effect_histories();
  void toggle_fullscreen();
  bool fullscreen() const;
  TouchOverlayLayout touch_layout() const;
  bool native_gpu_enabled() const;
  bool metal_hardware_ray_tracing_available() const;
  bool taa_enabled() const;
  // Keeps only the back-ends this platform offers; a change re-creates a GPU renderer.
  void set_renderer_backend(render::RendererBackend backend);
  // The current RGBA frame (width x height x 4 bytes of the canvas), empty before the first. A
  // frame presented on the GPU is read back on the first call after it; when that fails the
  // result is empty (one warning per renderer) and the next call tries again.
  std::span<const uint8_t> rgba() const;

  // --- Shadow and reflection submission ---
  // The frame's ray-traced lighting, rendered on the GPU next to the scene for the native road.
  // None of these throws but stereo_shadow_gpu_geometry; false means nothing is resident (the
  // back-end keeps its reason) and the driver falls back.

  // The frame's shadow mask: portable compute shadows, or with `hardware` a hardware ray tracer,
  // which with `resident_casters` traces the triangles the GPU scene produced.
  bool submit_shadows(const render::shadows::Scene& scene, render::shadows::Camera camera,
                      render::shadows::Vec3 light,
                      std::optional<render::shadows::ReceiverPlane> receiver, bool hardware,
                      bool resident_casters);
  // The same for eye 0 or 1 of a stereo frame.
  bool submit_stereo_shadows(uint32_t eye, const render::shadows::Scene& scene,
                             render::shadows::Camera camera, render::shadows::Vec3 light,
                             std::optional<render::shadows::ReceiverPlane> receiver, bool hardware,
                             bool resident_casters);
  // Whether the last hardware shadow pass (of an eye) traced the resident casters. An eye above
  // 1 throws std::out_of_range "array::at".
  bool shadow_gpu_geometry() const;
  bool stereo_shadow_gpu_geometry(uint32_t eye) const;
  // The casters the last scene submission left resident for the hardware passes (see
  // resident_caster_count in ray_submission_context.h).
  uint64_t resident_caster_count() const;
  // The frame's reflections in `slot` (0 left eye, 1 right eye, 2 or more mono) through the
  // scene's resident ray geometry; `palette` must have 256 entries.
  bool submit_reflections(render::shadows::Camera camera, std::span<const render::Rgba8> palette,
                          uint32_t slot, render::Effect material,
                          const render::GpuBackgroundDraw* background,
                          std::optional<render::shadows::ReceiverPlane> receiver,
                          const render::shadows::RayWater* water, uint8_t quality);
  // The back-ends behind these calls, for the driver's read-backs and statuses.
  RaySubmissions& ray_submissions();

  // --- State the driver reads and sets ---

  SDL_Window* sdl_window() const;
  SDL_Renderer* sdl_renderer() const;
  simulation::RendererMode renderer_mode() const;
  render::RendererBackend renderer_backend() const;
  // Returns the fallback reason of the last GPU request and clears it.
  RendererFallbackReason take_renderer_fallback_reason();
  void set_startup_trace(StartupTrace* trace);
  // Not owned; null uses the default touch layout.
  void set_touch_settings(const TouchLayoutConfig* settings);
  // What draws the touch overlay over a frame presented with one; none draws nothing.
  void set_touch_overlay_drawer(TouchOverlayDrawer drawer);
  // Set before destruction when the process ends normally.
  void set_clean_exit(bool clean);
  uint16_t sr_unavailable() const;
  void set_sr_unavailable(uint16_t value);
  bool sr_platform_requested() const;
  void set_sr_platform_requested(bool requested);
  bool sr_platform_changed() const;
  void set_sr_platform_changed(bool changed);
  // Whether STEREO_OUTPUT 9 can be shown: never on this platform. The reason is printed (and
  // marked in the start-up trace) once per renderer.
  bool sr_platform_ready();
  render::RowWorkers& row_workers();
  PresentationSettings& settings();
  const PresentationSettings& settings() const;
  // SDL's scale mode for the canvas texture, applied at once when it changes.
  uint8_t texture_scale_mode() const;
  void set_texture_scale_mode(uint8_t mode);
  bool vsync() const;
  void set_vsync(bool on);
  bool integer_scaling() const;
  // Re-applies the logical presentation when the value changes.
  void set_integer_scaling(bool on);
  uint32_t logical_width() const;
  uint32_t logical_height() const;
  uint32_t frame_scale() const;
  void set_frame_scale(uint32_t scale);
  uint64_t presented_count() const;
  bool gpu_renderer() const;
  uint32_t gpu_vendor_id() const;
  // Whether the last SDL present succeeded.
  bool last_present_succeeded() const;
  // Counters of reset_temporal_history: every call, and the full resets.
  uint64_t history_epoch() const;
  uint64_t full_reset_epoch() const;
  // How often drop_effect_histories ran.
  uint64_t effect_history_drops() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvane::app
