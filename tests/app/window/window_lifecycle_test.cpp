/*
 * Builds real windows under SDL's video drivers and checks the renderer they end up with, their
 * first size and what they report when they are destroyed. The fixture suites start the video
 * subsystem once for their tests, while the window surface test starts and stops it itself because
 * it needs other hints. Windows have to be gone before the subsystem is shut down, which is why
 * they live inside test bodies or an inner scope.
 */
#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/window/window_title.h"
#include "tests/support/scoped_environment.h"
#include "window_fixture.h"

namespace zorvane::app {
namespace {

using simulation::RendererMode;
using ::testing::HasSubstr;

// The canvas is 256x224 but is presented at 4:3, hence 299 wide. The window itself opens at four
// times the canvas, 1024x896, and not at the 4:3 width of 1195.
TEST_F(WindowTest, SoftwareWindowStartsOnTheConsoleCanvas) {
  auto window = software_window();
  EXPECT_EQ(window->renderer_mode(), RendererMode::kSoftware);
  EXPECT_STREQ(SDL_GetRendererName(window->sdl_renderer()), "software");
  EXPECT_STREQ(SDL_GetWindowTitle(window->sdl_window()), std::string(kWindowTitle).c_str());
  EXPECT_EQ(window->logical_width(), 256u);
  EXPECT_EQ(window->logical_height(), 224u);
  int width = 0;
  int height = 0;
  SDL_RendererLogicalPresentation mode{};
  ASSERT_TRUE(SDL_GetRenderLogicalPresentation(window->sdl_renderer(), &width, &height, &mode));
  EXPECT_EQ(width, 299);
  EXPECT_EQ(height, 224);
  EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_LETTERBOX);
  EXPECT_EQ(window_size(*window), std::make_pair(1024, 896));
  EXPECT_EQ(window->take_renderer_fallback_reason(), RendererFallbackReason::kNone);
}

TEST_F(WindowTest, SavedSizeIsUsedOnlyWhenBothSidesAreSet) {
  // The temporary window lives until the end of the full expression, so its size is read before it
  // is destroyed.
  EXPECT_EQ(window_size(*software_window(800, 600)), std::make_pair(800, 600));
  EXPECT_EQ(window_size(*software_window(0, 600)), std::make_pair(1024, 896));
}

TEST_F(WindowTest, PresentedFrameReachesTheRenderer) {
  auto window = software_window();
  const auto frame = solid_frame(256, 224, 200, 40, 10);
  window->present_rgba(256, 224, frame);
  EXPECT_EQ(window->rgba().size(), frame.size());
  EXPECT_TRUE(window->last_present_succeeded());
}

// The constructor falls back by itself and does not throw. The capture has to begin before
// construction, because the message is written while the constructor runs.
TEST_F(WindowTest, GpuRequestFallsBackToSoftwareWithReasonTwo) {
  ::testing::internal::CaptureStderr();
  auto window = std::make_unique<Window>(RendererMode::kGpu, nullptr, false,
                                         render::RendererBackend::kAuto, nullptr, false, 0, 0);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(window->renderer_mode(), RendererMode::kSoftware);
  EXPECT_THAT(errors, HasSubstr("SDL GPU unavailable: "));
  EXPECT_THAT(errors, HasSubstr("; using native renderer fallback\n"));
  EXPECT_EQ(window->take_renderer_fallback_reason(), RendererFallbackReason::kGpuUnavailable);
  // Taking the reason clears it, so a caller learns of one fallback once.
  EXPECT_EQ(window->take_renderer_fallback_reason(), RendererFallbackReason::kNone);
}

// A test run that asks for the stereo result learns at the window's end how many stereo frames
// it presented; other runs are not told.
TEST_F(WindowTest, TheStereoResultEndsWithThePresentationCount) {
  // Both directions are checked: the line must be there with the variable set and absent without
  // it.
  for (const bool result : {true, false}) {
    SCOPED_TRACE(result);
    // Declared ahead of the window, so the variable is in place both when the window is made and
    // when it is destroyed.
    zorvane::testing::ScopedEnvironment environment;
    if (result) environment.set("ZORVANE_TEST_STEREO_RESULT", "1");
    auto window = software_window();
    ::testing::internal::CaptureStderr();
    // The destructor writes the count. Resetting here puts that output between the start and the
    // end of the capture; no frame was presented, so the count is 0.
    window.reset();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.find("stereo-presentation-count: 0\n") != std::string::npos, result) << errors;
  }
}

// Without the window fixture's hint, as the program starts. SDL keeps a renderer of its own
// behind a window surface it shows accelerated, under this window property.
TEST(SoftwareWindowSurface, GoesToTheWindowWithoutASecondRenderer) {
  // Hints last for the whole process, so one set by an earlier suite would still apply here.
  SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  {
    auto window = std::make_unique<Window>(RendererMode::kSoftware, nullptr, false,
                                           render::RendererBackend::kAuto, nullptr, false, 0, 0);
    const SDL_PropertiesID properties = SDL_GetWindowProperties(window->sdl_window());
    EXPECT_EQ(SDL_GetPointerProperty(properties, "SDL.internal.window.texturedata", nullptr),
              nullptr);
    EXPECT_STREQ(SDL_GetRendererName(window->sdl_renderer()), "software");
  }
  // The inner scope has already destroyed the window and its renderer, which need the video
  // subsystem.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace zorvane::app

namespace zorvane::app {
namespace {

// SDL's "dummy" video driver, where a GPU request takes SDL's own choice of renderer.
class DummyVideoWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Over the test environment's SDL_VIDEO_DRIVER.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_DRIVER, "dummy", SDL_HINT_OVERRIDE);
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_VIDEO)) << SDL_GetError();
  }
  // The hint is cleared after the shutdown, so the next start of the video subsystem chooses its
  // driver without this override.
  static void TearDownTestSuite() {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
  }
};

// The mode stays GPU and no fallback is reported, yet native_gpu_enabled is false: asking for the
// GPU mode is not proof of a native GPU device.
TEST_F(DummyVideoWindowTest, GpuRequestTakesSdlsChoiceAndCountsAsGpu) {
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
  Window window(simulation::RendererMode::kGpu, nullptr, false, render::RendererBackend::kAuto,
                nullptr, false, 0, 0);
  EXPECT_EQ(window.renderer_mode(), simulation::RendererMode::kGpu);
  EXPECT_EQ(window.take_renderer_fallback_reason(), RendererFallbackReason::kNone);
  EXPECT_FALSE(window.native_gpu_enabled());
}

}  // namespace
}  // namespace zorvane::app
