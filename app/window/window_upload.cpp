// Every presented frame ends here: the upload into the canvas textures, the draw through the
// logical presentation, the pacing wait and the SDL present; and the sizing of the canvas and the
// window to it.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/window/presentation_capture.h"
#include "app/window/window.h"
#include "app/window/window_environment.h"
#include "app/window/window_geometry.h"
#include "app/window/window_state.h"
#include "app/window/window_title.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

using Clock = std::chrono::steady_clock;

int64_t microseconds(Clock::duration duration) {
  return std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
}

bool rgba_size_matches(uint32_t width, uint32_t height, size_t bytes) {
  // The pixel count fits 64 bits; times four it may not (both sides 2^31 or more), so the byte
  // count is divided instead.
  return bytes % 4 == 0 && uint64_t{width} * height == bytes / 4;
}

// ZORVANE_TEST_FRAMES as a number; 0 when it is not one.
uint64_t test_frame_count() {
  const char* text = diagnostics::environment_value("ZORVANE_TEST_FRAMES");
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  return *end == '\0' ? value : 0;
}

// Presents the target stretched over w by h logical units. The viewport is set again at once:
// SDL would otherwise place the next drawing by the presentation it replaces.
void set_stretched_presentation(const Window::Impl& w, float width, float height) {
  if (!SDL_SetRenderLogicalPresentation(w.renderer, static_cast<int>(width),
                                        static_cast<int>(height),
                                        SDL_LOGICAL_PRESENTATION_STRETCH) ||
      !SDL_SetRenderViewport(w.renderer, nullptr)) {
    throw_sdl_error("");
  }
}

// The touch controls laid out for a target of w by h points, drawn with the renderer as it
// stands; nothing without a drawer.
void draw_touch_controls(const Window::Impl& w, const TouchOverlayLayout& layout) {
  if (!w.touch_overlay_drawer) return;
  w.touch_overlay_drawer(w.renderer, layout, w.settings.show_touch_overlay,
                         w.settings.highlighted_touch_group, w.settings.touch_notice);
}

TouchOverlayLayout capture_touch_layout(const Window::Impl& w, float width, float height) {
  const TouchLayoutConfig defaults{};
  const TouchLayoutConfig& config = w.touch_settings != nullptr ? *w.touch_settings : defaults;
  return TouchOverlayLayout::make(width, height, {0.0f, 0.0f, width, height}, config);
}

// Redraws the presented picture (the bloom layer and the touch controls) into a texture of the
// canvas presentation's size, or with ZORVANE_CAPTURE_PRESENTATION_DRAWABLE of the renderer's
// output size, reads it back and saves it: a sequence frame beside the path, the final frame at
// the path.
void capture_presentation(Window::Impl& w, SDL_Texture* picture, uint32_t width, uint32_t height,
                          const std::filesystem::path& base, bool final_frame, bool in_sequence,
                          bool touch_overlay) {
  const bool drawable = diagnostics::environment_switch("ZORVANE_CAPTURE_PRESENTATION_DRAWABLE");
  int capture_width = 0;
  int capture_height = 0;
  SDL_FRect viewport{};
  if (drawable) {
    SDL_GetCurrentRenderOutputSize(w.renderer, &capture_width, &capture_height);
    if (capture_width < 1 || capture_width > 16384 || capture_height < 1 ||
        capture_height > 16384) {
      throw std::runtime_error("Invalid presentation drawable capture extent");
    }
    SDL_GetRenderLogicalPresentationRect(w.renderer, &viewport);
  } else {
    const PixelSize shown = logical_presentation_size(width, height);
    capture_width = static_cast<int>(shown.width);
    capture_height = static_cast<int>(shown.height);
    viewport = {0, 0, static_cast<float>(shown.width), static_cast<float>(shown.height)};
  }

  SDL_Texture* target = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ABGR8888,
                                          SDL_TEXTUREACCESS_TARGET, capture_width, capture_height);
  if (target == nullptr || !SDL_SetRenderTarget(w.renderer, target)) {
    if (target != nullptr) SDL_DestroyTexture(target);
    throw_sdl_error("");
  }
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SDL_RenderTexture(w.renderer, picture, nullptr, &viewport);
  if (w.bloom_layer_active && w.bloom_texture != nullptr) {
    SDL_RenderTexture(w.renderer, w.bloom_texture, nullptr, &viewport);
  }
  if (touch_overlay) {
    draw_touch_controls(w, capture_touch_layout(w, static_cast<float>(capture_width),
                                                static_cast<float>(capture_height)));
  }
  SDL_Surface* pixels = SDL_RenderReadPixels(w.renderer, nullptr);
  const std::string read_error = pixels == nullptr ? SDL_GetError() : "";
  SDL_SetRenderTarget(w.renderer, nullptr);
  SDL_DestroyTexture(target);
  if (pixels == nullptr) throw std::runtime_error(read_error);

  try {
    if (in_sequence) {
      std::filesystem::path frame_path = base;
      frame_path += ".frame-" + std::to_string(w.presented_count) + ".bmp";
      save_surface_bmp(pixels, frame_path);
    }
    if (final_frame) save_surface_bmp(pixels, base);
  } catch (...) {
    SDL_DestroySurface(pixels);
    throw;
  }
  SDL_DestroySurface(pixels);
  if (final_frame && drawable) {
    diagnostics::write_line("presentation-drawable-capture: " + std::to_string(capture_width) +
                            "x" + std::to_string(capture_height) +
                            " raster=" + std::to_string(width) + "x" + std::to_string(height) +
                            " viewport=" + std::to_string(viewport.x) + "," +
                            std::to_string(viewport.y) + "," + std::to_string(viewport.w) + "," +
                            std::to_string(viewport.h));
  }
}

}  // namespace

