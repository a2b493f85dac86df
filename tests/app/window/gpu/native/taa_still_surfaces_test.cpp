// TAA under a still camera on surfaces without dither. At render scale 2 the software road shows
// the demo's checkerboard model faces as flat colours (each pixel blended with its pair), and the
// native road composes them the same way. The resolve samples the history and the frame
// bilinearly at the frame's sub-pixel jitter, so it averages each world pixel with its
// neighbours: where the neighbourhood is one colour (flat faces, the sky, the HUD) a settled
// frame equals the unjittered picture within one step; edges are averaged, as anti-aliasing does.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <span>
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

// Pixels this far from an edge of the unjittered picture keep their colour: the jitter moves the
// raster's samples by up to one pixel at scale 2 and the resolve's taps by up to one more.
constexpr int kStillSurfaceReach = 2;

struct StillSurfaceSaved {
  uint8_t aa_type;
  simulation::AntiAliasingMode anti_aliasing;
  simulation::RenderScale render_scale;
};

class TaaStillSurfaceTest : public DemoFlightSuite {
 protected:
  void SetUp() override {
    GpuWindowTest::SetUp();
    simulation::GameSimulation& g = game();
    saved_ = {g.aa_type, g.anti_aliasing, g.render_scale};
    g.aa_type = 4;
    g.anti_aliasing = simulation::AntiAliasingMode::kHigh;
    g.render_scale = simulation::RenderScale::kScale2;
  }
  void TearDown() override {
    simulation::GameSimulation& g = game();
    g.aa_type = saved_.aa_type;
    g.anti_aliasing = saved_.anti_aliasing;
    g.render_scale = saved_.render_scale;
  }

  StillSurfaceSaved saved_{};
};

// Whether every pixel within `reach` of (x, y) has the colour of (x, y).
bool still_surface_uniform(std::span<const uint8_t> rgba, int width, int height, int x, int y,
                           int reach) {
  const auto at = [&](int px, int py) { return (static_cast<size_t>(py) * width + px) * 4; };
  const size_t centre = at(x, y);
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const int px = std::clamp(x + dx, 0, width - 1);
      const int py = std::clamp(y + dy, 0, height - 1);
      if (!std::equal(rgba.begin() + at(px, py), rgba.begin() + at(px, py) + 3,
                      rgba.begin() + centre)) {
        return false;
      }
    }
  }
  return true;
}

TEST_F(TaaStillSurfaceTest, FlatSurfacesSettleOnTheUnjitteredPicture) {
  environment_.set("ZORVANE_TEST_TAA", "1");
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  ASSERT_TRUE(window->taa_enabled());
  SoftwareFrame software(*demo_, game(), false);
  ASSERT_TRUE(software.drawn);
  window->present(software.frames.resources.canvas, software.frames.composer.palette(), {},
                  *software.frames.effects);
  const std::vector<uint8_t> expected(window->rgba().begin(), window->rgba().end());

  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  std::unique_ptr<NativeTestFrame> frame;
  for (uint64_t n = 0; n < 12; ++n) {
    window->set_temporal_inputs(true, n, 1);
    if (frame) {
      frame->draw(game());
    } else {
      frame = std::make_unique<NativeTestFrame>(*demo_, game(), *window, false);
    }
    ASSERT_TRUE(frame->drawn);
    ASSERT_TRUE(frame->road.taken);
    diagnostics::ScopedCapture capture;
    const bool presented = frame->present(*window);
    window->keep_temporal_histories(presented);
    ASSERT_TRUE(presented);
    if (n > 0) {
      ASSERT_THAT(capture.lines(), Contains(::testing::StartsWith("taa: resolved ")))
          << n << ::testing::PrintToString(capture.lines());
    }
  }
  const std::span<const uint8_t> settled = window->rgba();
  ASSERT_EQ(settled.size(), expected.size());
  const auto width = static_cast<int>(frame->frames.resources.canvas.width);
  const int height = static_cast<int>(expected.size() / 4) / width;
  ASSERT_EQ(static_cast<size_t>(width) * height * 4, expected.size());

  // The flat pixels, those of them that hold the 3D world (the models' faces: layer tag 0 in the
  // software road's canvas), and the largest difference among them; and the pixels that differ
  // anywhere (the averaged edges).
  const render::Framebuffer& canvas = software.frames.resources.canvas;
  ASSERT_EQ(canvas.layer_tags.size(), expected.size() / 4);
  size_t flat = 0;
  size_t flat_world = 0;
  size_t differing = 0;
  size_t edges = 0;
  int largest = 0;
  std::string first;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t p = static_cast<size_t>(y) * width + x;
      int difference = 0;
      for (size_t c = 0; c < 3; ++c) {
        difference =
            std::max(difference, std::abs(int{expected[p * 4 + c]} - int{settled[p * 4 + c]}));
      }
      const bool uniform = still_surface_uniform(expected, width, height, x, y, kStillSurfaceReach);
      if (!uniform) {
        if (difference > 1) ++edges;
        continue;
      }
      ++flat;
      if (canvas.layer_tags[p] == 0) ++flat_world;
      if (difference <= 1) continue;
      if (differing++ == 0) {
        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") by " +
                std::to_string(difference);
      }
      largest = std::max(largest, difference);
    }
  }
  EXPECT_LE(largest, 1) << differing << " of " << flat << " flat pixels differ, the first at "
                        << first;
  EXPECT_GT(flat_world, 10000u) << "the models' faces are among the flat pixels";
  EXPECT_GT(edges, 0u) << "the resolve averages the edges";
}

}  // namespace
}  // namespace zorvane::app
