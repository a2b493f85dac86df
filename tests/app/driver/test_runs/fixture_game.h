// The demo cartridge booted for the test-run fixtures: each edition assembled once for the
// suite, a game on it, and the fixtures applied with what they printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/driver/test_runs/fixtures.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {

inline const testing::DemoEdition& fixture_edition(bool ov) {
  static const testing::DemoEdition retail = testing::demo_edition(false);
  static const testing::DemoEdition enhanced = testing::demo_edition(true);
  return ov ? enhanced : retail;
}

struct FixtureGame {
  explicit FixtureGame(bool ov, const std::string& start_map = "BOOT")
      : demo(fixture_edition(ov)), game(demo.rom, demo.symbols, start_map, {}, true) {
    if (ov) game.experience = simulation::Experience::kOv;
  }
  uint32_t at(const char* name) const { return demo.symbols.find(name).front(); }
  // Applies the fixtures and returns what they printed.
  std::string apply(const TestRunSettings& test) {
    ::testing::internal::CaptureStderr();
    apply_test_fixtures(test, demo.symbols, game);
    return ::testing::internal::GetCapturedStderr();
  }

  const testing::DemoEdition& demo;
  simulation::GameSimulation game;
};

inline TestRunSettings fixture_test_run() {
  TestRunSettings test;
  test.test_run = true;
  return test;
}

}  // namespace zorvane::app