void Window::present_rgba_pixels(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                                 bool already_on_gpu, bool touch_overlay, bool skip_upscaler,
                                 bool allow_capture) {
  Impl& w = *impl_;
  // The textures are the canvas's size: a frame of any other size would be read past its end or
  // drawn torn, so it is refused before anything changes.
  if (width != w.logical_width || height != w.logical_height ||
      (!already_on_gpu && !rgba_size_matches(width, height, pixels.size()))) {
    throw std::invalid_argument("RGBA presentation size mismatch");
  }
  // The upscaled presentation needs a native device behind a renderer that is not SDL's GPU
  // renderer; that combination does not occur on this platform.
  (void)skip_upscaler;
  const bool cost_trace = diagnostics::environment_switch("ZORVANE_TRACE_GPU_PASS_COST");
  const Clock::time_point start = Clock::now();

  if (w.logical_presentation_dirty) {
    if (!w.apply_logical_presentation(width, height)) throw_sdl_error("");
    w.logical_presentation_dirty = false;
  }
  if (w.status_active && Clock::now() >= w.status_time) {
    w.status_active = false;
    SDL_SetWindowTitle(w.window, std::string(kWindowTitle).c_str());
  }

  std::span<const uint8_t> source = pixels;
  if (w.model_layer_presented) {
    source = w.model_layer.base;
  } else if (w.bloom_layer_active) {
    source = w.bloom_planes[0];
  }
  if (!already_on_gpu) {
    if (!rgba_size_matches(width, height, source.size())) {
      throw std::invalid_argument("RGBA presentation size mismatch");
    }
    if (!SDL_UpdateTexture(w.frame_texture, nullptr, source.data(), static_cast<int>(width * 4))) {
      throw_sdl_error("SDL_UpdateTexture: ");
    }
  }
  const Clock::time_point uploaded = Clock::now();

  SDL_Texture* picture = w.frame_texture;
  if (w.model_layer_presented) {
    ensure_1440p_model_textures(width, height);
    if (!already_on_gpu) {
      if (!rgba_size_matches(width, height, w.model_layer.models.size())) {
        throw std::invalid_argument("RGBA presentation size mismatch");
      }
      if (!SDL_UpdateTexture(w.model_layer_upload, nullptr, w.model_layer.models.data(),
                             static_cast<int>(width * 4))) {
        throw_sdl_error("SDL_UpdateTexture (1440p model): ");
      }
    }
    if (!SDL_SetRenderTarget(w.renderer, w.model_layer_target)) {
      throw_sdl_error("SDL_SetRenderTarget (1440p model): ");
    }
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    SDL_RenderTexture(w.renderer, w.frame_texture, nullptr, nullptr);
    SDL_RenderTexture(w.renderer, w.model_layer_upload, nullptr, nullptr);
    if (!SDL_SetRenderTarget(w.renderer, nullptr)) {
      throw_sdl_error("SDL_SetRenderTarget (window): ");
    }
    picture = w.model_layer_target;
  }

  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  SDL_RenderTexture(w.renderer, picture, nullptr, nullptr);

  if (w.bloom_layer_active) {
    ensure_bloom_texture(width, height);
    if (!already_on_gpu) {
      if (!rgba_size_matches(width, height, w.bloom_planes[1].size()) ||
          !SDL_UpdateTexture(w.bloom_texture, nullptr, w.bloom_planes[1].data(),
                             static_cast<int>(width * 4))) {
        throw_sdl_error("SDL bloom upload: ");
      }
    }
    SDL_RenderTexture(w.renderer, w.bloom_texture, nullptr, nullptr);
  }
  const bool touch_drawn = touch_overlay && w.touch_overlay_drawer;
  if (touch_drawn) {
    // The controls are laid out in window points: the presentation stretches those over the
    // window for their drawing, then goes back to the canvas.
    const TouchOverlayLayout layout = touch_layout();
    set_stretched_presentation(w, layout.width, layout.height);
    draw_touch_controls(w, layout);
    if (!w.apply_logical_presentation(width, height)) throw_sdl_error("");
  }
  const Clock::time_point drawn = Clock::now();

  if (allow_capture && diagnostics::test_run()) {
    if (const char* base = diagnostics::environment_value("ZORVANE_CAPTURE_PRESENTATION_PATH")) {
      ++w.presented_count;
      const bool final_frame = w.presented_count == test_frame_count();
      const bool in_sequence = capture_presentation_sequence_frame(w.presented_count);
      if (final_frame || in_sequence) {
        // A capture is a by-product of the run: one that cannot be written is reported once and
        // the frame is still shown, as the driver does with its own captures.
        try {
          capture_presentation(w, picture, width, height, base, final_frame, in_sequence,
                               touch_overlay);
        } catch (const std::exception& error) {
          SDL_SetRenderTarget(w.renderer, nullptr);
          if (!w.capture_failure_reported) {
            diagnostics::warning(std::string("capture failed: ") + error.what());
          }
          w.capture_failure_reported = true;
        }
      }
    }
  }
  const Clock::time_point captured = Clock::now();

  pace_present();
  const Clock::time_point paced = Clock::now();
  if (touch_drawn) {
    // The letterbox bars are painted at the present: stretched, none cover the controls that
    // lie beside the picture.
    const TouchOverlayLayout layout = touch_layout();
    set_stretched_presentation(w, layout.width, layout.height);
  }
  w.last_present_succeeded = SDL_RenderPresent(w.renderer);
  if (touch_drawn && !w.apply_logical_presentation(width, height)) throw_sdl_error("");
  const Clock::time_point presented = Clock::now();

  if (cost_trace && presented - start >= std::chrono::milliseconds(20)) {
    diagnostics::write_line(
        "gpu-present-cost-us upload=" + std::to_string(microseconds(uploaded - start)) +
        " draw=" + std::to_string(microseconds(drawn - uploaded)) +
        " capture=" + std::to_string(microseconds(captured - drawn)) +
        " pace=" + std::to_string(microseconds(paced - captured)) +
        " present=" + std::to_string(microseconds(presented - paced)));
  }
}

