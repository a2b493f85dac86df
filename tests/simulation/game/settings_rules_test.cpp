// The validating setters, the handle conversions, the MODERN renderer's rows, and what a restored
// state may carry of the settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "simulation/game/settings_rules.h"
#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Takes settings and object handles through the gates they pass on their way into a
// GameSimulation: setters that replace refused values by 0, restore checks that throw, and the
// copy of local options from a running simulation to a restored one. check_restored_host_state has
// one message for its failures, while check_restored_trailing_settings names the field and may
// mask an accepted value in place. The tables for these two build a new GameRig for each row,
// because a refused value left in the simulation would spoil the next row.
struct ExtraEffectsCase {
  std::array<uint8_t, 3> given;
  // A refused byte becomes 0 and leaves its neighbours alone: {46, 39, 90} is stored as {0, 39,
  // 0}.
  std::array<uint8_t, 3> stored;
};

// Each slot judges its own byte: world distortions without the two persistence modes, then
// the special effects of models and of the world.
TEST(EffectSetters, ExtraEffectsKeepOnlyTheIdsOfTheirSlots) {
  // Some ids appear in more than one position to catch a slot that consults another slot's list:
  // 91 is kept as the first byte and refused as the third.
  const ExtraEffectsCase cases[] = {
      {{46, 39, 90}, {0, 39, 0}},  {{43, 84, 89}, {43, 84, 89}}, {{45, 83, 90}, {45, 0, 0}},
      {{47, 0, 39}, {0, 0, 39}},   {{48, 90, 91}, {48, 0, 0}},   {{91, 88, 85}, {91, 88, 85}},
      {{58, 60, 255}, {58, 0, 0}}, {{0, 0, 0}, {0, 0, 0}},       {{26, 15, 1}, {0, 0, 0}},
  };
  // One rig can serve all rows because each call replaces all three bytes, so nothing from an
  // earlier row remains.
  GameRig rig(testing::GameCartridge::retail());
  for (const ExtraEffectsCase& c : cases) {
    rig.game.set_extra_effects(c.given[0], c.given[1], c.given[2]);
    EXPECT_EQ(rig.game.extra_effects, c.stored)
        << int{c.given[0]} << " " << int{c.given[1]} << " " << int{c.given[2]};
  }
}

// The six bytes stand or fall together, unlike the extra effects, which are judged one by one. A
// 10 in the second byte or a 3 in the last turns the whole array to zeros, although the other five
// are acceptable.
TEST(EffectSetters, EnvironmentIsStoredWholeOrNotAtAll) {
  GameRig rig(testing::GameCartridge::retail());
  GameSimulation& game = rig.game;
  game.set_environment({1, 9, 3, 1, 3, 2});
  EXPECT_EQ(game.environment, (std::array<uint8_t, 6>{1, 9, 3, 1, 3, 2}));
  // The call before left non-zero bytes, so the zeros expected here show that a refusal clears the
  // old environment instead of keeping it.
  game.set_environment({1, 10, 0, 0, 0, 0});
  EXPECT_EQ(game.environment, (std::array<uint8_t, 6>{}));
  game.set_environment({0, 0, 0, 0, 0, 3});
  EXPECT_EQ(game.environment, (std::array<uint8_t, 6>{}));
  // A good set after two refusals shows that a refusal does not block later calls.
  game.set_environment({0, 4, 2, 0, 1, 1});
  EXPECT_EQ(game.environment, (std::array<uint8_t, 6>{0, 4, 2, 0, 1, 1}));
}

