/*
 * Checks how a platform probe becomes a refusal reason and how a window reports that reason. The
 * table test starts from a full probe, removes something and compares the resulting text, so it
 * needs no window. The window test then asks a real software window twice, rebuilds its renderer
 * and asks again, reading the printed lines through a trace capture. Both expect the same renderer
 * wording, which ties the pure function to the window's output.
 */
#include "app/window/sr_platform_readiness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "diagnostics/trace.h"
#include "window_fixture.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;

// Everything the platform would need, with one piece taken away per case.
SrPlatformProbe sr_ready_probe() {
  // Version 1 with an entry is the bridge the check accepts; version 2, or version 1 without an
  // entry, gets the same reason as no bridge.
  return {.gpu_renderer = true,
          .gpu_device = true,
          .driver = "direct3d12",
          .d3d12_device = true,
          .window_handle = true,
          .weave = SrPlatformProbe::WeaveBridge{1, true}};
}

TEST(SrPlatformReadiness, TheReasonNamesTheFirstMissingPiece) {
  struct Case {
    const char* name;
    void (*change)(SrPlatformProbe&);
    std::string_view reason;
  };
  // Even the untouched probe expects a reason, the one about the platform or build, so reaching
  // the end of the checks is still a refusal here.
  const Case cases[] = {
      {"everything there", [](SrPlatformProbe&) {},
       "SR Platform not included in this platform/build"},
      {"software renderer", [](SrPlatformProbe& p) { p.gpu_renderer = false; },
       "GPU renderer is required"},
      {"no GPU device", [](SrPlatformProbe& p) { p.gpu_device = false; },
       "GPU renderer is required"},
      {"Vulkan", [](SrPlatformProbe& p) { p.driver = "vulkan"; },
       "D3D12 is required; selected backend/environment override is not D3D12"},
      {"driver name prefix only", [](SrPlatformProbe& p) { p.driver = "direct3d1"; },
       "D3D12 is required; selected backend/environment override is not D3D12"},
      {"no bridge", [](SrPlatformProbe& p) { p.weave.reset(); },
       "App-owned SDL D3D12 weave bridge is missing"},
      {"bridge version 2", [](SrPlatformProbe& p) { p.weave->version = 2; },
       "App-owned SDL D3D12 weave bridge is missing"},
      {"bridge without entry", [](SrPlatformProbe& p) { p.weave->entry = false; },
       "App-owned SDL D3D12 weave bridge is missing"},
      {"no D3D12 device", [](SrPlatformProbe& p) { p.d3d12_device = false; },
       "Actual D3D12 device/window handle is missing"},
      {"no window handle", [](SrPlatformProbe& p) { p.window_handle = false; },
       "Actual D3D12 device/window handle is missing"},
      // The renderer comes first: a software renderer with everything else is still refused so.
      {"software renderer before the rest",
       [](SrPlatformProbe& p) {
         p.gpu_renderer = false;
         // Taken alone, this reset gives the bridge reason, so the case fails if the bridge is
         // ever checked before the renderer.
         p.weave.reset();
       },
       "GPU renderer is required"},
  };
  for (const Case& c : cases) {
    // The change edits the probe in place, so each case needs a fresh one.
    SrPlatformProbe probe = sr_ready_probe();
    c.change(probe);
    EXPECT_EQ(sr_platform_reason(probe), c.reason) << c.name;
  }
  EXPECT_EQ(sr_platform_unavailable_line("GPU renderer is required"),
            "SR Platform unavailable: GPU renderer is required");
}

class SrPlatformWindowTest : public WindowTest {};

TEST_F(SrPlatformWindowTest, TheReasonIsPrintedOncePerRenderer) {
  auto window = software_window();
  // The capture starts after the window exists, so the exact list below holds just what the
  // readiness calls print.
  diagnostics::ScopedCapture capture;
  EXPECT_FALSE(window->sr_platform_ready());
  EXPECT_FALSE(window->sr_platform_ready());
  EXPECT_THAT(capture.lines(), ElementsAre("SR Platform unavailable: GPU renderer is required"));
  // A new renderer makes the next refusal print again, even though its mode and reason are the
  // same.
  window->recreate_renderer(simulation::RendererMode::kSoftware);
  EXPECT_FALSE(window->sr_platform_ready());
  // The capture keeps its earlier line, so two entries mean one print for each renderer.
  EXPECT_THAT(capture.lines(), ElementsAre("SR Platform unavailable: GPU renderer is required",
                                           "SR Platform unavailable: GPU renderer is required"));
}

}  // namespace
}  // namespace zorvane::app