void Window::present_rgba(uint32_t width, uint32_t height, std::span<const uint8_t> pixels) {
  Impl& w = *impl_;
  if (!rgba_size_matches(width, height, pixels.size())) {
    throw std::invalid_argument("RGBA presentation size mismatch");
  }
  w.direct_presented = false;
  ensure_dimensions(width, height);
  w.model_layer_presented = false;
  w.bloom_layer_active = false;
  w.rgba.assign(pixels.begin(), pixels.end());
  present_rgba_pixels(width, height, w.rgba, false, false, false, true);
}

void Window::ensure_dimensions(uint32_t width, uint32_t height) {
  Impl& w = *impl_;
  if (width == w.logical_width && height == w.logical_height) return;
  // The new texture and presentation are made before the old ones go, so a failure leaves the
  // window showing the canvas it had.
  SDL_Texture* texture = w.create_streaming_texture(width, height);
  if (texture == nullptr) throw_sdl_error("SDL_CreateTexture: ");
  SDL_SetTextureScaleMode(texture, static_cast<SDL_ScaleMode>(w.texture_scale_mode));
  if (!w.apply_logical_presentation(width, height)) {
    const std::string error = SDL_GetError();
    SDL_DestroyTexture(texture);
    w.apply_logical_presentation(w.logical_width, w.logical_height);
    throw std::runtime_error("SDL_SetRenderLogicalPresentation: " + error);
  }
  w.destroy_canvas_textures();
  w.frame_texture = texture;
  if (!fullscreen()) set_windowed_size(width, height);
  w.logical_width = width;
  w.logical_height = height;
}

void Window::set_windowed_size(uint32_t width, uint32_t height) {
  Impl& w = *impl_;
  if (w.settings.fit_to_window) {
    SDL_SetWindowAspectRatio(w.window, 0.0f, 0.0f);
    return;
  }
  if (w.saved_window_width != 0 && w.saved_window_height != 0) {
    SDL_SetWindowAspectRatio(w.window, 0.0f, 0.0f);
    SDL_SetWindowSize(w.window, w.saved_window_width, w.saved_window_height);
    return;
  }
  const PixelSize size = scaled_window_size(width, height, w.frame_scale, w.settings.window_scale);
  if (size.width == 0 || size.height == 0) return;
  SDL_SetWindowAspectRatio(w.window, 0.0f, 0.0f);
  SDL_SetWindowSize(w.window, static_cast<int>(size.width), static_cast<int>(size.height));
  // Resizing is asynchronous on some video drivers: a lock set while the old size still holds
  // would fit that size to the new shape instead.
  SDL_SyncWindow(w.window);
  const float aspect = static_cast<float>(size.width) / static_cast<float>(size.height);
  SDL_SetWindowAspectRatio(w.window, aspect, aspect);
}

