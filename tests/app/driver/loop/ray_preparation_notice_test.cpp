// The notice of hardware ray pipelines compiling in the background: the start-up log's two lines,
// once per change of state, and the notice where the FPS counter stands while it lasts.
#include "app/driver/loop/ray_preparation_notice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "app/window/presentation_effects.h"
#include "app/window/ray_submissions.h"
#include "tests/app/driver/frame/overlay_kit.h"

namespace zorvane::app {
namespace {

TEST(RayPreparationNotice, TheLogSaysWhenPreparationBeginsAndEndsOncePerChange) {
  struct Step {
    bool preparing;
    std::optional<std::string_view> line;
  };
  const Step steps[] = {
      {false, std::nullopt},
      {true, kRayPreparationBegan},
      {true, std::nullopt},
      {false, kRayPreparationFinished},
      {false, std::nullopt},
      {true, kRayPreparationBegan},
      {false, kRayPreparationFinished},
  };
  RayPreparationNotice notice;
  int frame = 0;
  for (const Step& step : steps) {
    EXPECT_EQ(notice.observe(step.preparing), step.line) << "frame " << frame;
    EXPECT_EQ(notice.preparing(), step.preparing) << "frame " << frame;
    ++frame;
  }
}

TEST(RayPreparationNotice, WhilePreparingTheNoticeTakesTheFpsCountersPlace) {
  const overlay_test::OverlayKit& kit = overlay_test::retail_kit();
  render::Framebuffer expected(kPreparingCanvasWidth, kPreparingCanvasHeight, 1);
  kit.text.draw_ascii("PREPARING GPU EFFECTS...", 0, 0, expected, 1, 0);
  ASSERT_FALSE(overlay_test::blank(expected));
  const render::Framebuffer fps(64, 12, 1);
  struct Case {
    const char* name;
    uint32_t canvas_width;
    bool show_fps;
    int32_t x;
  };
  const Case cases[] = {
      {"4:3 with the counter", 256, true, 16},
      {"4:3 without the counter", 256, false, 16},
      {"a wide canvas", 400, true, 88},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RayPreparationNotice notice;
    PresentationEffects effects;
    if (c.show_fps) {
      effects.fps_counter = {.frame = &fps, .x = static_cast<int32_t>(c.canvas_width) - 68, .y = 4};
    }
    const FpsCounterOverlay before = effects.fps_counter;
    notice.apply(&kit.text, c.canvas_width, effects);
    EXPECT_EQ(effects.fps_counter.frame, before.frame) << "nothing prepares yet";

    notice.observe(true);
    notice.apply(&kit.text, c.canvas_width, effects);
    ASSERT_NE(effects.fps_counter.frame, nullptr);
    EXPECT_EQ(effects.fps_counter.x, c.x);
    EXPECT_EQ(effects.fps_counter.y, 200);
    EXPECT_EQ(effects.fps_counter.frame->pixels, expected.pixels);

    notice.observe(false);
    PresentationEffects after;
    after.fps_counter = before;
    notice.apply(&kit.text, c.canvas_width, after);
    EXPECT_EQ(after.fps_counter.frame, before.frame) << "preparation finished";
  }
}

// This platform's hardware tracers never prepare: a player sees the FPS counter as chosen, and
// the start-up log gets neither line.
TEST(RayPreparationNotice, NoHardwareTracerPreparesOnThisPlatform) {
  const RaySubmissions rays;
  EXPECT_FALSE(rays.preparing_pipelines());
}

}  // namespace
}  // namespace zorvane::app
