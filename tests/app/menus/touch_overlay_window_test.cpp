// The touch controls as the window presents them: with the shell's drawer installed, a frame that
// asks for the overlay shows the D-pad's boxes over the picture (here read from the test run's
// presentation capture, which redraws them at the capture's size); a frame that does not shows
// the picture alone.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "app/menus/touch_overlay.h"
#include "tests/app/window/window_fixture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

// The brightest red of the capture's pixels inside the rectangle, or -1 when it cannot be read.
int brightest_red(const std::filesystem::path& path, const TouchRect& rect) {
  SDL_Surface* surface = SDL_LoadBMP(path.string().c_str());
  if (surface == nullptr) return -1;
  int brightest = 0;
  for (int y = static_cast<int>(rect.top); y <= static_cast<int>(rect.bottom); ++y) {
    for (int x = static_cast<int>(rect.left); x <= static_cast<int>(rect.right); ++x) {
      uint8_t r = 0, g = 0, b = 0, a = 0;
      if (SDL_ReadSurfacePixel(surface, x, y, &r, &g, &b, &a))
        brightest = std::max<int>(brightest, r);
    }
  }
  SDL_DestroySurface(surface);
  return brightest;
}

TEST_F(WindowTest, PresentedFramesCarryTheTouchControlsWhenAsked) {
  testing::TempFolder folder;
  testing::ScopedEnvironment environment;
  environment.set("ZORVANE_TEST_FRAMES", "1");
  ::testing::internal::CaptureStderr();
  auto window = software_window();
  ::testing::internal::GetCapturedStderr();
  window->set_touch_overlay_drawer(&draw_touch_overlay);
  window->ensure_dimensions(256, 224);

  // The capture is 299 by 224 (the console shape at 4:3); the controls are laid out for it.
  const TouchOverlayLayout layout =
      TouchOverlayLayout::make(299.0f, 224.0f, {0.0f, 0.0f, 299.0f, 224.0f}, TouchLayoutConfig{});
  const float k = layout.dpad_size;
  const TouchRect up{layout.dpad_centre.x - k, layout.dpad_centre.y - 3 * k,
                     layout.dpad_centre.x + k, layout.dpad_centre.y - k};

  // Each frame is the run's last in turn, so each is captured.
  const auto capture = [&](bool touch_overlay, const char* name, const char* frame_count) {
    const auto path = folder.path() / name;
    environment.set("ZORVANE_TEST_FRAMES", frame_count);
    environment.set("ZORVANE_CAPTURE_PRESENTATION_PATH", path.string());
    PresentationEffects effects;
    effects.touch_overlay_request = touch_overlay ? 1 : 0;
    const render::Framebuffer frame(256, 224, 1);  // all index 0: black
    const std::array<render::Rgba8, 1> palette{render::Rgba8{0, 0, 0, 255}};
    window->present(frame, palette, simulation::CircleEffectState{}, effects);
    return path;
  };

  EXPECT_EQ(brightest_red(capture(false, "plain.bmp", "1"), up), 0);
  // The UP arm's outline (174, 217, 244 at alpha 225) shows over the black picture.
  EXPECT_GT(brightest_red(capture(true, "touch.bmp", "2"), up), 120);
}

}  // namespace
}  // namespace zorvane::app