uint32_t Window::canvas_width(simulation::DisplayMode mode) {
  Impl& w = *impl_;
  const bool fit = mode == simulation::DisplayMode::kFitToScreen;
  if (fit != w.settings.fit_to_window) {
    w.settings.fit_to_window = fit;
    if (w.renderer != nullptr && w.frame_texture != nullptr) {
      w.apply_logical_presentation(w.logical_width, w.logical_height);
    }
  }
  if (fit) {
    int pixel_width = 0;
    int pixel_height = 0;
    if (!SDL_GetWindowSizeInPixels(w.window, &pixel_width, &pixel_height)) return 400;
    return fit_to_screen_canvas_width(pixel_width, pixel_height);
  }
  if (mode != simulation::DisplayMode::kStandard4By3 && diagnostics::test_run()) {
    if (const char* text = diagnostics::environment_value("ZORVANE_TEST_CANVAS_WIDTH")) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(text, &end, 10);
      if (*text != '\0' && *end == '\0' && value >= 256 && value <= 800) {
        return static_cast<uint32_t>(value);
      }
    }
  }
  return display_mode_canvas_width(mode);
}

void Window::ensure_1440p_model_textures(uint32_t width, uint32_t height) {
  Impl& w = *impl_;
  const uint32_t target_width = model_layer_target_width(width, height);
  const std::array<uint32_t, 3> key{width, height, target_width};
  if (w.model_layer_upload != nullptr && w.model_layer_target != nullptr &&
      w.model_layer_key == key) {
    return;
  }
  destroy_texture(w.model_layer_upload);
  destroy_texture(w.model_layer_target);
  w.model_layer_key = {};
  w.model_layer_upload = w.create_streaming_texture(width, height);
  if (w.model_layer_upload != nullptr) {
    w.model_layer_target =
        SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET,
                          static_cast<int>(target_width), 1440);
  }
  if (w.model_layer_upload == nullptr || w.model_layer_target == nullptr) {
    const std::string error = SDL_GetError();
    destroy_texture(w.model_layer_upload);
    destroy_texture(w.model_layer_target);
    throw std::runtime_error("SDL_CreateTexture (1440p model target): " + error);
  }
  SDL_SetTextureScaleMode(w.model_layer_upload, SDL_SCALEMODE_LINEAR);
  SDL_SetTextureBlendMode(w.model_layer_upload, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(w.model_layer_target, SDL_SCALEMODE_LINEAR);
  w.model_layer_key = key;
}

void Window::ensure_bloom_texture(uint32_t width, uint32_t height) {
  Impl& w = *impl_;
  if (w.bloom_texture != nullptr) return;
  SDL_Texture* texture = w.create_streaming_texture(width, height);
  if (texture == nullptr || !SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_LINEAR) ||
      !SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_ADD)) {
    const std::string error = SDL_GetError();
    if (texture != nullptr) SDL_DestroyTexture(texture);
    throw std::runtime_error("SDL bloom texture: " + error);
  }
  w.bloom_texture = texture;
}

void* Window::effect_texture(SDL_Texture* texture) const {
  if (texture == nullptr) return nullptr;
  const SDL_PropertiesID properties = SDL_GetTextureProperties(texture);
  return SDL_GetPointerProperty(
      properties, impl_->gpu_renderer ? "SDL.texture.gpu.texture" : "SDL.texture.d3d11.texture",
      nullptr);
}

void Window::pace_present() {
  Impl& w = *impl_;
  if (!w.pending_pace) return;
  if (!SDL_FlushRenderer(w.renderer)) throw_sdl_error("");
  std::function<void()> wait = std::move(w.pending_pace);
  w.pending_pace = nullptr;
  const Clock::time_point start = Clock::now();
  wait();
  w.pace_total_ns += static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

void Window::queue_pace(std::function<void()> wait) {
  impl_->pending_pace = std::move(wait);
}

void Window::drop_pending_pace() {
  impl_->pending_pace = nullptr;
  impl_->pace_total_ns = 0;
}

uint64_t Window::pace_total_ns() const {
  return impl_->pace_total_ns;
}

}  // namespace zorvane::app
