// The native presentation suite's fixture: SDL's video for the suite, the demo's first level in
// flight, and the flight frame drawn for either road. One suite for every native test file, so
// that SDL's video is set up once per process.
#pragma once

#include <span>
#include <vector>

#include "tests/app/window/gpu/native/demo_flight_suite.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"

namespace zorvane::app {

class NativePresentationTest : public DemoFlightSuite {
 protected:
  // The flight frame without its models, which the GPU scene cannot draw yet.
  NativeTestFrame native_frame(Window& window, bool isolated = false) {
    return {*demo_, game(), window, true, isolated};
  }

  // The software road's picture of the flight frame with `effects` changed by `change`.
  template <typename Change>
  std::vector<uint8_t> software_picture(Window& window, Change change, bool drop_models = true,
                                        bool isolated = false) {
    SoftwareFrame software(*demo_, game(), drop_models, isolated);
    EXPECT_TRUE(software.drawn);
    PresentationEffects effects = *software.frames.effects;
    change(effects);
    window.present(software.frames.resources.canvas, software.frames.composer.palette(), {},
                   effects);
    const std::span<const uint8_t> rgba = window.rgba();
    return {rgba.begin(), rgba.end()};
  }
  std::vector<uint8_t> software_picture(Window& window) {
    return software_picture(window, [](PresentationEffects&) {});
  }
};

}  // namespace zorvane::app
