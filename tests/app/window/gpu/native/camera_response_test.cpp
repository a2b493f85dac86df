// The camera response on the native road, on the demo flight frame: the world turned by the
// camera pose under an unturned HUD, as the software road turns it; the frames the response must
// skip (a temporal frame without a temporal result) and a response that fails keep their picture
// without it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "tests/app/window/gpu/gpu_window_fixture.h"
#include "tests/app/window/gpu/native/demo_flight_suite.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A shake: the view pitched and turned by about half a degree.
constexpr render::CameraResponsePose kCameraShake{0.008, -0.011, 0.0};

void camera_turn(PresentationEffects& effects) {
  effects.camera_response_active = true;
  effects.camera_pose = kCameraShake;
}

std::vector<uint8_t> camera_picture(const Window& window) {
  const std::span<const uint8_t> rgba = window.rgba();
  return {rgba.begin(), rgba.end()};
}

class CameraResponseTest : public DemoFlightSuite {
 protected:
  void SetUp() override {
    GpuWindowTest::SetUp();
    // The frame stack keeps the world without the HUD for the response.
    saved_level_ = game().camera_response;
    game().camera_response = 1;
  }
  void TearDown() override { game().camera_response = saved_level_; }

  // The software road's picture of the flight frame, turned when `turned`.
  template <typename Change>
  std::vector<uint8_t> software_camera_picture(bool turned, Change change) {
    auto window = GpuWindowTest::window(simulation::RendererMode::kSoftware);
    SoftwareFrame software(*demo_, game(), false);
    EXPECT_TRUE(software.drawn);
    PresentationEffects effects = *software.frames.effects;
    EXPECT_NE(effects.world_frame, nullptr);
    if (turned) camera_turn(effects);
    change(effects);
    window->present(software.frames.resources.canvas, software.frames.composer.palette(), {},
                    effects);
    return camera_picture(*window);
  }

  std::unique_ptr<NativeTestFrame> native_camera_frame(Window& window) {
    auto frame = std::make_unique<NativeTestFrame>(*demo_, game(), window, false);
    EXPECT_TRUE(frame->drawn);
    EXPECT_TRUE(frame->road.taken);
    EXPECT_NE(frame->effects.native_world_frame, nullptr);
    return frame;
  }

  uint8_t saved_level_ = 0;
};

// A menu text of a few lines of the four colours, for the setup overlay.
render::Framebuffer camera_menu_text() {
  render::Framebuffer text(256, 224, 1);
  const uint8_t colours[] = {1, 4, 10, 14};
  for (uint32_t y = 40; y < 120; ++y) {
    for (uint32_t x = 30; x < 220; ++x) {
      if ((x / 3 + y / 5) % 4 == 0) text.pixels[y * 256 + x] = colours[(y / 20) % 4];
    }
  }
  return text;
}

// The native road turns the world on the GPU and lays the HUD back over it: the picture is the
// software road's turned picture within one step per channel (the GPU samples the turned world
// in floats; one pixel of the demo frame differs by one), and far from the unturned one. A menu
// text waits for the response and is drawn over the turned world. Nothing goes through the CPU.
TEST_F(CameraResponseTest, TheResidentResponseTurnsTheWorldUnderTheHudAsTheSoftwareRoadDoes) {
  const render::Framebuffer text = camera_menu_text();
  for (const bool menu : {false, true}) {
    SCOPED_TRACE(menu ? "with a menu text" : "without a menu text");
    const auto change = [&](PresentationEffects& effects) {
      if (menu) effects.menu_text = {.frame = &text, .band_x0 = 12, .band_x1 = 243, .fade = 15};
    };
    const std::vector<uint8_t> unturned = software_camera_picture(false, change);
    const std::vector<uint8_t> expected = software_camera_picture(true, change);
    ASSERT_TRUE(rgba_difference(unturned, expected, 256)) << "the pose turns the software picture";

    auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
    std::unique_ptr<NativeTestFrame> frame = native_camera_frame(*window);
    camera_turn(frame->effects);
    change(frame->effects);
    const testing::ForcedTrace trace(diagnostics::kTraceGpu);
    diagnostics::ScopedCapture capture;
    ASSERT_TRUE(frame->present(*window));
    EXPECT_THAT(capture.lines(), Contains("camera-response: resident world/HUD=1"))
        << ::testing::PrintToString(capture.lines());
    EXPECT_THAT(capture.lines(), Not(Contains(HasSubstr("CPU scene replay"))));
    const std::vector<uint8_t> presented = camera_picture(*window);
    const std::optional<std::string> difference =
        rgba_difference(expected, presented, window->logical_width(), 1);
    EXPECT_FALSE(difference) << *difference << " (exact: "
                             << rgba_difference(expected, presented, 256).value_or("equal") << ")";
    EXPECT_TRUE(rgba_difference(unturned, presented, 256, 1)) << "the native picture is turned";
  }
}

struct SkippedCase {
  const char* name;
  const char* switch_name;  // the test switch that makes the frame temporal
  uint8_t fsr1_mode = 0;
  const char* failure = nullptr;  // a switch that keeps the temporal road from a result
  const char* seen = "";          // the start of the line that shows what became of the frame
};

