// The first run's black frames go the road of every other frame, so what the window does to a
// frame (here its film grain) shows on them too; a quit among them ends the run.
#include "app/driver/black_preroll.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "app/window/window.h"

namespace zorvane::app {
namespace {

constexpr uint32_t kFilmGrain = 3u << 16;  // the strongest grain of the global enhancements

class BlackPreroll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

  BlackPreroll() {
    window_ = std::make_unique<Window>(simulation::RendererMode::kSoftware, nullptr, false,
                                       render::RendererBackend::kAuto, nullptr, false, 0, 0);
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    // Black through an all-black palette, with the layer tags the frame effects read.
    frame_.enable_layer_tags(true);
    palette_.fill({0, 0, 0, 255});
    loop_.running = true;
  }

  std::unique_ptr<Window> window_;
  render::Framebuffer frame_{256, 224, 1};
  std::array<render::Rgba8, 256> palette_{};
  RestartState loop_;
};

TEST_F(BlackPreroll, TheWindowsFrameEffectsApplyToTheBlackFrames) {
  window_->settings().global_enhancements = kFilmGrain;
  present_black_preroll(*window_, frame_, palette_, false, loop_);
  EXPECT_TRUE(loop_.running);
  const std::span<const uint8_t> rgba = window_->rgba();
  ASSERT_EQ(rgba.size(), size_t{256} * 224 * 4);
  bool grain = false;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    grain = grain || rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0;
  }
  EXPECT_TRUE(grain) << "the grain shows on the black frame";
}

TEST_F(BlackPreroll, AQuitEndsItBeforeAnyFrame) {
  SDL_Event quit{};
  quit.type = SDL_EVENT_QUIT;
  ASSERT_TRUE(SDL_PushEvent(&quit));
  present_black_preroll(*window_, frame_, palette_, false, loop_);
  EXPECT_FALSE(loop_.running);
  EXPECT_TRUE(window_->rgba().empty()) << "nothing was presented";
}

}  // namespace
}  // namespace zorvane::app
