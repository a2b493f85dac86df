// Every row of the settings table against the roads that read it: the file's key reads and writes
// the row's record member, the push carries that member into the row's simulation member and
// the snapshot carries it back, a restored state is checked against the row's bound, each
// override reaches the member within the bound, and the row's menu place edits the member.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/driver/loop/settings_push.h"
#include "app/driver/loop/settings_snapshot.h"
#include "app/driver/run_switches.h"
#include "app/shell/settings_table.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_setting_fields.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/pregame_menu_rules.h"
#include "simulation/game/settings_rules.h"
#include "tests/app/driver/test_runs/fixture_game.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

using simulation::GameSimulation;
using simulation::PregamePage;
using ::testing::ElementsAre;
using ::testing::SizeIs;
using ::testing::StartsWith;

// The record every check starts from: the defaults with a saved window size, so that one
// window side can change alone.
PregameSettings base_record() {
  PregameSettings settings;
  settings.window_width = 1024;
  settings.window_height = 768;
  return settings;
}

std::string row_name(const SettingRow& row) {
  return row.key.empty() ? std::string(row.overrides[0]) : std::string(row.key);
}

// A value of the row other than its default, counting up from the least: the first the file, the
// simulation and the carry-forward of older files all keep as it is.
int64_t sample_value(const SettingRow& row, const GameSimulation& game) {
  const PregameSettings base = base_record();
  const int64_t default_value =
      row.record.get != nullptr ? row.record.get(base) : row.game->get(game);
  if (row.key == "SELECTED_LEVEL") {
    const std::vector<uint8_t> levels = game.selectable_levels();
    return levels.size() > 1 ? levels[1] : 0;
  }
  for (int64_t value = row.bound.least; value <= row.bound.most; ++value) {
    if (value == default_value || (value & row.bound.mask) != value) continue;
    if (row.game != nullptr && !row.bound.holds(value)) continue;
    if (row.record.get != nullptr && !file_holds(row, value)) continue;
    PregameSettings changed = base;
    if (row.record.set != nullptr) row.record.set(changed, value);
    if (!pregame_fields_agree(changed)) continue;
    // The colour-and-style keys keep only what has no slot of its own.
    if (row.file.any_effect_id && !render::selectable_effect(static_cast<uint8_t>(value), false)) {
      continue;
    }
    return value;
  }
  ADD_FAILURE() << row_name(row) << ": no value to try";
  return default_value;
}

// What the simulation holds after the push of `value`.
int64_t pushed(const SettingRow& row, int64_t value) {
  return row.key == "MODEL_SMOOTHING" ? 0 : value;  // smoothing is always off in a game
}

class SettingsTable : public ::testing::Test {
 protected:
  SettingsTable()
      : demo_(fixture_edition(false)), game_(demo_.rom, demo_.symbols, "BOOT", {}, true) {
    game_.modern_renderer_allowed = true;
  }

  // The push of `record` as a run makes it: the record's own edition, a valid music pack.
  void push(const PregameSettings& record) {
    push_settings(record, record.experience, true, game_);
  }

  const testing::DemoEdition& demo_;
  GameSimulation game_;
};

TEST_F(SettingsTable, EveryKeyWritesAndReadsItsRecordMember) {
  const testing::TempFolder folder;
  const std::filesystem::path file = folder.path() / "pregame.cfg";
  for (const SettingRow& row : settings_table()) {
    if (row.key.empty() || !row.file.written) continue;
    SCOPED_TRACE(row_name(row));
    const int64_t value = sample_value(row, game_);
    PregameSettings written = base_record();
    row.record.set(written, value);
    ASSERT_TRUE(save_pregame_settings(file, written));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\n" + std::string(row.key) + " " + std::to_string(value) + "\n"),
              std::string::npos);
    PregameSettings read;
    ASSERT_TRUE(load_pregame_settings(file, read));
    EXPECT_EQ(row.record.get(read), value);
    EXPECT_EQ(read, written);
  }
}

