/*
 * Feeds plain values to the helpers that read worker counts and window sizes, choose a renderer
 * back-end and compose title text, and compares what they return. No window or video subsystem is
 * started and the tests share no state. Unusable text gives std::nullopt, while a back-end this
 * platform lacks gives auto.
 */
#include "app/window/window_environment.h"

#include <gtest/gtest.h>

#include "app/window/window_title.h"

namespace zorvane::app {
namespace {

using render::RendererBackend;

// A variable counts as set when its pointer is not null, even with empty text. "0" before "4"
// therefore gives nullopt, not 4. Counts run from 1 to 8, and 9 is refused rather than lowered to
// 8.
TEST(RowWorkerCount, FirstSetVariableDecides) {
  struct Case {
    const char* render_threads;
    const char* present_workers;
    std::optional<unsigned> count;
  };
  const Case cases[] = {
      {nullptr, nullptr, std::nullopt},
      {"4", nullptr, 4u},
      {nullptr, "2", 2u},
      {"1", "8", 1u},
      {"8", nullptr, 8u},
      {"9", nullptr, std::nullopt},
      {"0", "4", std::nullopt},  // only the first set variable is read
      {"", "4", std::nullopt},
      {"3x", nullptr, std::nullopt},
      {"-2", nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_row_worker_count(c.render_threads, c.present_workers), c.count)
        << (c.render_threads ? c.render_threads : "(unset)") << " / "
        << (c.present_workers ? c.present_workers : "(unset)");
  }
}

// The limits are inclusive: 256x224 passes, while 255 wide or 223 high does not. The whole text
// has to match, so a trailing space, a capital X or a leading plus gives nullopt.
TEST(TestWindowSize, WidthXHeightWithinLimits) {
  struct Case {
    const char* text;
    std::optional<PixelSize> size;
  };
  const Case cases[] = {
      {"1280x720", PixelSize{1280, 720}},
      {"256x224", PixelSize{256, 224}},
      {"16384x16384", PixelSize{16384, 16384}},
      {"255x224", std::nullopt},
      {"256x223", std::nullopt},
      {"16385x300", std::nullopt},
      {"1280x720 ", std::nullopt},
      {"1280X720", std::nullopt},
      {"x720", std::nullopt},
      {"1280x", std::nullopt},
      {"+1280x720", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_test_window_size(c.text), c.size) << c.text;
}

TEST(RendererBackends, OnlyAutoAndVulkanExistHere) {
  EXPECT_EQ(supported_renderer_backend(RendererBackend::kAuto), RendererBackend::kAuto);
  EXPECT_EQ(supported_renderer_backend(RendererBackend::kVulkan), RendererBackend::kVulkan);
  EXPECT_EQ(supported_renderer_backend(RendererBackend::kDirect3d12), RendererBackend::kAuto);
  EXPECT_EQ(supported_renderer_backend(RendererBackend::kDirect3d11), RendererBackend::kAuto);
  EXPECT_EQ(supported_renderer_backend(RendererBackend::kMetal), RendererBackend::kAuto);
  EXPECT_EQ(supported_renderer_backend(RendererBackend::kOpenGlEs), RendererBackend::kAuto);
  EXPECT_EQ(supported_renderer_backend(static_cast<RendererBackend>(200)), RendererBackend::kAuto);
  // Names do not depend on platform support: this back-end is reduced to auto above and still has
  // its own name.
  EXPECT_EQ(render::renderer_backend_name(RendererBackend::kDirect3d12), "DIRECT3D 12");
  EXPECT_EQ(render::renderer_backend_name(static_cast<RendererBackend>(6)), "AUTO");
}

// The options' GPU BACKEND row steps between the two back-ends this platform keeps, so each press
// changes what the window asks SDL for.
TEST(RendererBackends, TheMenuRowTogglesAutoAndVulkan) {
  EXPECT_EQ(next_renderer_backend(RendererBackend::kAuto), RendererBackend::kVulkan);
  EXPECT_EQ(next_renderer_backend(RendererBackend::kVulkan), RendererBackend::kAuto);
  EXPECT_EQ(next_renderer_backend(RendererBackend::kMetal), RendererBackend::kAuto);
  for (const RendererBackend backend : {RendererBackend::kAuto, RendererBackend::kVulkan}) {
    const RendererBackend next = next_renderer_backend(backend);
    EXPECT_EQ(supported_renderer_backend(next), next);
    EXPECT_NE(next, backend);
  }
}

// The frame index counts from zero but is shown from one, so index 4 of 10 reads 5/10. With a
// count of zero the index is ignored, and 7 of 0 reads 0/0.
TEST(WindowTitle, StatusAndFrameDebugTexts) {
  EXPECT_EQ(status_title("SAVED SLOT 3"), "Zorvane Enhanced - native PC runtime [SAVED SLOT 3]");
  EXPECT_EQ(frame_debug_title(true, 4, 10), "Zorvane Enhanced - native PC runtime [FROZEN 5/10]");
  EXPECT_EQ(frame_debug_title(true, 7, 0), "Zorvane Enhanced - native PC runtime [FROZEN 0/0]");
  EXPECT_EQ(frame_debug_title(false, 4, 10), "Zorvane Enhanced - native PC runtime");
}

}  // namespace
}  // namespace zorvane::app
