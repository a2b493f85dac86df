// Construction, the renderer's lifecycle and destruction.
#include "app/window/window.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "app/shell/startup_trace.h"
#include "app/window/gpu_launch_guard.h"
#include "app/window/gpu_renderer_creation.h"
#include "app/window/window_environment.h"
#include "app/window/window_geometry.h"
#include "app/window/window_icon.h"
#include "app/window/window_state.h"
#include "app/window/window_title.h"
#include "diagnostics/trace.h"
#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/sdl_gpu_preparation.h"

namespace zorvane::app {

// Must be called straight after the failing SDL call, because a later one may replace the error
// text. The text is copied into the exception, so clean-up calls made while it travels cannot
// change it.
void throw_sdl_error(const std::string& prefix) {
  throw std::runtime_error(prefix + SDL_GetError());
}

// Returns false when either SDL call fails, and leaves the viewport alone when the first one does.
// The size shown comes from logical_presentation_size, so it may differ from the size passed in.
bool Window::Impl::apply_logical_presentation(uint32_t width, uint32_t height) const {
  const PixelSize shown = logical_presentation_size(width, height);
  SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_LETTERBOX;
  switch (presentation_fit(integer_scaling, settings.fit_to_window)) {
    case PresentationFit::kIntegerScale:
      mode = SDL_LOGICAL_PRESENTATION_INTEGER_SCALE;
      break;
    case PresentationFit::kStretch:
      mode = SDL_LOGICAL_PRESENTATION_STRETCH;
      break;
    case PresentationFit::kLetterbox:
      break;
  }
  // The viewport is set again with it: SDL would otherwise place the next drawing by the
  // presentation this one replaces.
  return SDL_SetRenderLogicalPresentation(renderer, static_cast<int>(shown.width),
                                          static_cast<int>(shown.height), mode) &&
         SDL_SetRenderViewport(renderer, nullptr);
}

SDL_Texture* Window::Impl::create_streaming_texture(uint32_t width, uint32_t height) const {
  // Sets an SDL error of its own, so that a caller that reports SDL_GetError names the bad size.
  // 16384 is still accepted; 0 and 16385 are not.
  if (width == 0 || height == 0 || width > 16384 || height > 16384) {
    SDL_SetError("texture size %ux%u is out of range", width, height);
    return nullptr;
  }
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                        static_cast<int>(width), static_cast<int>(height));
  // Frames are opaque: copying them unblended shows the same picture, and the software
  // renderer's blending blitter would cost several times the upload.
  if (texture != nullptr) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  return texture;
}

// Has to run before SDL_DestroyRenderer, which frees its renderer's textures itself; run
// afterwards, it would destroy them a second time.
void Window::Impl::destroy_canvas_textures() {
  destroy_texture(bloom_texture);
  destroy_texture(frame_texture);
  destroy_texture(model_layer_upload);
  destroy_texture(model_layer_target);
}

