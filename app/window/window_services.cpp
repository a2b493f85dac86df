// The window's small services beside the presentation roads: the plain UI road, screenshots,
// title texts, full screen, the touch layout, the GPU capability queries and the history reset.
#include <SDL3/SDL.h>

#include <stdexcept>
#include <string>

#include "app/shell/startup_trace.h"
#include "app/window/anti_aliasing_choices.h"
#include "app/window/presentation_capture.h"
#include "app/window/sr_platform_readiness.h"
#include "app/window/window.h"
#include "app/window/window_environment.h"
#include "app/window/window_state.h"
#include "app/window/window_title.h"
#include "diagnostics/trace.h"

namespace zorvane::app {

// Shows a palette frame through its own texture, and skips the upload when the same picture is
// already there. The order is check the frame, fit the texture, convert the pixels, lend the
// texture to present_rgba_pixels, then note whether the upload took.
void Window::present_plain_ui(const render::Framebuffer& frame,
                              std::span<const render::Rgba8> palette, bool allow_capture) {
  Impl& w = *impl_;
  // Checked first, so a malformed frame changes nothing (not even the canvas size).
  if (frame.width == 0 || frame.height == 0 ||
      frame.pixels.size() != uint64_t{frame.width} * frame.height) {
    throw std::invalid_argument("Plain UI pixel extent mismatch");
  }
  ensure_dimensions(frame.width, frame.height);
  // Flags an earlier frame may have left set; this road brings neither a bloom nor a model layer.
  w.direct_presented = false;
  w.bloom_layer_active = false;
  w.model_layer_presented = false;

  float texture_width = 0.0f;
  float texture_height = 0.0f;
  if (w.plain_ui_texture != nullptr) {
    SDL_GetTextureSize(w.plain_ui_texture, &texture_width, &texture_height);
  }
  // The sizes stay 0 when there is no texture, and no accepted frame has a zero side, so a
  // mismatch remakes the texture.
  if (w.plain_ui_texture == nullptr || texture_width != static_cast<float>(frame.width) ||
      texture_height != static_cast<float>(frame.height)) {
    destroy_texture(w.plain_ui_texture);
    // A new texture holds no picture yet, so `retained` below must come out false even if the
    // pixels did not change.
    w.plain_ui_uploaded = false;
    w.plain_ui_texture = w.create_streaming_texture(frame.width, frame.height);
    // The member is null at this point, so the next call tries the creation again.
    if (w.plain_ui_texture == nullptr) throw_sdl_error("");
    SDL_SetTextureScaleMode(w.plain_ui_texture, SDL_SCALEMODE_NEAREST);
  }

  const bool changed = w.plain_ui_pixels.update(frame.width, frame.height, frame.pixels, palette);
  w.rgba = w.plain_ui_pixels.rgba();
  // Unchanged pixels are not enough: the last upload must also have succeeded, or the texture may
  // not hold them.
  const bool retained = w.plain_ui_uploaded && !changed;

  // The plain UI texture stands in for the canvas texture for this one upload.
  struct TextureSwap {
    SDL_Texture*& slot;
    SDL_Texture* saved;
    // Runs on an exception as well, so the canvas slot never keeps pointing at the plain UI
    // texture.
    ~TextureSwap() { slot = saved; }
  } swap{w.frame_texture, w.frame_texture};
  w.frame_texture = w.plain_ui_texture;
  // Cleared before the call so that a throw leaves it false and the next frame uploads in full.
  w.plain_ui_uploaded = false;
  present_rgba_pixels(frame.width, frame.height, w.rgba, retained, false, true, allow_capture);
  w.plain_ui_uploaded = w.last_present_succeeded;

  if (allow_capture && diagnostics::environment_switch("ZORVANE_TRACE_PLAIN_UI")) {
    diagnostics::write_line(std::string("plain-ui-texture: ") +
                            (retained ? "retained" : "uploaded"));
  }
}

// Expects four bytes a pixel: a 256 by 224 canvas needs exactly 229376 bytes, and any other count
// throws.
void Window::save_bmp(const std::filesystem::path& path) {
  Impl& w = *impl_;
  const std::span<const uint8_t> frame = rgba();
  // Before the first frame (or after a canvas change without one) there is nothing of the
  // canvas's size to write: refuse rather than read past the pixels.
  if (frame.size() != uint64_t{w.logical_width} * w.logical_height * 4) {
    throw std::runtime_error("SDL_SaveBMP: no presented frame of " +
                             std::to_string(w.logical_width) + "x" +
                             std::to_string(w.logical_height) + " to save");
  }
  save_rgba_bmp(frame, w.logical_width, w.logical_height, path);
}

void Window::show_temporary_status(std::string_view message) {
  Impl& w = *impl_;
  SDL_SetWindowTitle(w.window, status_title(message).c_str());
  w.status_active = true;
  // A newer message overwrites this time, so the two seconds count from the latest one. The steady
  // clock is not moved by changes to the system time.
  w.status_time = std::chrono::steady_clock::now() + std::chrono::seconds(2);
}

void Window::set_frame_debug_status(bool frozen, uint64_t index, uint64_t count) {
  // Ends a running temporary status, so its stored time no longer applies to the title set here.
  impl_->status_active = false;
  SDL_SetWindowTitle(impl_->window, frame_debug_title(frozen, index, count).c_str());
}

void Window::reset_temporal_history(bool full) {
  // The frame-to-frame histories (motion, models, the temporal anti-aliasing) live on the GPU
  // road; what every road sees is the epoch, which tells their owners to start afresh.
  ++impl_->history_epoch;
  // A full reset advances both counters, a plain one only the first, so a reader of the second can
  // tell them apart.
  if (full) ++impl_->full_reset_epoch;
}

// Resets the software presentation's states at once and counts the drop; unlike
// reset_temporal_history it leaves both epochs alone.
void Window::drop_effect_histories() {
  impl_->presentation.reset_temporal_states();
  ++impl_->effect_history_drops;
}

void Window::toggle_fullscreen() {
  Impl& w = *impl_;
  // Read before the request, since the flags may change with it and the way back needs the old
  // state.
  const bool was_fullscreen = fullscreen();
  if (!SDL_SetWindowFullscreen(w.window, !was_fullscreen)) {
    throw_sdl_error("SDL_SetWindowFullscreen: ");
  }
  // The switch may complete later than the request; waiting here keeps the resize below from
  // meeting a window still in full screen.
  SDL_SyncWindow(w.window);
  if (was_fullscreen) {
    // Leaving full screen sizes the window from the current canvas, which may have changed in the
    // meantime.
    set_windowed_size(w.logical_width, w.logical_height);
    SDL_SyncWindow(w.window);
  }
}

uint16_t Window::saved_window_width() const {
  return impl_->saved_window_width;
}

uint16_t Window::saved_window_height() const {
  return impl_->saved_window_height;
}

void Window::set_saved_window_size(uint16_t width, uint16_t height) {
  impl_->saved_window_width = width;
  impl_->saved_window_height = height;
}

// Asks SDL rather than a stored flag, so a change made outside toggle_fullscreen is seen too.
bool Window::fullscreen() const {
  return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN) != 0;
}

