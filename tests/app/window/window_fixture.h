// A headless SDL video subsystem for the window suites, and a window made as the driver makes
// it: Software, no guard, no saved size.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/window/window.h"

namespace zorvane::app {

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The offscreen driver's own framebuffer: the accelerated one would load a GL stack for
    // every test program (most of a second) and leave its allocations behind.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  static std::unique_ptr<Window> software_window(uint16_t saved_width = 0,
                                                 uint16_t saved_height = 0) {
    return std::make_unique<Window>(simulation::RendererMode::kSoftware, nullptr, false,
                                    render::RendererBackend::kAuto, nullptr, false, saved_width,
                                    saved_height);
  }

  // A w by h RGBA frame of one colour.
  static std::vector<uint8_t> solid_frame(uint32_t width, uint32_t height, uint8_t r, uint8_t g,
                                          uint8_t b) {
    std::vector<uint8_t> frame(size_t{width} * height * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
      frame[i] = r;
      frame[i + 1] = g;
      frame[i + 2] = b;
      frame[i + 3] = 255;
    }
    return frame;
  }

  // The window's pixels as last rendered (before the present swapped them away on some
  // back-ends, so tests read right after drawing).
  static SDL_Color pixel_at(Window& window, int x, int y) {
    SDL_Color colour{0, 0, 0, 0};
    const SDL_Rect rect{x, y, 1, 1};
    SDL_Surface* surface = SDL_RenderReadPixels(window.sdl_renderer(), &rect);
    if (surface == nullptr) return colour;
    SDL_ReadSurfacePixel(surface, 0, 0, &colour.r, &colour.g, &colour.b, &colour.a);
    SDL_DestroySurface(surface);
    return colour;
  }

  static std::pair<int, int> window_size(Window& window) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window.sdl_window(), &width, &height);
    return {width, height};
  }
};

}  // namespace zorvane::app
