// Windows on SDL's GPU renderer under a real X server (Xvfb), on Mesa's software Vulkan device:
// SDL's video subsystem for the suite, a test run's switches, and the window's lines captured.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/window/window.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::app {

class GpuWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11")
        << "the suite needs an X server (scripts/with_xvfb.sh)";
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  void SetUp() override {
    // A hidden test run that may use the software device.
    environment_.set("ZORVANE_TEST_FRAMES", "1");
    environment_.set("ZORVANE_TEST_HIDDEN", "1");
    environment_.set("ZORVANE_TEST_SOFTWARE_GPU", "1");
    environment_.unset("SDL_GPU_DRIVER");
  }

  testing::ScopedEnvironment environment_;

 public:
  static std::unique_ptr<Window> window(
      simulation::RendererMode mode,
      render::RendererBackend backend = render::RendererBackend::kAuto) {
    return std::make_unique<Window>(mode, nullptr, false, backend, nullptr, false, 0, 0);
  }

  // A 256 x 224 frame of one colour, presented.
  static void present_solid(Window& window, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> frame(256 * 224 * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
      frame[i] = r;
      frame[i + 1] = g;
      frame[i + 2] = b;
      frame[i + 3] = 255;
    }
    window.present_rgba(256, 224, frame);
  }
};

}  // namespace zorvane::app
