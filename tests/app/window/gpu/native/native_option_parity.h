// One demo flight frame presented with a case's options and request on both roads, for the tables
// that hold the native road to the software road's picture: the software frame and the native
// frame are drawn once, and one window serves every case, so each pipeline is made once.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/window/window.h"
#include "diagnostics/trace.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {

struct OptionCase {
  const char* name = "";
  std::function<void(PresentationSettings&)> options = [](PresentationSettings&) {};
  std::function<void(PresentationEffects&)> request = [](PresentationEffects&) {};
  uint32_t tolerance = 0;  // per 8-bit channel
  simulation::CircleEffectState circle{};
  // A temporal effect: two frames are presented, the second (50 ms later) with the background
  // faded, and the second is compared.
  bool temporal = false;
  // Changes to the frame's palette, handed to both roads.
  std::function<void(std::array<render::Rgba8, 256>&)> palette = [](auto&) {};
};

// The flight frame of both roads, drawn once (with its models' surface samples when the game asks
// for them).
class OptionParity {
 public:
  OptionParity(const testing::DemoEdition& demo, simulation::GameSimulation& game, Window& window)
      : window_(window), software_(demo, game, false), native_(demo, game, window, false) {}

  bool drawn() const {
    return software_.drawn && native_.drawn && native_.frames.composer.scene_resident();
  }

  // The case's frame (or its two frames) on the software road; its picture.
  std::vector<uint8_t> software_picture(const OptionCase& c) {
    window_.drop_effect_histories();
    for (int frame = c.temporal ? 0 : 1; frame < 2; ++frame) {
      PresentationEffects effects = *software_.frames.effects;
      request(c, frame, effects);
      set_options(c, frame);
      const std::array<render::Rgba8, 256> palette = palette_of(c, software_.frames);
      window_.present(software_.frames.resources.canvas, palette, c.circle, effects);
    }
    return {window_.rgba().begin(), window_.rgba().end()};
  }

  // The same on the native road; false when a frame was not presented.
  bool present_natively(const OptionCase& c) {
    const SceneSubmission& sizes = native_.road.sizes;
    for (int frame = c.temporal ? 0 : 1; frame < 2; ++frame) {
      set_options(c, frame);
      // The scene goes again with the case's options (the MSAA request is made at submission).
      if (!window_.submit_scene(*native_.road.submitted, sizes.width, sizes.height, 0,
                                sizes.canvas_width, sizes.canvas_height, sizes.canvas_scale,
                                sizes.layer_scale)) {
        return false;
      }
      PresentationEffects effects = native_.effects;
      request(c, frame, effects);
      const std::array<render::Rgba8, 256> palette = palette_of(c, native_.frames);
      if (!window_.present_native(native_.frames.resources.canvas, palette, c.circle, effects,
                                  native_.commands, sizes.layer_scale,
                                  native_.frames.composer.host_ink_settings(), nullptr, true, false,
                                  nullptr)) {
        return false;
      }
    }
    return true;
  }

 private:
  static std::array<render::Rgba8, 256> palette_of(const OptionCase& c, const DemoFrames& frames) {
    std::array<render::Rgba8, 256> palette = frames.composer.palette();
    c.palette(palette);
    return palette;
  }

  // The case's options at the time of the frame (the second 50 ms after the first).
  void set_options(const OptionCase& c, int frame) {
    PresentationSettings& settings = window_.settings();
    settings = PresentationSettings{};
    settings.frame_time = 1.0;
    c.options(settings);
    settings.frame_time += 0.05 * frame;
  }

  // The second of two frames fades the background, so a trail or an exposure change shows.
  static void request(const OptionCase& c, int frame, PresentationEffects& effects) {
    c.request(effects);
    if (c.temporal && frame == 1) effects.dim.level = 12;
  }

  Window& window_;
  SoftwareFrame software_;
  NativeTestFrame native_;
};

// How many pixels differ at all between two pictures, and by how much at most, printed.
inline void print_case_difference(const char* name, std::span<const uint8_t> expected,
                                  std::span<const uint8_t> actual) {
  size_t differing = 0;
  int largest = 0;
  for (size_t i = 0; i + 3 < expected.size() && i + 3 < actual.size(); i += 4) {
    int pixel = 0;
    for (size_t c = 0; c < 3; ++c)
      pixel = std::max(pixel, std::abs(expected[i + c] - actual[i + c]));
    largest = std::max(largest, pixel);
    differing += pixel != 0 ? 1 : 0;
  }
  std::printf("%s: %zu pixels differ, by at most %d\n", name, differing, largest);
}

// The case on both roads: it must change the software road's picture of the frame (against
// `plain`, the frame without it); presented natively with the GPU trace on, the frame must stay on
// the GPU road (no CPU composition for a stage, no scene read back or replayed for the CPU road)
// and match the software road's picture within the case's bound.
inline void expect_case_drawn_natively(OptionParity& parity, Window& window, const OptionCase& c,
                                       const OptionCase& plain) {
  const std::vector<uint8_t> unchanged = parity.software_picture(plain);
  const std::vector<uint8_t> expected = parity.software_picture(c);
  EXPECT_TRUE(rgba_difference(unchanged, expected, window.logical_width()))
      << "the case does not show in this frame";

  diagnostics::ScopedCapture capture;
  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  ASSERT_TRUE(parity.present_natively(c));
  EXPECT_THAT(capture.lines(), ::testing::Not(::testing::Contains(::testing::AnyOf(
                                   ::testing::HasSubstr("for transition/overlay composition"),
                                   ::testing::HasSubstr("CPU composition for")))))
      << "the frame left the GPU road";
  const std::span<const uint8_t> native = window.rgba();
  print_case_difference(c.name, expected, native);
  const std::optional<std::string> difference =
      rgba_difference(expected, native, window.logical_width(), c.tolerance);
  EXPECT_FALSE(difference) << *difference;
}

}  // namespace zorvane::app