TEST(EffectSetters, HandlesAndRecordPointersConvertBothWays) {
  GameRig rig(testing::GameCartridge::retail());
  GameSimulation& game = rig.game;
  const uint16_t player = game.player_handle;
  const uint16_t record = game.native_pointer(player);
  // The map VM's own conversion serves as the reference, so the two ways to find a record cannot
  // drift apart.
  EXPECT_EQ(record, game.map_vm.original_object_pointer(player));
  EXPECT_EQ(game.handle_from_native_pointer(record), player);
  // Zero converts to zero in both directions, here and in the last check of this test.
  EXPECT_EQ(game.native_pointer(0), 0);
  EXPECT_EQ(game.native_pointer(30), 30) << "an inactive handle passes through";
  // Records are 56 bytes apart, so this is the start of record 29, 1624 bytes after ALBLKS. The
  // address is well formed, which leaves the free slot as the reason for the 0.
  const uint16_t free_record = static_cast<uint16_t>(rig.address("ALBLKS") + 29 * 56);
  EXPECT_EQ(game.handle_from_native_pointer(free_record), 0) << "a free slot";
  // An address must be the exact start of a record. Three bytes into the player's record gives 0
  // and is not rounded down to the player.
  EXPECT_EQ(game.handle_from_native_pointer(static_cast<uint16_t>(record + 3)), 0)
      << "between two records";
  EXPECT_EQ(game.handle_from_native_pointer(0), 0);
}

// A row is unsupported only within 10 to 78, and there only if it is missing from the list below.
// So 10 and 78 are unsupported, 11 is supported, and 9 and 79 lie outside the range and return
// false.
TEST(SettingsRules, ModernRendererRows) {
  for (uint32_t row = 0; row < 100; ++row) {
    const bool supported_inside = row == 11 || row == 14 || row == 15 || row == 16 || row == 19 ||
                                  row == 20 || row == 21 || row == 23 || row == 25 || row == 26 ||
                                  row == 29 || row == 31 || row == 43 || row == 47 || row == 51 ||
                                  row == 58 || row == 64 || row == 72 || row == 75;
    EXPECT_EQ(modern_unsupported_row(row), row >= 10 && row <= 78 && !supported_inside) << row;
  }
  // The loop ends at 99; the largest uint32_t shows that the upper limit also holds at the far end
  // of the type, without wrapping round to a low row.
  EXPECT_FALSE(modern_unsupported_row(UINT32_MAX));
}

// One change made to an otherwise default simulation, and whether the host check must let it pass.
struct HostCase {
  const char* name;
  std::function<void(GameSimulation&)> set;
  // False by default, so a row that gives only a name and a change expects a throw.
  bool accepted = false;
};

