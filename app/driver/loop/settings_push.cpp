#include "app/driver/loop/settings_push.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <vector>

#include "app/shell/settings_table.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_setting_fields.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

using simulation::GameSimulation;
namespace game_setting = simulation::game_setting;

constexpr uint8_t kBloomEffect = render::effect_id(render::Effect::kBloom);
constexpr uint8_t kBloomEffectLevel = 2;

// A whole number in decimal, or in hexadecimal after "0x".
std::optional<int64_t> whole_number(std::string_view text) {
  int base = 10;
  bool negative = false;
  if (text.starts_with('-')) {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.starts_with("0x") || text.starts_with("0X")) {
    base = 16;
    text.remove_prefix(2);
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

bool switch_setting(const simulation::SettingBound& bound) {
  return bound.least == 0 && bound.most == 1 && bound.in_set == nullptr;
}

// An override's value within its setting's bound, as the settings file would hold it: a switch
// follows the switches' rule, a number is brought into a range, and a value a set does not hold
// (or a text that is no number) is refused with one warning line.
std::optional<int64_t> override_value(const SettingRow& row, std::string_view name,
                                      const std::string& text) {
  const simulation::SettingBound& bound = row.bound;
  if (switch_setting(bound)) return diagnostics::switch_on(text.c_str()) ? 1 : 0;
  std::optional<int64_t> value = whole_number(text);
  if (value && bound.successor != nullptr) value = bound.successor(*value);
  if (value && bound.in_set == nullptr) return std::clamp(*value, bound.least, bound.most);
  if (value && bound.holds(*value)) return value;
  diagnostics::warning("ZORVANE_TEST_" + std::string(name) + "=" + diagnostics::quoted(text) +
                       (value ? " is not a value of its setting" : " is not a number") +
                       "; the setting keeps its value");
  return std::nullopt;
}

}  // namespace

void push_settings(const PregameSettings& s, uint32_t experience, bool msu_pack_valid,
                   GameSimulation& game) {
  // A new pacing starts without the drift the old one gathered.
  const auto timing =
      static_cast<simulation::TimingMode>(game_setting::kTimingMode.bound.settle(s.timing_mode));
  if (timing != game.timing_mode) game.pace_drift = 0.0;
  for (const SettingRow& row : settings_table()) {
    if (row.holder != Holder::kGame || row.game == nullptr || row.record.get == nullptr) continue;
    row.game->set(game, row.bound.settle(row.record.get(s)));
  }

  // The settings with rules of their own.
  game.experience = static_cast<simulation::Experience>(experience);
  game.set_god_mode(s.god_mode);
  game.gpu_renderer = s.gpu_renderer == 1 || (s.gpu_renderer == 2 && game.modern_renderer_allowed)
                          ? s.gpu_renderer
                          : 0;
  game.msu1_available = msu_pack_valid;
  game.msu1_enabled = s.msu1_music && msu_pack_valid;
  game.set_environment(s.environment);
  game.model_smoothing = 0;
  game.set_language(s.language);
  game.ray_tracing = s.ray_tracing && s.ray_tracing_quality != 0;
  game.rt_quality =
      static_cast<uint8_t>(game_setting::kRtQuality.bound.settle(s.ray_tracing_quality));
  if (game.dlss_mode != 0) game.dlss45_mode = 0;
  if (game.dlss45_mode != 0) game.dlss_mode = 0;
  game.set_selected_level(s.selected_level);
  // The retired BLOOM style became the bloom levels.
  if (s.effects == kBloomEffect || s.world_effects == kBloomEffect) {
    game.bloom = kBloomEffectLevel;
    game.bloom_2d = kBloomEffectLevel;
  }
}

void apply_setting_overrides(std::span<const std::pair<std::string, std::string>> overrides,
                             const PregameSettings& settings, uint32_t experience,
                             bool msu_pack_valid, GameSimulation& game) {
  if (overrides.empty()) return;
  // Each override goes through the record and the same push, so it meets the same limits.
  PregameSettings forced = settings;
  std::vector<std::pair<const SettingRow*, int64_t>> simulation_only;
  for (const auto& [name, text] : overrides) {
    const SettingRow* row = find_setting_override(name);
    if (row == nullptr) continue;
    const std::optional<int64_t> value = override_value(*row, name, text);
    if (!value) continue;
    if (row->record.set != nullptr) {
      row->record.set(forced, *value);
    } else {
      simulation_only.emplace_back(row, *value);
    }
  }
  push_settings(forced, experience, msu_pack_valid, game);
  // Settings the record does not hold: the simulation's own switches.
  for (const auto& [row, value] : simulation_only) row->game->set(game, value);
}

}  // namespace zorvane::app
