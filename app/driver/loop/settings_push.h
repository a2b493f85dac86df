// The user's options as they enter a run's simulation: the simulation keeps its own copy of
// every setting it reads or saves, each limited to the values it may hold.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "app/shell/pregame_settings.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

// Copies the settings into the simulation's settings block and calls its setters (god mode,
// extra effects, environment, language, selected level). `experience` is the run's (0 retail,
// 1 OV edition); `msu_pack_valid` says whether the MSU-1 pack opened.
void push_settings(const PregameSettings& settings, uint32_t experience, bool msu_pack_valid,
                   simulation::GameSimulation& game);

// A test run's overrides (switch name without "ZORVANE_TEST_", value), each replacing one
// setting of the simulation; the value goes through the same limits as the setting it replaces.
void apply_setting_overrides(std::span<const std::pair<std::string, std::string>> overrides,
                             const PregameSettings& settings, uint32_t experience,
                             bool msu_pack_valid, simulation::GameSimulation& game);

}  // namespace zorvane::app