TouchOverlayLayout Window::touch_layout() const {
  const Impl& w = *impl_;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(w.window, &width, &height);
  SDL_Rect safe{0, 0, width, height};
  // On failure the whole window counts as usable.
  if (!SDL_GetWindowSafeArea(w.window, &safe)) safe = {0, 0, width, height};
  const TouchLayoutConfig defaults{};
  const TouchLayoutConfig& config = w.touch_settings != nullptr ? *w.touch_settings : defaults;
  // Position and extent become edges: x 40 with width 800 gives left 40 and right 840.
  const TouchRect area{static_cast<float>(safe.x), static_cast<float>(safe.y),
                       static_cast<float>(safe.x + safe.w), static_cast<float>(safe.y + safe.h)};
  return TouchOverlayLayout::make(static_cast<float>(width), static_cast<float>(height), area,
                                  config);
}

// Each test can only refuse, from the renderer to its device to the shader formats, and the
// environment switches come last.
bool Window::native_gpu_enabled() const {
  const Impl& w = *impl_;
  if (!w.gpu_renderer) return false;
  auto* device = static_cast<SDL_GPUDevice*>(SDL_GetPointerProperty(
      SDL_GetRendererProperties(w.renderer), SDL_PROP_RENDERER_GPU_DEVICE_POINTER, nullptr));
  if (device == nullptr) return false;
  const SDL_GPUShaderFormat formats = SDL_GetGPUShaderFormats(device);
  // One of the three formats is enough.
  if ((formats &
       (SDL_GPU_SHADERFORMAT_SPIRV | SDL_GPU_SHADERFORMAT_DXIL | SDL_GPU_SHADERFORMAT_MSL)) == 0) {
    return false;
  }
  if (diagnostics::environment_switch("ZORVANE_DISABLE_GPU_EFFECTS")) return false;
  // The test switch outweighs ZORVANE_DISABLE_GPU_NATIVE, but not ZORVANE_DISABLE_GPU_EFFECTS,
  // which has already returned.
  return !diagnostics::environment_switch("ZORVANE_DISABLE_GPU_NATIVE") ||
         diagnostics::environment_switch("ZORVANE_TEST_GPU_NATIVE_PIPELINE");
}

// Hardware ray tracing through Metal does not exist on this platform.
bool Window::metal_hardware_ray_tracing_available() const {
  return false;
}

// Answers false on each call. The first call also probes the platform and reports the reason to
// the log and, if there is one, the startup trace; the flag keeps later calls quiet.
bool Window::sr_platform_ready() {
  Impl& w = *impl_;
  if (!w.sr_unavailable_reported) {
    const std::string line = sr_platform_unavailable_line(
        sr_platform_reason(probe_sr_platform(w.renderer, w.window, w.gpu_renderer)));
    diagnostics::write_line(line);
    if (w.startup_trace != nullptr) w.startup_trace->mark(line);
    w.sr_unavailable_reported = true;
  }
  return false;
}

bool Window::taa_enabled() const {
  const PresentationSettings& s = impl_->settings;
  const bool requested = taa_requested(diagnostics::environment_switch("ZORVANE_TEST_TAA"),
                                       s.anti_aliasing_type, s.anti_aliasing_quality);
  // Asked once and used twice, so the TAA and FSR1 decisions rest on the same answer.
  const bool native = native_gpu_enabled();
  // FSR1 takes the temporal road's place when both are chosen.
  return requested && native && !fsr1_active(s.fsr1_mode, native);
}

void Window::set_renderer_backend(render::RendererBackend backend) {
  // Mapped before the comparison, so asking for Metal while AUTO is set counts as no change and
  // rebuilds nothing.
  backend = supported_renderer_backend(backend);
  if (backend == impl_->renderer_backend) return;
  // Stored first because recreate_renderer is handed only the mode. Under the software renderer
  // the choice is merely kept.
  impl_->renderer_backend = backend;
  if (impl_->renderer_mode == simulation::RendererMode::kGpu) {
    recreate_renderer(simulation::RendererMode::kGpu);
  }
}

}  // namespace zorvane::app