TEST_F(SettingsTable, EveryRowPushesAndSnapshotsItsSimulationMember) {
  for (const SettingRow& row : settings_table()) {
    if (row.game == nullptr || row.record.get == nullptr) continue;
    SCOPED_TRACE(row_name(row));
    const int64_t value = sample_value(row, game_);
    PregameSettings record = base_record();
    row.record.set(record, value);
    push(record);
    EXPECT_EQ(row.game->get(game_), pushed(row, value)) << "push";
    if (row.holder == Holder::kGameRules) continue;
    push(base_record());
    row.game->set(game_, value);
    const PregameSettings snapshot = snapshot_pregame_settings(game_, {}, base_record());
    EXPECT_EQ(row.record.get(snapshot), value) << "snapshot";
  }
}

// A value the row's bound does not hold but its member can, if there is one.
std::optional<int64_t> outside_value(const SettingRow& row, GameSimulation& game) {
  const int64_t kept = row.game->get(game);
  std::vector<int64_t> candidates = {row.bound.most + 1, row.bound.least - 1};
  for (int64_t value = row.bound.least; value <= row.bound.most && value < 256; ++value) {
    candidates.push_back(value);
  }
  std::optional<int64_t> found;
  for (const int64_t value : candidates) {
    if (row.bound.holds(value)) continue;
    row.game->set(game, value);
    if (row.game->get(game) == value) {
      found = value;
      break;
    }
  }
  row.game->set(game, kept);
  return found;
}

TEST_F(SettingsTable, EveryRestoredSettingIsCheckedAgainstItsBound) {
  push(base_record());
  ASSERT_NO_THROW(simulation::check_restored_host_state(game_));
  ASSERT_NO_THROW(simulation::check_restored_trailing_settings(game_));
  int checked = 0;
  for (const SettingRow& row : settings_table()) {
    if (row.game == nullptr || row.game->restore == nullptr) continue;
    SCOPED_TRACE(row_name(row));
    const std::optional<int64_t> bad = outside_value(row, game_);
    if (!bad) continue;  // the member's type holds nothing outside the bound
    const int64_t kept = row.game->get(game_);
    row.game->set(game_, *bad);
    const std::string expected = row.game->restore;
    if (expected == simulation::kInvalidHostState) {
      EXPECT_THAT([&] { simulation::check_restored_host_state(game_); },
                  ::testing::ThrowsMessage<std::runtime_error>(expected));
    } else {
      EXPECT_THAT([&] { simulation::check_restored_trailing_settings(game_); },
                  ::testing::ThrowsMessage<std::runtime_error>(expected));
    }
    row.game->set(game_, kept);
    ++checked;
  }
  EXPECT_GT(checked, 40);
}

TEST_F(SettingsTable, EveryOverrideReachesItsMemberWithinItsBound) {
  for (const SettingRow& row : settings_table()) {
    for (const std::string_view name : row.overrides) {
      if (name.empty()) continue;
      SCOPED_TRACE(std::string(name));
      ASSERT_EQ(find_setting_override(name), &row);
      // ENHANCED reaches only the record, which no simulation member follows.
      if (row.game == nullptr) continue;
      const int64_t value = sample_value(row, game_);
      const std::pair<std::string, std::string> within[] = {
          {std::string(name), std::to_string(value)}};
      apply_setting_overrides(within, base_record(), 0, true, game_);
      EXPECT_EQ(row.game->get(game_), pushed(row, value));

      push(base_record());
      const int64_t untouched = row.game->get(game_);
      const bool range = row.bound.in_set == nullptr;
      const std::pair<std::string, std::string> beyond[] = {
          {std::string(name), std::to_string(range ? row.bound.most + 1 : row.bound.most)}};
      diagnostics::ScopedCapture capture;
      apply_setting_overrides(beyond, base_record(), 0, true, game_);
      if (range) {
        // Brought into the range, as the file would hold it.
        EXPECT_EQ(row.game->get(game_), pushed(row, row.bound.settle(row.bound.most)));
        EXPECT_THAT(capture.lines(), SizeIs(0));
      } else if (!row.bound.holds(row.bound.most)) {
        // Refused with one line; the setting keeps its value.
        EXPECT_EQ(row.game->get(game_), untouched);
        EXPECT_THAT(capture.lines(), ElementsAre(StartsWith("warning: ZORVANE_TEST_")));
      }
    }
  }
}