// Enum fields are set by casting raw numbers, because a restored state can carry a number that has
// no enumerator. The check therefore has to judge the number itself: flow state 14 is kGameEnded
// and passes, 15 throws.
TEST(SettingsRules, RestoredHostBlockHoldsOnlyValuesItMayHold) {
  using G = GameSimulation;
  // Rows sit on both sides of a limit where that is telling: drift 2.0 passes and -2.5 does not.
  // Not-a-number needs its own row, since it compares false with everything and would slip through
  // a test that only asks whether the drift is too large or too small. 0x1000000 is the first map
  // value that needs a 25th bit.
  const HostCase cases[] = {
      {"defaults", [](G&) {}, true},
      {"presentation rate 0", [](G& g) { g.presentation_fps = 0; }},
      {"presentation rate 45", [](G& g) { g.presentation_fps = 45; }},
      {"presentation rate 480", [](G& g) { g.presentation_fps = 480; }, true},
      {"display mode 6", [](G& g) { g.display_mode = static_cast<DisplayMode>(6); }},
      {"crosshair colour 8", [](G& g) { g.crosshair_colour = static_cast<CrosshairColour>(8); }},
      {"render scale 10", [](G& g) { g.render_scale = static_cast<RenderScale>(10); }},
      {"anti-aliasing 4", [](G& g) { g.anti_aliasing = static_cast<AntiAliasingMode>(4); }},
      {"2D filter 6", [](G& g) { g.two_d_filter = static_cast<TwoDFilterMode>(6); }},
      {"renderer 2", [](G& g) { g.renderer_mode = static_cast<RendererMode>(2); }},
      {"timing 2", [](G& g) { g.timing_mode = static_cast<TimingMode>(2); }},
      {"experience 2", [](G& g) { g.experience = static_cast<Experience>(2); }},
      {"flow state 14", [](G& g) { g.flow_state = GameFlowState::kGameEnded; }, true},
      {"flow state 15", [](G& g) { g.flow_state = static_cast<GameFlowState>(15); }},
      {"phase 28", [](G& g) { g.frontend_phase = G::FrontendPhase::kBriefingLeaving; }, true},
      {"phase 29", [](G& g) { g.frontend_phase = static_cast<G::FrontendPhase>(29); }},
      {"page 8", [](G& g) { g.pregame_page = static_cast<PregamePage>(8); }},
      {"drift 2.0", [](G& g) { g.pace_drift = 2.0; }, true},
      {"drift -2.5", [](G& g) { g.pace_drift = -2.5; }},
      {"drift infinite", [](G& g) { g.pace_drift = std::numeric_limits<double>::infinity(); }},
      {"drift not a number", [](G& g) { g.pace_drift = std::nan(""); }},
      {"map beyond 24 bits", [](G& g) { g.pending_level_map = 0x1000000; }},
      {"laser 3", [](G& g) { g.default_laser = 3; }},
      {"music volume 101", [](G& g) { g.music_volume = 101; }},
      {"effect intensity 101", [](G& g) { g.world_effect_intensity = 101; }},
      {"distortion intensity 100", [](G& g) { g.manipulation_intensity = 100; }, true},
      {"language 6", [](G& g) { g.language = 6; }},
      {"bloom 4", [](G& g) { g.bloom_2d = 4; }},
      {"HDR 4", [](G& g) { g.hdr_effect = 4; }},
      {"model effect 6", [](G& g) { g.model_effect = 6; }},
      {"model effect 83", [](G& g) { g.model_effect = 83; }, true},
      {"world effect 1", [](G& g) { g.world_effect = 1; }},
      {"world effect 73", [](G& g) { g.world_effect = 73; }, true},
      {"distortion 46", [](G& g) { g.manipulation_effect = 46; }, true},
      {"distortion 39", [](G& g) { g.manipulation_effect = 39; }},
      {"material 74", [](G& g) { g.material_effect = 74; }, true},
      {"material 43", [](G& g) { g.material_effect = 43; }},
      {"environment at its bounds", [](G& g) { g.environment = {1, 9, 3, 1, 3, 2}; }, true},
      {"environment beyond", [](G& g) { g.environment = {0, 0, 4, 0, 0, 0}; }},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(testing::GameCartridge::retail());
    c.set(rig.game);
    if (c.accepted) {
      // The defaults row passes here, which shows that a throw in another row comes from that
      // row's change and not from the rig.
      EXPECT_NO_THROW(check_restored_host_state(rig.game));
    } else {
      // The call is wrapped in a lambda so that the matcher runs it and can catch what it throws.
      // As the message is the same for each refusal, only the trace name tells which row failed.
      EXPECT_THAT([&] { check_restored_host_state(rig.game); },
                  ThrowsMessage<std::runtime_error>(StrEq("Invalid game host state")));
    }
  }
}

// The function edits the simulation in place and maps just the retired ids, 15 to 21 and 26 to 0.
// It does not judge the rest, so a model effect of 6 stays 6 here, although
// check_restored_host_state refuses it.
TEST(SettingsRules, RetiredEffectIdsBecomeTheirSuccessors) {
  GameRig rig(testing::GameCartridge::retail());
  GameSimulation& game = rig.game;
  game.model_effect = 15;
  game.world_effect = 26;
  settle_retired_effect_ids(game);
  EXPECT_EQ(game.model_effect, 21);
  EXPECT_EQ(game.world_effect, 0);
  // The same two ids change places, which shows that the mapping does not depend on the slot that
  // holds them.
  game.model_effect = 26;
  game.world_effect = 15;
  settle_retired_effect_ids(game);
  EXPECT_EQ(game.model_effect, 0);
  EXPECT_EQ(game.world_effect, 21);
  game.model_effect = 6;
  settle_retired_effect_ids(game);
  EXPECT_EQ(game.model_effect, 6) << "other ids are judged by the host check, not mapped";
}