// A temporal frame without a temporal result is shown without the response: under TAA the
// jittered first frame of a history is replayed on the CPU (which turns nothing on the GPU
// renderer), and under FSR1 alone a failed upscale leaves the plain frame. Either way the picture
// is the one of the same frame that asked for no response.
TEST_F(CameraResponseTest, ATemporalFrameWithoutATemporalResultGoesWithoutTheResponse) {
  const SkippedCase cases[] = {
      {.name = "TAA, jittered",
       .switch_name = "ZORVANE_TEST_TAA",
       .seen = "dlss-fallback: unjittered scene replay"},
      {.name = "FSR1 without TAA",
       .switch_name = nullptr,
       .fsr1_mode = 2,
       .failure = "ZORVANE_TEST_FAIL_FSR1",
       .seen = "fsr1: Invalid"},
  };
  const uint8_t saved_fsr1 = game().fsr1_mode;
  for (const SkippedCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.switch_name != nullptr) environment_.set(c.switch_name, "1");
    if (c.failure != nullptr) environment_.set(c.failure, "1");
    game().fsr1_mode = c.fsr1_mode;
    std::vector<uint8_t> pictures[2];
    for (const bool turned : {false, true}) {
      auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
      window->settings().fsr1_mode = c.fsr1_mode;
      window->set_temporal_inputs(true, 0, 1);
      std::unique_ptr<NativeTestFrame> frame = native_camera_frame(*window);
      if (turned) camera_turn(frame->effects);
      const testing::ForcedTrace trace(diagnostics::kTraceGpu);
      diagnostics::ScopedCapture capture;
      ASSERT_TRUE(frame->present(*window));
      EXPECT_THAT(capture.lines(), Not(Contains(StartsWith("camera-response: "))))
          << ::testing::PrintToString(capture.lines());
      EXPECT_THAT(capture.lines(), Contains(StartsWith(c.seen)));
      pictures[turned ? 1 : 0] = camera_picture(*window);
    }
    const std::optional<std::string> difference = rgba_difference(pictures[0], pictures[1], 256);
    EXPECT_FALSE(difference) << *difference;
    if (c.switch_name != nullptr) environment_.unset(c.switch_name);
    if (c.failure != nullptr) environment_.unset(c.failure);
  }
  game().fsr1_mode = saved_fsr1;
}

struct ResolvedCase {
  const char* name;
  bool taa = false;
  uint8_t fsr1_mode = 0;
  const char* resolved = "";  // the temporal road's line of the resolved frame
};

// A frame the temporal road resolved (TAA from the second frame of a history on, or FSR1) hands
// the response its resolved world: the response is applied, and the picture is turned against
// the same frame without it.
TEST_F(CameraResponseTest, AResolvedTemporalFrameTurnsItsResolvedWorld) {
  const ResolvedCase cases[] = {
      {.name = "TAA", .taa = true, .resolved = "taa: resolved 256x224"},
      {.name = "FSR1", .fsr1_mode = 2, .resolved = "fsr1: scene=171x150 output=256x224"},
  };
  const uint8_t saved_fsr1 = game().fsr1_mode;
  for (const ResolvedCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.taa) environment_.set("ZORVANE_TEST_TAA", "1");
    game().fsr1_mode = c.fsr1_mode;
    std::vector<uint8_t> pictures[2];
    for (const bool turned : {false, true}) {
      auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
      window->settings().fsr1_mode = c.fsr1_mode;
      std::unique_ptr<NativeTestFrame> frame;
      for (uint64_t n = 0; n < 2; ++n) {
        window->set_temporal_inputs(true, n, 1);
        if (frame) {
          frame->draw(game());
        } else {
          frame = native_camera_frame(*window);
        }
        if (turned) camera_turn(frame->effects);
        const testing::ForcedTrace trace(diagnostics::kTraceGpu);
        diagnostics::ScopedCapture capture;
        const bool presented = frame->present(*window);
        window->keep_temporal_histories(presented);
        ASSERT_TRUE(presented);
        if (n == 0) continue;
        EXPECT_THAT(capture.lines(), Contains(c.resolved))
            << ::testing::PrintToString(capture.lines());
        if (turned) {
          EXPECT_THAT(capture.lines(), Contains("camera-response: resident world/HUD=1"));
        }
      }
      pictures[turned ? 1 : 0] = camera_picture(*window);
    }
    EXPECT_TRUE(rgba_difference(pictures[0], pictures[1], 256, 1)) << "the picture is turned";
    if (c.taa) environment_.unset("ZORVANE_TEST_TAA");
  }
  game().fsr1_mode = saved_fsr1;
}

// A response that cannot be made (here its world does not have the frame's size) drops only the
// response: the frame the main chain finished is presented, on the GPU, as without it.
TEST_F(CameraResponseTest, AFailedResponseKeepsTheFrameWithoutIt) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  std::unique_ptr<NativeTestFrame> frame = native_camera_frame(*window);
  ASSERT_TRUE(frame->present(*window));
  const std::vector<uint8_t> plain = camera_picture(*window);

  const render::Framebuffer& world = *frame->effects.native_world_frame;
  render::Framebuffer smaller(world.logical_width() / 2, world.logical_height() / 2, world.scale);
  smaller.enable_layer_tags(world.tags_enabled);
  frame->effects.native_world_frame = &smaller;
  camera_turn(frame->effects);
  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  diagnostics::ScopedCapture capture;
  ASSERT_TRUE(frame->present(*window));
  EXPECT_THAT(capture.lines(), Contains("camera-response: resident world/HUD=0"));
  EXPECT_THAT(capture.lines(), Not(Contains(HasSubstr("CPU scene replay"))));
  const std::optional<std::string> difference =
      rgba_difference(plain, camera_picture(*window), 256);
  EXPECT_FALSE(difference) << *difference;
}

}  // namespace
}  // namespace zorvane::app