namespace {

render::RendererBackend sanitized(render::RendererBackend backend) {
  return supported_renderer_backend(backend);
}

// The software renderer draws into the window's surface. Unless told otherwise SDL shows that
// surface through an accelerated renderer of its own: a second renderer that copies every frame
// again and, on a machine without a GPU driver, starts a GL rasteriser that takes about a second.
// Where the video driver can take the surface itself it now does; where it cannot, SDL still
// uses its renderer. A user's SDL_FRAMEBUFFER_ACCELERATION in the environment still wins.
void present_software_surface_directly() {
  // The result is not checked: a refusal only leaves the value from the environment in force.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

}  // namespace

// Stores the settings first, because recreate_renderer reads them, then makes the window and last
// the renderer. An exception from any step after the window exists is cleaned up here, since the
// destructor does not run for an object whose constructor throws.
Window::Window(simulation::RendererMode mode, DlssHost* dlss_host, bool sr_platform_requested,
               render::RendererBackend backend, GpuLaunchGuard* launch_guard, bool fullscreen,
               uint16_t saved_width, uint16_t saved_height)
    : impl_(std::make_unique<Impl>()) {
  Impl& w = *impl_;
  w.saved_window_width = saved_width;
  w.saved_window_height = saved_height;
  w.dlss_host = dlss_host;
  w.launch_guard = launch_guard;
  w.sr_platform_requested = sr_platform_requested;
  // A platform asked for at the start counts as a pending change until recreate_renderer succeeds
  // in making a GPU renderer.
  w.sr_platform_changed = sr_platform_requested;
  w.renderer_backend = sanitized(backend);

  // Without a usable value in the two variables, the workers keep their own default count.
  if (const auto workers =
          parse_row_worker_count(diagnostics::environment_value("ZORVANE_RENDER_THREADS"),
                                 diagnostics::environment_value("ZORVANE_PRESENT_WORKERS"))) {
    w.row_workers.set_worker_count(*workers);
  }

  PixelSize size{1024, 896};
  // Both sides must be known: a saved 1280x0 falls back to 1024x896. The test size below overrides
  // either, but only in a test run and only when its text parses.
  if (saved_width != 0 && saved_height != 0) size = {saved_width, saved_height};
  const char* test_size_text = diagnostics::environment_value("ZORVANE_TEST_WINDOW_SIZE");
  if (diagnostics::test_run() && test_size_text != nullptr) {
    if (const auto test_size = parse_test_window_size(test_size_text)) size = *test_size;
  }

  const bool hidden = diagnostics::environment_switch("ZORVANE_TEST_HIDDEN");
  SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE;
  if (hidden) flags |= SDL_WINDOW_HIDDEN;
  // Hidden wins over fullscreen, so a hidden run does not take over the display.
  if (fullscreen && !hidden) flags |= SDL_WINDOW_FULLSCREEN;
  // SDL needs text that ends in a null character, which the string guarantees; it has to live
  // until the window is created.
  const std::string title(kWindowTitle);
  w.window = trace_startup_work("window-create", [&] {
    return SDL_CreateWindow(title.c_str(), static_cast<int>(size.width),
                            static_cast<int>(size.height), flags);
  });
  if (w.window == nullptr) throw_sdl_error("SDL_CreateWindow: ");

  try {
    set_window_icon(w.window);
    recreate_renderer(mode);
    if (!hidden) SDL_ShowWindow(w.window);
    // Window changes may be carried out later by the window system; waiting here makes the size
    // read below the settled one.
    SDL_SyncWindow(w.window);
    // Prints the size the window really got, in pixels, whenever the variable is set, even if its
    // text was not applied.
    if (test_size_text != nullptr) {
      int pixel_width = 0;
      int pixel_height = 0;
      SDL_GetWindowSizeInPixels(w.window, &pixel_width, &pixel_height);
      diagnostics::write_line("test-window-pixels: " + std::to_string(pixel_width) + "x" +
                              std::to_string(pixel_height));
    }
    // Shows a black picture once the window is up. Failures are ignored here, because
    // recreate_renderer has already cleared this renderer and would have thrown.
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderPresent(w.renderer);
    SDL_SyncWindow(w.window);
  } catch (...) {
    // Takes things down in the order of the destructor: GPU objects and textures while the
    // renderer exists, then the renderer, then the window. The renderer may be null here if its
    // creation was what failed.
    release_renderer_resources();
    w.destroy_canvas_textures();
    if (w.renderer != nullptr) SDL_DestroyRenderer(w.renderer);
    SDL_DestroyWindow(w.window);
    throw;
  }
}

// The order matters: objects bound to the device go before the renderer that owns it, and the
// renderer goes before its window.
Window::~Window() {
  Impl& w = *impl_;
  report_stereo_presentation_count(w.stereo);
  trace_startup_work("renderer-resource-release", [&] { release_renderer_resources(); });
  // Nothing to shut down: the upscaler runtime does not exist on this platform.
  trace_startup_work("dlss-shutdown", [] {});
  w.destroy_canvas_textures();
  trace_startup_work("renderer-destroy", [&] {
    if (w.renderer != nullptr) SDL_DestroyRenderer(w.renderer);
    w.renderer = nullptr;
  });
  trace_startup_work("window-destroy", [&] { SDL_DestroyWindow(w.window); });
  // Comes last, so a crash during the teardown, or an exit not marked clean, leaves the guard
  // armed.
  if (w.clean_exit && w.launch_guard != nullptr) w.launch_guard->disarm();
}

// Replaces the renderer in place: everything bound to the old one is released, a GPU renderer is
// tried if asked for, and software is the fallback. What the old renderer held, such as vsync,
// logical size and frame texture, is then set up again from the stored values. Throws when not
// even the software renderer can be set up.
void Window::recreate_renderer(simulation::RendererMode mode) {
  Impl& w = *impl_;
  using simulation::RendererMode;
  // The guard is armed before the first GPU call, so that a crash inside the driver is already
  // covered. Without a guard the GPU is used unprotected; a guard that cannot be armed forces
  // software.
  if (mode == RendererMode::kGpu && w.launch_guard != nullptr && !w.launch_guard->arm()) {
    diagnostics::write_line("GPU recovery journal unavailable; remaining on Software");
    w.renderer_fallback_reason = RendererFallbackReason::kJournalUnavailable;
    mode = RendererMode::kSoftware;
  }

  // Must come before gpu_renderer is cleared below: the release reads that flag to find the old
  // device, and with the flag already false the objects bound to it would be left behind.
  release_renderer_resources();
  reset_temporal_history(true);
  w.gpu_renderer = false;
  w.effects_fallback_reported = false;
  w.direct_trace_printed = false;
  w.presentation.reset_reports();
  w.direct_presented = false;
  w.destroy_canvas_textures();
  if (w.renderer != nullptr) SDL_DestroyRenderer(w.renderer);
  // Cleared at once, so that an exception further down does not make the constructor's handler
  // destroy the same renderer again.
  w.renderer = nullptr;

  // Stays false on the dummy driver and in software mode; only create_gpu_renderer can allow
  // binning.
  bool bins_allowed = false;
  if (mode == RendererMode::kGpu) {
    const char* video = SDL_GetCurrentVideoDriver();
    if (video != nullptr && std::string_view(video) == "dummy") {
      // SDL's own choice of renderer; it counts as the GPU mode when it exists. Only the GPU
      // renderer's creation from its properties is a traced start-up step.
      w.renderer = SDL_CreateRenderer(w.window, nullptr);
    } else {
      const GpuRendererAttempt attempt = create_gpu_renderer(w.window, w.renderer_backend);
      w.renderer = attempt.renderer;
      bins_allowed = attempt.bins_allowed;
    }
    if (w.renderer == nullptr) {
      // The error text is read before any other SDL call can replace it. Changing the mode here
      // sends the code on into the software branch below.
      diagnostics::write_line(std::string("SDL GPU unavailable: ") + SDL_GetError() +
                              "; using native renderer fallback");
      w.renderer_fallback_reason = RendererFallbackReason::kGpuUnavailable;
      mode = RendererMode::kSoftware;
    }
  }
  // Reached both when software was asked for and when the GPU attempt gave nothing. The hint has
  // to be set before the renderer is created to have an effect on it.
  if (w.renderer == nullptr) {
    present_software_surface_directly();
    w.renderer = SDL_CreateRenderer(w.window, "software");
    if (w.renderer == nullptr) throw_sdl_error("SDL_CreateRenderer: ");
  }
  // A fallback to software leaves the change pending, so a later switch to the GPU can still see
  // it.
  if (mode == RendererMode::kGpu) w.sr_platform_changed = false;
  w.renderer_mode = mode;

  // The property exists only for a renderer built on SDL's GPU API. So gpu_renderer can be false
  // while the mode is kGpu, as when the dummy driver gives a renderer without a device.
  auto* const device = static_cast<SDL_GPUDevice*>(SDL_GetPointerProperty(
      SDL_GetRendererProperties(w.renderer), SDL_PROP_RENDERER_GPU_DEVICE_POINTER, nullptr));
  w.gpu_renderer = device != nullptr;

  if (diagnostics::test_run()) {
    print_renderer_picker(w.renderer, w.renderer_backend, mode == RendererMode::kGpu, device);
    if (diagnostics::environment_switch("ZORVANE_TEST_REQUIRE_CLEAN_RUNTIME")) {
      diagnostics::write_line("test-graphics-runtime: no-legacy-injector");
    }
  }
  // Reset first, so that a switch to software does not keep the vendor of the old device.
  w.gpu_vendor_id = 0;
  const char* gpu_driver = nullptr;
  if (device != nullptr) {
    w.gpu_vendor_id = static_cast<uint32_t>(
        SDL_GetNumberProperty(SDL_GetGPUDeviceProperties(device), render::kVendorIdProperty, 0));
    gpu_driver = SDL_GetGPUDeviceDriver(device);
  }
  // Binning is for real Vulkan devices only.
  w.gpu_bins = bins_allowed && w.gpu_renderer &&
               !diagnostics::environment_switch("ZORVANE_DISABLE_GPU_BINS") &&
               gpu_driver != nullptr && std::string_view(gpu_driver) == "vulkan";

  // Vsync belongs to the renderer and is lost with it, so the stored choice is applied again.
  // Failure is not fatal, because a driver may not support it.
  trace_startup_work("renderer-vsync", [&] { SDL_SetRenderVSync(w.renderer, w.vsync ? 1 : 0); });
  if (!w.apply_logical_presentation(w.logical_width, w.logical_height)) {
    throw_sdl_error("SDL_SetRenderLogicalPresentation: ");
  }
  // The old frame texture went with the old renderer. Presentation needs a new one, so failure
  // ends the switch.
  w.frame_texture = w.create_streaming_texture(w.logical_width, w.logical_height);
  if (w.frame_texture == nullptr) throw_sdl_error("SDL_CreateTexture: ");
  SDL_SetTextureScaleMode(w.frame_texture, static_cast<SDL_ScaleMode>(w.texture_scale_mode));

  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  // The first real use of the new renderer: a failure here throws instead of leaving a renderer
  // that cannot draw.
  if (!SDL_RenderClear(w.renderer)) throw_sdl_error("SDL_RenderClear after renderer switch: ");
  trace_startup_work("renderer-black-present", [&] { SDL_RenderPresent(w.renderer); });
  trace_startup_work("renderer-window-sync", [&] { SDL_SyncWindow(w.window); });

  w.model_layer_presented = false;
  // Software disarms the guard only after its first picture was presented. A GPU renderer keeps it
  // armed until a clean exit.
  if (mode == RendererMode::kSoftware && w.launch_guard != nullptr) w.launch_guard->disarm();
  // The model layer textures were destroyed above, so the key of their old contents must not match
  // the next frame.
  w.model_layer_key = {};
}

// Needs the old renderer still alive, if there is one. It can run twice in a row:
// recreate_renderer starts with it, and when that throws, the constructor's handler calls it again
// with the renderer already null. Each step therefore has to accept things that are already
// released.
void Window::release_renderer_resources() {
  Impl& w = *impl_;
  w.direct_presented = false;
  // Every GPU object bound to the renderer's device goes first, the passes of the current run
  // included: a renderer made later may get a new device at the same address, and an object
  // still bound to the old one would use buffers that no longer exist.
  if (w.renderer != nullptr && w.gpu_renderer) {
    render::release_device_objects(static_cast<SDL_GPUDevice*>(effect_device()));
  }
  release_sr_platform();
  w.sr_unavailable_reported = false;
  destroy_texture(w.plain_ui_texture);
  // The texture is gone, so the record of what it held is dropped with it and the next use uploads
  // again.
  w.plain_ui_pixels.invalidate();
  w.plain_ui_uploaded = false;
  release_camera_resources();
  w.temporal.release();
  w.native.release();
  w.scene_raster.release_device();
  w.stereo.release_device();
  release_stereo_textures();
  w.rays.release_device();
  w.submitted_ray_scenes = {};
  if (diagnostics::kTraceGpu.on()) {
    diagnostics::write_line("gpu-lifecycle: rendering resources released");
  }
}

// The stereo display platform does not exist here: nothing to release.
void Window::release_sr_platform() {}
// Covers the textures of both owners, the native road's eye frames and blooms and the stereo
// road's own. The sizes and presented marks are reset with them, so that nothing takes the old
// textures as still there.
void Window::release_stereo_textures() {
  NativeRoad& road = impl_->native;
  for (SDL_Texture*& texture : road.eye_frame_textures) destroy_texture(texture);
  for (SDL_Texture*& texture : road.eye_bloom_textures) destroy_texture(texture);
  road.eye_texture_size = {};
  road.eye_presented = {};
  road.submission.stereo = false;
  impl_->stereo.destroy_textures();
}

// What the pointer refers to depends on gpu_renderer: an SDL_GPUDevice when it is set, otherwise a
// Direct3D 11 device. It is null when the renderer has no such device.
void* Window::effect_device() const {
  const SDL_PropertiesID properties = SDL_GetRendererProperties(impl_->renderer);
  if (impl_->gpu_renderer) {
    return SDL_GetPointerProperty(properties, SDL_PROP_RENDERER_GPU_DEVICE_POINTER, nullptr);
  }
  return SDL_GetPointerProperty(properties, "SDL.renderer.d3d11.device", nullptr);
}

bool Window::finish_gpu_work() {
  auto* const device = static_cast<SDL_GPUDevice*>(effect_device());
  // SDL_SetError returns false, so this line records the reason and reports the failure at once.
  if (device == nullptr) return SDL_SetError("the renderer has no GPU device");
  // Flushing first hands SDL's queued drawing to the device; waiting alone would not cover
  // commands still held in the queue.
  return SDL_FlushRenderer(impl_->renderer) && SDL_WaitForGPUIdle(device);
}

// --- Plain state ---

SDL_Window* Window::sdl_window() const {
  return impl_->window;
}
SDL_Renderer* Window::sdl_renderer() const {
  return impl_->renderer;
}
simulation::RendererMode Window::renderer_mode() const {
  return impl_->renderer_mode;
}
render::RendererBackend Window::renderer_backend() const {
  return impl_->renderer_backend;
}
// Reading clears the reason, so one fallback is reported to one caller only.
RendererFallbackReason Window::take_renderer_fallback_reason() {
  const RendererFallbackReason reason = impl_->renderer_fallback_reason;
  impl_->renderer_fallback_reason = RendererFallbackReason::kNone;
  return reason;
}
// Only the pointer is kept, so the trace must outlive its use by the window.
void Window::set_startup_trace(StartupTrace* trace) {
  impl_->startup_trace = trace;
}
void Window::set_touch_settings(const TouchLayoutConfig* settings) {
  impl_->touch_settings = settings;
}

void Window::set_touch_overlay_drawer(TouchOverlayDrawer drawer) {
  impl_->touch_overlay_drawer = std::move(drawer);
}
// Read by the destructor, so it has to be set before the window is destroyed; otherwise the launch
// guard stays armed.
void Window::set_clean_exit(bool clean) {
  impl_->clean_exit = clean;
}
uint16_t Window::sr_unavailable() const {
  return impl_->sr_unavailable;
}
void Window::set_sr_unavailable(uint16_t value) {
  impl_->sr_unavailable = value;
}
bool Window::sr_platform_requested() const {
  return impl_->sr_platform_requested;
}
void Window::set_sr_platform_requested(bool requested) {
  impl_->sr_platform_requested = requested;
}
bool Window::sr_platform_changed() const {
  return impl_->sr_platform_changed;
}
void Window::set_sr_platform_changed(bool changed) {
  impl_->sr_platform_changed = changed;
}
render::RowWorkers& Window::row_workers() {
  return impl_->row_workers;
}
// Changing a setting through this reference does not touch the renderer. A new fit_to_window, for
// example, shows only when apply_logical_presentation runs again.
PresentationSettings& Window::settings() {
  return impl_->settings;
}
const PresentationSettings& Window::settings() const {
  return impl_->settings;
}
uint8_t Window::texture_scale_mode() const {
  return impl_->texture_scale_mode;
}
void Window::set_texture_scale_mode(uint8_t mode) {
  if (mode == impl_->texture_scale_mode) return;
  // Stored even when there is no texture yet; recreate_renderer applies it to the one it creates.
  impl_->texture_scale_mode = mode;
  if (impl_->frame_texture != nullptr) {
    SDL_SetTextureScaleMode(impl_->frame_texture, static_cast<SDL_ScaleMode>(mode));
  }
}
bool Window::vsync() const {
  return impl_->vsync;
}
void Window::set_vsync(bool on) {
  if (on == impl_->vsync) return;
  impl_->vsync = on;
  // The result is not checked, so vsync() tells what was asked for, not what the driver granted.
  if (impl_->renderer != nullptr) SDL_SetRenderVSync(impl_->renderer, on ? 1 : 0);
}
bool Window::integer_scaling() const {
  return impl_->integer_scaling;
}
void Window::set_integer_scaling(bool on) {
  Impl& w = *impl_;
  if (on == w.integer_scaling) return;
  w.integer_scaling = on;
  // Before a logical size is known there is nothing to apply; recreate_renderer picks up the
  // stored choice later.
  if (w.renderer != nullptr && w.logical_width != 0 && w.logical_height != 0) {
    w.apply_logical_presentation(w.logical_width, w.logical_height);
  }
}
uint32_t Window::logical_width() const {
  return impl_->logical_width;
}
uint32_t Window::logical_height() const {
  return impl_->logical_height;
}
uint32_t Window::frame_scale() const {
  return impl_->frame_scale;
}
void Window::set_frame_scale(uint32_t scale) {
  // A scale of 0 is stored as 1, so frame_scale() does not return a zero set through here.
  impl_->frame_scale = scale == 0 ? 1 : scale;
}
uint64_t Window::presented_count() const {
  return impl_->presented_count;
}
bool Window::gpu_renderer() const {
  return impl_->gpu_renderer;
}
uint32_t Window::gpu_vendor_id() const {
  return impl_->gpu_vendor_id;
}
bool Window::last_present_succeeded() const {
  return impl_->last_present_succeeded;
}
uint64_t Window::history_epoch() const {
  return impl_->history_epoch;
}
uint64_t Window::full_reset_epoch() const {
  return impl_->full_reset_epoch;
}
uint64_t Window::effect_history_drops() const {
  return impl_->effect_history_drops;
}

}  // namespace zorvane::app
