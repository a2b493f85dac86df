// Suites of the demo's flight frame on GPU windows: the demo and its flight are made once per
// suite.
#pragma once

#include <memory>

#include "tests/app/window/gpu/gpu_window_fixture.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"

namespace zorvane::app {

class DemoFlightSuite : public GpuWindowTest {
 protected:
  static void SetUpTestSuite() {
    GpuWindowTest::SetUpTestSuite();
    demo_ = std::make_unique<testing::DemoEdition>(testing::demo_edition(false));
    flight_ = demo_flight(*demo_);
  }
  static void TearDownTestSuite() {
    flight_.reset();
    demo_.reset();
    GpuWindowTest::TearDownTestSuite();
  }

  simulation::GameSimulation& game() { return flight_->game; }

  inline static std::unique_ptr<testing::DemoEdition> demo_;
  inline static std::unique_ptr<testing::DemoGame> flight_;
};

}  // namespace zorvane::app
