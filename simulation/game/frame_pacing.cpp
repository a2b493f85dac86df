// How many video phases a logic tick spans. Unlocked timing always takes three (20 game frames a
// second on the 60 Hz display). Cartridge pacing follows the cartridge: its coprocessor needed
// more video frames for a busy scene, so a level's pace follows a model of the drawing load
// built from the driver's per-shape draw costs, and the rounding error is carried from one tick
// into the next so that the ticks follow the unrounded target on average.
#include <algorithm>
#include <cmath>

#include "simulation/game/game_simulation.h"

namespace zorvane::simulation {
namespace {

constexpr uint8_t kUnlockedPhases = 3;
constexpr uint8_t kMostPhases = 7;
constexpr double kMostDrift = 2.0;
constexpr uint8_t kShipFlagsAutopilot = 0x20;  // "PSHIPFLAGS" bit 5: a scripted flight
constexpr uint8_t kAutopilotFloor = 5;

// The cartridge's drawing time: cost units per video phase and the fixed share of every frame.
constexpr double kCostPerPhase = 157.5;
constexpr double kBasePhases = 3.8805;

PaceDecision fixed(uint8_t phases) {
  return {.phases = phases};
}

}  // namespace

std::optional<double> GameSimulation::draw_list_pressure() const {
  if (draw_cost_table == nullptr || draw_cost_table->empty() || tracked_handles.empty()) {
    return std::nullopt;
  }
  uint64_t known = 0;
  uint64_t missing = 0;
  uint64_t sum = 0;  // 64 bits: many objects of large cost must not wrap the total
  for (const uint16_t handle : tracked_handles) {
    if (!pool.is_active(handle)) continue;
    const auto cost = draw_cost_table->find(pool.at(handle).shape);
    if (cost == draw_cost_table->end()) {
      ++missing;
    } else {
      ++known;
      sum += cost->second;
    }
  }
  if (known == 0) return std::nullopt;
  // Shapes without a cost are charged the average of the known ones.
  const uint64_t total = sum + missing * sum / known;
  return static_cast<double>(total) / kCostPerPhase + kBasePhases;
}

PaceDecision GameSimulation::pace_decision() const {
  if (timing_mode != TimingMode::kOriginal) return fixed(kUnlockedPhases);
  const bool level = flow_state == GameFlowState::kLevel;
  switch (flow_state) {
    case GameFlowState::kIntro:
      if (ov_rom) return fixed(flow_frame_count % 10 < 7 ? 4 : 5);
      return fixed(static_cast<uint8_t>(5 + (flow_frame_count & 1)));
    case GameFlowState::kLevel:
      if (pool.is_active(player_handle)) {
        // The scripted flights of the player run at the cartridge's plain rate.
        const uint32_t strategy = pool.at(player_handle).strategy & 0xFFFFFFU;
        if (std::find(player_map_strategies.begin(), player_map_strategies.end(), strategy) !=
            player_map_strategies.end()) {
          return fixed(kUnlockedPhases);
        }
      }
      [[fallthrough]];
    case GameFlowState::kTraining:
    case GameFlowState::kGameOver:
      if (level && radio_message_showing() && remembered_boss_music.has_value() &&
          (boss_music_message || peek_byte(m_bossmaxhp_address) == 0)) {
        return fixed(kUnlockedPhases);
      }
      break;
    default:
      return fixed(kUnlockedPhases);
  }

  const std::optional<double> pressure = draw_list_pressure();
  uint8_t floor = kUnlockedPhases;
  if (level && (peek_byte(pshipflags_address) & kShipFlagsAutopilot) != 0) {
    floor = kAutopilotFloor;
    if (!pressure) return fixed(logic_tick_count % 5 < 2 ? 6 : 7);
  } else if (!pressure) {
    if (level && peek_byte(m_bossmaxhp_address) != 0) return fixed(6);
    const size_t crowd = std::min<size_t>(tracked_handles.size() / 12, 3);
    return fixed(static_cast<uint8_t>(kUnlockedPhases + crowd));
  }
  const double target = std::min(std::max(*pressure, static_cast<double>(floor)), 7.0) + pace_drift;
  const long rounded = std::clamp<long>(std::lround(target), floor, kMostPhases);
  return {.phases = static_cast<uint8_t>(rounded), .target = target, .has_target = true};
}

uint8_t GameSimulation::required_video_phases() const {
  return pace_decision().phases;
}

bool GameSimulation::logic_tick_ready() const {
  if (runtime_options_running) return video_phases_presented > 2;
  return video_phases_presented >= required_video_phases();
}

double GameSimulation::logic_interpolation_alpha(double fraction) const {
  if (runtime_options_running) return 1.0;
  // A fraction that is not a number counts as the start of the step.
  const double step = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
  return std::min((video_phases_presented + step) / required_video_phases(), 1.0);
}

CompletedVideoPhases GameSimulation::complete_video_phases_for_tick() {
  const PaceDecision decision = pace_decision();
  while (video_phases_presented < decision.phases) present_frame();
  const uint8_t presented = video_phases_presented;
  video_phases_last_tick = presented;
  video_phases_presented = 0;
  pace_drift =
      decision.has_target ? std::clamp(decision.target - presented, -kMostDrift, kMostDrift) : 0.0;
  return {.phases = presented, .drift = pace_drift};
}

}  // namespace zorvane::simulation