// One change to a default simulation, with the exact message it must raise or, if accepted, a look
// at what the check left behind.
struct TrailingCase {
  const char* name;
  std::function<void(GameSimulation&)> set;
  const char* message = nullptr;  // null: accepted
  // Used by rows whose value is masked on acceptance. It is empty in the others, and calling an
  // empty std::function throws, so the loop tests it first.
  std::function<bool(const GameSimulation&)> settled = {};
};

// Masked settings have two limits. A number within the range passes but loses the bits outside its
// mask, so 0x03FFFFFF becomes 0x03CFFF3F; a number above the range throws, as 0x04000000 does. The
// camera response behaves alike: 63 is reduced to 15 and 64 is refused.
TEST(SettingsRules, RestoredTrailingSettingsNameTheirOwnField) {
  using G = GameSimulation;
  // The reticle depth has a gap: 0 and 16 pass, while 1 and 15 between them do not. Separation and
  // convergence share one message, so that text alone does not tell which of the two was wrong.
  const TrailingCase cases[] = {
      {"defaults", [](G&) {}},
      {"AA type 6", [](G& g) { g.aa_type = 6; }},
      {"AA type 7", [](G& g) { g.aa_type = 7; }, "Invalid AA type"},
      {"ray tracing quality 0", [](G& g) { g.rt_quality = 0; }, "Invalid ray tracing quality"},
      {"ray tracing quality 4", [](G& g) { g.rt_quality = 4; }, "Invalid ray tracing quality"},
      {"special effects",
       [](G& g) {
         g.extra_effects = {45, 39, 89};
       }},
      {"a special effect in the wrong slot",
       [](G& g) {
         g.extra_effects = {0, 46, 0};
       },
       "Invalid special effects"},
      {"global enhancements masked", [](G& g) { g.global_enhancements = 0x03FFFFFF; }, nullptr,
       [](const G& g) { return g.global_enhancements == 0x03CFFF3F; }},
      {"global enhancements too large", [](G& g) { g.global_enhancements = 0x04000000; },
       "Invalid global enhancements"},
      {"scene enhancements masked", [](G& g) { g.scene_enhancements = 0xFF; }, nullptr,
       [](const G& g) { return g.scene_enhancements == 0x3F; }},
      {"depth 16", [](G& g) { g.depth_enhancements = 16; }, "Invalid depth enhancements"},
      {"particles 16", [](G& g) { g.particle_enhancements = 16; }, "Invalid particle enhancements"},
      {"phosphor 4", [](G& g) { g.phosphor_persistence = 4; }, "Invalid phosphor persistence"},
      {"exposure 4", [](G& g) { g.adaptive_exposure = 4; }, "Invalid adaptive exposure"},
      {"caustics 4", [](G& g) { g.water_caustics = 4; }, "Invalid water caustics"},
      {"shadow softness 4", [](G& g) { g.shadow_softness = 4; }, "Invalid shadow softness"},
      {"camera response 63", [](G& g) { g.camera_response = 63; }, nullptr,
       [](const G& g) { return g.camera_response == 15; }},
      {"camera response 64", [](G& g) { g.camera_response = 64; }, "Invalid camera response"},
      {"fog 4", [](G& g) { g.volumetric_fog = 4; }, "Invalid volumetric fog"},
      {"reticle depth 0", [](G& g) { g.stereo_reticle_depth = 0; }},
      {"reticle depth 16", [](G& g) { g.stereo_reticle_depth = 16; }},
      {"reticle depth 1", [](G& g) { g.stereo_reticle_depth = 1; }, "Invalid stereo reticle depth"},
      {"reticle depth 15", [](G& g) { g.stereo_reticle_depth = 15; },
       "Invalid stereo reticle depth"},
      {"separation 0", [](G& g) { g.stereo_separation = 0; }, "Invalid stereo rig"},
      {"separation 513", [](G& g) { g.stereo_separation = 513; }, "Invalid stereo rig"},
      {"separation 512", [](G& g) { g.stereo_separation = 512; }},
      {"convergence 15", [](G& g) { g.stereo_convergence = 15; }, "Invalid stereo rig"},
      {"motion blur 4", [](G& g) { g.motion_blur = 4; }, "Invalid motion blur"},
      {"the earliest failure wins",
       [](G& g) {
         // Both fields are bad, and only the message for aa_type may appear. The order in which
         // the check visits the fields is therefore part of its behaviour, and moving aa_type
         // behind motion_blur would break this row.
         g.aa_type = 7;
         g.motion_blur = 4;
       },
       "Invalid AA type"},
  };
  for (const TrailingCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(testing::GameCartridge::retail());
    c.set(rig.game);
    if (c.message == nullptr) {
      // The check has to run before settled is asked, since it is the check that does the masking.
      EXPECT_NO_THROW(check_restored_trailing_settings(rig.game));
      if (c.settled) {
        EXPECT_TRUE(c.settled(rig.game));
      }
    } else {
      EXPECT_THAT([&] { check_restored_trailing_settings(rig.game); },
                  ThrowsMessage<std::runtime_error>(StrEq(c.message)));
    }
  }
}