TEST(SettingOverrides, NamesMatchTheTable) {
  const std::vector<std::string_view> expected = {
      "TIMING_MODE",
      "PRESENTATION_FPS",
      "SHOW_FPS",
      "AA_TYPE",
      "ANTI_ALIASING",
      "MSU1",
      "VSYNC",
      "ENHANCED",
      "RTX_LIGHTING",
      "2D_FILTER",
      "CROSSHAIR_COLOUR",
      "RENDER_SCALE",
      "VOLUMETRIC_FOG",
      "VOLUMETRIC_FOG_QUALITY",
      "MOTION_BLUR_QUALITY",
      "CAMERA_RESPONSE",
      "SHADOW_SOFTNESS",
      "WATER_CAUSTICS",
      "ADAPTIVE_EXPOSURE",
      "PHOSPHOR_PERSISTENCE",
      "PARTICLE_ENHANCEMENTS",
      "DEPTH_ENHANCEMENTS",
      "SCENE_ENHANCEMENTS",
      "GLOBAL_ENHANCEMENTS",
      "LANGUAGE",
      "STEREO_SEPARATION",
      "STEREO_CONVERGENCE",
      "RAY_TRACING",
      "RT_QUALITY",
      "WORLD_DISTORTION",
      "MODEL_FX",
      "WORLD_FX",
      "REFLECTIVE_SURFACES",
      "SOFTWARE_SHADOWS",
      "CHROMATIC_ABERRATION",
      "HDR_EFFECT",
      "MODEL_SMOOTHING",
      "ASTEROID_MODELS",
      "HIPOLY_ZEPHYLS",
      "DYNAMIC_LIGHTING",
      "SEPARATED_MODELS",
      "BLOOM",
      "WORLD_EFFECT",
      "EFFECT",
      "MANIPULATION",
      "MATERIAL",
      "ENVIRONMENT_0",
      "ENVIRONMENT_1",
      "ENVIRONMENT_2",
      "ENVIRONMENT_3",
      "ENVIRONMENT_4",
      "ENVIRONMENT_5",
  };
  std::vector<std::string_view> names = setting_override_names();
  std::vector<std::string_view> sorted_expected = expected;
  std::sort(names.begin(), names.end());
  std::sort(sorted_expected.begin(), sorted_expected.end());
  EXPECT_EQ(names, sorted_expected);
  for (const std::string_view name : expected) EXPECT_NE(find_setting_override(name), nullptr);
}

TEST_F(SettingsTable, EveryMenuPlaceEditsItsMember) {
  for (const SettingRow& row : settings_table()) {
    if (!row.menu || row.game == nullptr) continue;
    SCOPED_TRACE(row_name(row));
    if (row.key == "SELECTED_LEVEL" && game_.selectable_levels().size() < 2) continue;
    const auto prepare = [&] {
      push(base_record());
      // Reflections and enhanced shadows belong to the software renderer here; FSR1 shares
      // its row with DLSS and shows when the upscaler flag says so.
      if (row.key == "REFLECTIVE_SURFACES" || row.key == "SOFTWARE_SHADOWS") {
        game_.renderer_mode = simulation::RendererMode::kSoftware;
      }
      game_.upscaler_flag = row.key == "FSR1_MODE";
      game_.pregame_page = row.menu->page;
      game_.pregame_row = row.menu->row;
      return row.game->get(game_);
    };
    bool changed = false;
    for (const uint16_t button : {input::kButtonRight, input::kButtonLeft}) {
      const int64_t before = prepare();
      simulation::pregame_menu::change_row(game_, simulation::MenuKeys{button});
      changed = changed || row.game->get(game_) != before;
    }
    EXPECT_TRUE(changed) << "page " << static_cast<int>(row.menu->page) << " row "
                         << int{row.menu->row};
  }
}

}  // namespace
}  // namespace zorvane::app
