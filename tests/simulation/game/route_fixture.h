// A route table for the planet-map and route tests, and a game over a cartridge that has it:
// every route r has stages 0-3 on planets 10 r + s, each with its own level map, message and
// level byte, and a path of s points.
#pragma once

#include <cstdint>
#include <string>

#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {

// Level maps of the test routes: bank $02, bit 15 left out as the table may store them.
constexpr uint32_t map_of(uint8_t route, uint8_t stage) {
  return 0x020000 + 0x100U * route + stage;
}

constexpr uint8_t planet_of(uint8_t route, uint8_t stage) {
  return static_cast<uint8_t>(10 * route + stage);
}

inline testing::StagePaths plain_routes() {
  testing::StagePaths paths;
  for (uint8_t route = 0; route < testing::StagePaths::kRoutes; ++route) {
    paths.start_route(route);
    for (uint8_t stage = 0; stage < 4; ++stage) {
      paths.stage({.planet = planet_of(route, stage),
                   .map = map_of(route, stage),
                   .message = static_cast<uint8_t>(0x40 + stage),
                   .level = static_cast<uint8_t>(route + stage),
                   .points = stage});
    }
    paths.end();
  }
  return paths;
}

inline testing::GameCartridge with_routes(testing::GameCartridge cartridge,
                                          const testing::StagePaths& paths = plain_routes()) {
  cartridge.data("STAGEPATHS", paths.bytes());
  return cartridge;
}

inline testing::GameCartridge route_cartridge(bool ov) {
  return with_routes(ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail());
}

}  // namespace zorvane::simulation::game_test