// keep_running_settings copies from its first argument to its second, so swapping them would
// overwrite the running options with restored ones. The three neighbouring modes get 1, 2 and 3,
// which exposes a value copied into the wrong one.
TEST(SettingsRules, RestoredStateKeepsTheRunningSimulationsLocalOptions) {
  GameRig running_rig(testing::GameCartridge::retail());
  GameRig restored_rig(testing::GameCartridge::retail());
  GameSimulation& running = running_rig.game;
  GameSimulation& restored = restored_rig.game;
  const std::unordered_map<uint16_t, uint32_t> costs = {{1, 2}};
  // The simulation holds only the address of the table. The check below compares addresses, so a
  // copy of the map with equal contents would fail it.
  running.draw_cost_table = &costs;
  running.stereo_output = 4;
  running.stereo_separation = 99;
  running.stereo_convergence = 2000;
  running.stereo_reticle_depth = 40;
  running.reflective_surfaces = 2;
  running.asteroid_models = 3;
  running.hipoly_zephyls = true;
  running.dynamic_lighting = true;
  running.dlss_mode = 1;
  running.dlss45_mode = 2;
  running.fsr1_mode = 3;
  running.upscaler_flag = true;
  running.modern_renderer_allowed = true;
  running.gpu_renderer = 2;
  running.bloom = 3;  // a saved option: the restored value stays
  keep_running_settings(running, restored);
  EXPECT_EQ(restored.draw_cost_table, &costs);
  EXPECT_EQ(restored.stereo_output, 4);
  EXPECT_EQ(restored.stereo_separation, 99);
  EXPECT_EQ(restored.stereo_convergence, 2000);
  EXPECT_EQ(restored.stereo_reticle_depth, 40);
  EXPECT_EQ(restored.reflective_surfaces, 2);
  EXPECT_EQ(restored.asteroid_models, 3);
  EXPECT_TRUE(restored.hipoly_zephyls);
  EXPECT_TRUE(restored.dynamic_lighting);
  EXPECT_EQ(restored.dlss_mode, 1);
  EXPECT_EQ(restored.dlss45_mode, 2);
  EXPECT_EQ(restored.fsr1_mode, 3);
  EXPECT_TRUE(restored.upscaler_flag);
  EXPECT_TRUE(restored.modern_renderer_allowed);
  EXPECT_EQ(restored.gpu_renderer, 2);
  // The restored simulation keeps its own 0 although the running one has 3, which proves that the
  // copy is selective and not a wholesale assignment.
  EXPECT_EQ(restored.bloom, 0);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
