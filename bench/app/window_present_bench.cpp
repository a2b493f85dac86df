// Uploading and presenting a 1024 x 896 RGBA frame (the console picture at render scale 4) on the
// software renderer, headless: the texture upload, the draw through the logical presentation and
// the SDL present, with and without the copy into the window's frame buffer.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/window/window.h"

namespace {

using zorvane::app::Window;

constexpr uint32_t kWidth = 1024;
constexpr uint32_t kHeight = 896;

// SDL's video subsystem and a software window, once per program.
Window& window() {
  static const bool video = [] {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
  }();
  (void)video;
  static const std::unique_ptr<Window> instance =
      std::make_unique<Window>(zorvane::simulation::RendererMode::kSoftware, nullptr, false,
                               zorvane::render::RendererBackend::kAuto, nullptr, false, 0, 0);
  return *instance;
}

std::vector<uint8_t> frame() {
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  return pixels;
}

// What every frame of the software road ends in: upload, draw, present.
void upload_and_present(benchmark::State& state) {
  Window& target = window();
  const std::vector<uint8_t> pixels = frame();
  target.ensure_dimensions(kWidth, kHeight);
  for (auto _ : state) {
    target.present_rgba_pixels(kWidth, kHeight, pixels, false, false, false, true);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(upload_and_present)->Unit(benchmark::kMillisecond);

// The public entry for a ready frame: the copy into the window's buffer, then the same.
void present_rgba(benchmark::State& state) {
  Window& target = window();
  const std::vector<uint8_t> pixels = frame();
  for (auto _ : state) target.present_rgba(kWidth, kHeight, pixels);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(present_rgba)->Unit(benchmark::kMillisecond);

}  // namespace
