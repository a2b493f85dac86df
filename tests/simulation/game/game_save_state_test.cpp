// The simulation's save section: save and restore reproduce the game byte for byte and tick on
// alike, the swap leaves both games whole, older states load through their migrations, and every
// refused state leaves the running game exactly as it was.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "assets/crc32.h"
#include "simulation/game/joypad_buttons.h"
#include "state/container.h"
#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using G = GameSimulation;

// Must equal the size of the last block that save_state writes, because cut_trailing_block counts
// back from the end of the payload. With another value, the keep numbers in the cases below would
// no longer fall where their names say, such as 4 right after the manipulation pair or 32 right
// after the fog.
constexpr size_t kStateTrailingBlockBytes = 39;
constexpr uint16_t kCapacity = testing::GameCartridge::kObjectCapacity;

// Up is held but is not in the pressed set, while B is in both, so a tick given this input sees B
// as newly pressed. Repeating it presses B again on the next tick.
const input::TickInput kFlying{.held = input::kButtonB | input::kButtonUp,
                               .pressed = input::kButtonB};

// A level in flight for a few ticks, so the pool, the console and the dust have moved on.
struct FlyingRig : GameRig {
  // The edition is chosen by the cartridge alone; the level and the three ticks are the same for
  // both, so a difference between the two runs comes from the cartridge.
  explicit FlyingRig(bool ov) : GameRig(edition_cartridge(ov), "LEVEL1_1") {
    for (int tick = 0; tick < 3; ++tick) game.tick(kFlying);
  }
};

// The checksum of the whole ROM is the identity that the container functions take. Computing it
// here lets a test open a section and seal it again for the same game.
uint32_t cartridge_id(const G& game) {
  return assets::crc32(game.rom->bytes());
}

// The game's section with its trailing block cut to `keep` bytes and `extra` zero bytes after.
std::vector<uint8_t> cut_trailing_block(const G& game, size_t keep, size_t extra = 0) {
  const std::vector<uint8_t> section = game.save_state();
  // The span does not own its bytes, so the section stays in a named local until the part that is
  // kept has been copied out.
  const std::span<const uint8_t> payload =
      state::unpack(section, state::kGameSection, cartridge_id(game));
  // Both conditions protect the subtraction below: a keep above 39 would wrap around as an
  // unsigned number, and a payload shorter than the block would put the end iterator before the
  // beginning.
  if (keep > kStateTrailingBlockBytes || payload.size() < kStateTrailingBlockBytes) {
    throw std::invalid_argument("no trailing block to cut");
  }
  // With keep 4 the last 35 bytes go, with keep 39 none do, and with keep 0 the whole block is
  // gone.
  std::vector<uint8_t> cut(payload.begin(), payload.end() - (kStateTrailingBlockBytes - keep));
  cut.insert(cut.end(), extra, 0);
  // Packing again wraps the changed payload for the same section and cartridge, so what the
  // restore meets is a matching state of another length, not a damaged container.
  return state::pack(state::kGameSection, cartridge_id(game), cut);
}

// The parts of a tick's result that the driver passes on.
std::vector<uint64_t> summary(const GameTickResult& result) {
  // Flattening the result into plain numbers lets one comparison cover the counters and both
  // lists, in the order in which the tick produced them.
  std::vector<uint64_t> values = {result.rom_instructions, result.strategies_run,
                                  result.dead_object_sweeps, result.strategy_instructions};
  for (const ApuPortWrite& write : result.apu_port_writes) {
    values.insert(values.end(), {write.port, write.value, write.clock});
  }
  values.insert(values.end(), result.sound_commands.begin(), result.sound_commands.end());
  return values;
}

// Both games take the same inputs and must stay equal, tick by tick.
void expect_ticking_alike(G& original, G& restored, int ticks) {
  for (int tick = 0; tick < ticks; ++tick) {
    // Even ticks hold B and Up, odd ticks hold nothing, and pressed stays empty throughout. The
    // conditional has type int, so the braces need the cast back to 16 bits.
    const input::TickInput input{.held = static_cast<uint16_t>(tick % 2 == 0 ? kFlying.held : 0)};
    // The ticks run inside the comparison, which evaluates its arguments once, so a pass advances
    // both games by exactly one tick. A mismatch here does not stop the pass, and the states are
    // still compared.
    EXPECT_EQ(summary(original.tick(input)), summary(restored.tick(input))) << "tick " << tick;
    // A differing state ends this helper at the first tick that shows it, since the ticks after it
    // would start from unequal games. The calling test goes on.
    ASSERT_EQ(original.save_state(), restored.save_state()) << "tick " << tick;
  }
}

TEST(GameSaveState, RestoreReproducesTheSaveByteForByteAndTicksOnAlike) {
  for (const bool ov : {false, true}) {
    SCOPED_TRACE(ov ? "enhanced edition" : "retail");
    FlyingRig rig(ov);
    // The save is taken before anything else, so it can serve as the reference for the restored
    // game and for the one it came from.
    const std::vector<uint8_t> saved = rig.game.save_state();
    const std::unique_ptr<G> restored = rig.game.restored_state(saved);
    EXPECT_EQ(restored->save_state(), saved);
    EXPECT_EQ(rig.game.save_state(), saved) << "a save and a restore change nothing";
    // This has to come last: it advances both games, after which neither matches the bytes in
    // saved.
    expect_ticking_alike(rig.game, *restored, 6);
  }
}

TEST(GameSaveState, TheMenuTaskOfTheEnhancedEditionGoesOnAfterARestore) {
  GameRig rig(testing::GameCartridge::ov(), "TITLEMAP");
  Access::enter_ov_pregame_menu(rig.game, false);
  rig.game.frontend_phase = G::FrontendPhase::kNormal;
  // One tick with empty input runs the menu before the save, so the state is taken from a menu
  // task already under way and not from one that has just been entered.
  rig.game.tick({});
  const std::unique_ptr<G> restored = rig.game.restored_state(rig.game.save_state());
  // Checked before ticking, so that a restore into some other flow state is reported as such and
  // not as a later difference between the two games.
  EXPECT_EQ(restored->flow_state, GameFlowState::kOvPregameMenu);
  expect_ticking_alike(rig.game, *restored, 3);
  // The counter is read from the restored game, which shows that the loop went on there and not
  // just in the original.
  EXPECT_EQ(restored->map_vm.read_native_byte(rig.address("TEST_MENU_FRAMES")), 5)
      << "the cartridge's menu loop drew on";
}

TEST(GameSaveState, SwappedGamesLiveOnWhenTheOldOneIsDestroyed) {
  FlyingRig rig(true);
  const std::vector<uint8_t> saved = rig.game.save_state();
  rig.game.tick(kFlying);  // the running game moves on past the save
  // Differs from saved by the extra tick, which is what lets the two checks after the swap tell
  // the games apart.
  const std::vector<uint8_t> before_swap = rig.game.save_state();
  std::unique_ptr<G> restored = rig.game.restored_state(saved);
  // A second game from the same bytes takes no part in the swap. It is the independent partner for
  // the ticks at the end, when the old game is gone.
  const std::unique_ptr<G> reference = rig.game.restored_state(saved);

  // The contents change places while both objects stay where they are, so references that callers
  // hold to rig.game now reach the restored state.
  rig.game.swap_state(*restored);
  EXPECT_EQ(rig.game.save_state(), saved);
  EXPECT_EQ(restored->save_state(), before_swap) << "the old game now lives in the pointer";
  // The map machine refers to an object pool, and after a swap that must be the pool inside its
  // own game. If the reference travelled with the state, the running game would work on the other
  // game's pool and be left dangling once that game is destroyed.
  EXPECT_EQ(&rig.game.map_vm.pool(), &rig.game.pool);
  EXPECT_EQ(&restored->map_vm.pool(), &restored->pool);
  restored->tick(kFlying);  // the old game still runs where it went

  // Destroying the old game before the comparison is the point of the test: anything in the
  // running game that still pointed into it would be used after its end in the ticks that follow.
  restored.reset();
  expect_ticking_alike(rig.game, *reference, 4);
}

TEST(GameSaveState, SwapWithItselfChangesNothing) {
  FlyingRig rig(false);
  const std::vector<uint8_t> saved = rig.game.save_state();
  // A swap that moves its contents out and back can lose them when both sides are the same object,
  // so this case is pinned separately, together with the pool reference.
  rig.game.swap_state(rig.game);
  EXPECT_EQ(rig.game.save_state(), saved);
  EXPECT_EQ(&rig.game.map_vm.pool(), &rig.game.pool);
}

// A case spoils a field of a live game and lets save_state write it out. The saving side accepts
// such values, so the judgement falls to restored_state, and a null message marks the values that
// must still load.
struct RefusalCase {
  const char* name;
  bool ov = false;
  std::function<void(G&)> prepare;  // on the game whose state is saved
  const char* message = nullptr;    // nullptr: the state loads
};

// The saved game is also the running one: a refused restore must leave it exactly as it was.
TEST(GameSaveState, RefusedStatesLeaveTheRunningGameUnchanged) {
  const double infinity = std::numeric_limits<double>::infinity();
  // NaN compares false with every number, so a range test that merely asks whether the drift is
  // too low or too high would let it through. It has its own case besides infinity for that
  // reason.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Limits are tested from both sides: AA type 6 loads and 7 does not, a drift of 2.0 or -2.0
  // loads and 2.5 does not, and a player handle equal to the capacity loads while one more is
  // refused. The campaign flag depends on the edition: retail refuses the second campaign, and the
  // enhanced edition also accepts its first.
  const RefusalCase cases[] = {
      {.name = "AA type 6", .prepare = [](G& g) { g.aa_type = 6; }},
      {.name = "AA type 7", .prepare = [](G& g) { g.aa_type = 7; }, .message = "Invalid AA type"},
      {.name = "AA type 7 before a bad host field",
       .prepare =
           [](G& g) {
             // Two fields are bad at once, and the expected message names the AA type. This fixes
             // the order of the checks: the AA type is judged before the flow state.
             g.aa_type = 7;
             g.flow_state = static_cast<GameFlowState>(15);
           },
       .message = "Invalid AA type"},
      {.name = "ray tracing quality 0",
       .prepare = [](G& g) { g.rt_quality = 0; },
       .message = "Invalid ray tracing quality"},
      {.name = "stereo reticle depth 15, never used by the loading game",
       .prepare = [](G& g) { g.stereo_reticle_depth = 15; },
       .message = "Invalid stereo reticle depth"},
      {.name = "drift 2.0", .prepare = [](G& g) { g.pace_drift = 2.0; }},
      {.name = "drift -2.0", .prepare = [](G& g) { g.pace_drift = -2.0; }},
      {.name = "drift 2.5",
       .prepare = [](G& g) { g.pace_drift = 2.5; },
       .message = "Invalid game host state"},
      {.name = "drift infinity",
       .prepare = [infinity](G& g) { g.pace_drift = infinity; },
       .message = "Invalid game host state"},
      {.name = "drift NaN",
       .prepare = [nan](G& g) { g.pace_drift = nan; },
       .message = "Invalid game host state"},
      {.name = "flow state 15",
       .prepare = [](G& g) { g.flow_state = static_cast<GameFlowState>(15); },
       .message = "Invalid game host state"},
      {.name = "retail game in the enhanced edition's menu",
       .prepare = [](G& g) { g.flow_state = GameFlowState::kOvPregameMenu; },
       .message = "Invalid game host state"},
      {.name = "retail game on the second campaign",
       .prepare = [](G& g) { g.planet_map2_active = true; },
       .message = "Invalid game host state"},
      {.name = "enhanced edition on its first campaign",
       .ov = true,
       .prepare = [](G& g) { g.planet_map2_active = false; }},
      {.name = "player handle at the capacity",
       .prepare = [](G& g) { g.player_handle = kCapacity; }},
      {.name = "player handle past the capacity",
       .prepare = [](G& g) { g.player_handle = kCapacity + 1; },
       .message = "Invalid saved object handle"},
      {.name = "tracked handle past the capacity",
       .prepare = [](G& g) { g.tracked_handles.push_back(kCapacity + 1); },
       .message = "Invalid saved object handle"},
      {.name = "queued nuke past the capacity",
       .prepare =
           [](G& g) {
             // The first handle is valid, so the refusal has to come from the second; checking
             // just the head of the queue would not pass this case.
             g.pending_nuke_handles = {1, kCapacity + 1};
           },
       .message = "Invalid saved object handle"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh rig for each case keeps the damage done by one prepare out of the next.
    GameRig rig(edition_cartridge(c.ov), "LEVEL1_1");
    c.prepare(rig.game);
    // These bytes have two uses: they are the state to restore, and the reference that the running
    // game must still match after the refusal.
    const std::vector<uint8_t> saved = rig.game.save_state();
    if (c.message == nullptr) {
      // Loading without an exception is the whole requirement here; the game that was built is
      // dropped at once.
      EXPECT_NO_THROW(rig.game.restored_state(saved));
      continue;
    }
    // Type and full text are both compared, so a state refused for another reason than the
    // intended one fails the case.
    EXPECT_THAT([&] { rig.game.restored_state(saved); },
                ThrowsMessage<std::runtime_error>(StrEq(c.message)));
    EXPECT_EQ(rig.game.save_state(), saved);
  }
}

TEST(GameSaveState, StateOfAnotherCartridgeIsRefusedBeforeAnythingIsBuilt) {
  // The one extra table changes the ROM and with it the checksum, while edition and level stay the
  // same. The refusal can therefore rest on the cartridge's identity and not on some field.
  GameRig other(testing::GameCartridge::retail().data("ANOTHER_TABLE", std::vector<uint8_t>{1}),
                "LEVEL1_1");
  GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
  const std::vector<uint8_t> before = rig.game.save_state();
  EXPECT_THAT([&] { rig.game.restored_state(other.game.save_state()); },
              ThrowsMessage<std::runtime_error>(
                  StrEq("save state belongs to another format or cartridge")));
  // Ten zero bytes are turned away for their length, with a message of its own, apart from the one
  // for a foreign cartridge.
  EXPECT_THAT([&] { rig.game.restored_state(std::vector<uint8_t>(10)); },
              ThrowsMessage<std::runtime_error>(StrEq("invalid save-state length")));
  EXPECT_EQ(rig.game.save_state(), before);
}

// A case prepares a current game, shortens its saved state and looks at the game restored from it.
// The check does nothing by default, because cases with a message never get a restored game to
// look at.
struct TrailingCase {
  const char* name;
  size_t keep;  // bytes of the trailing block the state holds
  size_t extra = 0;
  std::function<void(G&)> prepare;
  std::function<void(const G&)> check = [](const G&) {};
  const char* message = nullptr;
};

TEST(GameSaveState, OlderStatesLoadThroughTheirMigrations) {
  using Page = PregamePage;
  // Among these cases, states that end after 0, 4, 32 or 39 bytes are read as complete, and fields
  // after the end are migrated or get a new game's value. An end inside a group, as at 7 or 37, is
  // a truncated state, and a byte past 39 is refused too.
  const TrailingCase cases[] = {
      {.name = "no trailing block: a distortion leaves the model slot with its intensity",
       .keep = 0,
       .prepare =
           [](G& g) {
             // The intensity of the model slot is stored ahead of the trailing block and survives
             // the cut. That is how 50 and 40 can both move to the manipulation pair although that
             // pair itself was cut off.
             g.model_effect = 50;
             g.model_effect_intensity = 40;
           },
       .check =
           [](const G& g) {
             EXPECT_EQ(g.model_effect, 0);
             EXPECT_EQ(g.manipulation_effect, 50);
             EXPECT_EQ(g.manipulation_intensity, 40);
           }},
      {.name = "no trailing block: a material leaves the model slot",
       .keep = 0,
       .prepare = [](G& g) { g.model_effect = 28; },
       .check =
           [](const G& g) {
             EXPECT_EQ(g.model_effect, 0);
             EXPECT_EQ(g.material_effect, 28);
             // A material takes no intensity along, so the manipulation pair gets its full default
             // of 100.
             EXPECT_EQ(g.manipulation_intensity, 100);
           }},
      {.name = "no trailing block: a world distortion and both special effects move",
       .keep = 0,
       .prepare =
           [](G& g) {
             // Both slots are filled so that two moves happen in one restore: 45 from the world
             // slot goes to the first extra effect and 86 from the model slot to the second.
             g.world_effect = 45;
             g.model_effect = 86;
           },
       .check =
           [](const G& g) {
             EXPECT_EQ(g.world_effect, 0);
             EXPECT_EQ(g.model_effect, 0);
             EXPECT_EQ(g.extra_effects, (std::array<uint8_t, 3>{45, 86, 0}));
           }},
      {.name = "no trailing block: a world special effect moves",
       .keep = 0,
       .prepare = [](G& g) { g.world_effect = 39; },
       .check =
           [](const G& g) {
             EXPECT_EQ(g.world_effect, 0);
             // The place follows from the kind of effect, not from the order of arrival: 39 goes
             // to the third place although the first two are empty.
             EXPECT_EQ(g.extra_effects, (std::array<uint8_t, 3>{0, 0, 39}));
           }},
      {.name = "no trailing block: cheats row 5 becomes 6, later settings are a new game's",
       .keep = 0,
       .prepare =
           [](G& g) {
             g.pregame_page = Page::kCheats;
             g.pregame_row = 5;
             // The running game keeps these unusual values while it restores. The defaults
             // expected below therefore show that the settings come neither from the loading game
             // nor from the saved one.
             g.god_mode_setting = true;
             g.aa_type = 3;
             g.rt_quality = 3;
             g.shadow_softness = 0;
             g.motion_blur = 2;
           },
       .check =
           [](const G& g) {
             EXPECT_EQ(g.pregame_row, 6);
             EXPECT_FALSE(g.god_mode_setting);
             EXPECT_EQ(g.aa_type, 0);
             EXPECT_EQ(g.rt_quality, 2);
             EXPECT_EQ(g.shadow_softness, 2);
             EXPECT_EQ(g.motion_blur, 0);
           }},
      {.name = "up to the manipulation pair: a material still moves",
       .keep = 4,
       .prepare =
           [](G& g) {
             // The first four bytes hold the manipulation pair, so 44 and 30 are read as saved,
             // while the material field lies behind the cut and 28 still has to move. The next
             // case shows the other side: with the pair present, a distortion of 50 in the model
             // slot is no longer moved and is refused.
             g.model_effect = 28;
             g.manipulation_effect = 44;
             g.manipulation_intensity = 30;
             g.pregame_page = Page::kCheats;
             g.pregame_row = 5;
           },
       .check =
           [](const G& g) {
             EXPECT_EQ(g.material_effect, 28);
             EXPECT_EQ(g.manipulation_effect, 44);
             EXPECT_EQ(g.manipulation_intensity, 30);
             EXPECT_EQ(g.pregame_row, 5) << "the trailing block is there";
           }},
      {.name = "up to the manipulation pair: a distortion stays and is not a model effect",
       .keep = 4,
       .prepare = [](G& g) { g.model_effect = 50; },
       .message = "Invalid game host state"},
      {.name = "up to the fog: the stereoscopic page's row 4 becomes 5",
       .keep = 32,
       .prepare =
           [](G& g) {
             // A row was inserted at position 3 of this page, so a state that ends at the fog has
             // its rows from 3 on raised by one: 4 becomes 5. The fog is the last field before the
             // cut and keeps its 3.
             g.pregame_page = Page::kStereoscopic;
             g.pregame_row = 4;
             g.volumetric_fog = 3;
           },
       .check =
           [](const G& g) {
             EXPECT_EQ(g.pregame_row, 5);
             EXPECT_EQ(g.volumetric_fog, 3);
           }},
      {.name = "up to the fog: row 3, the first that moves, becomes 4",
       .keep = 32,
       .prepare =
           [](G& g) {
             g.pregame_page = Page::kStereoscopic;
             g.pregame_row = 3;
           },
       .check = [](const G& g) { EXPECT_EQ(g.pregame_row, 4); }},
      {.name = "up to the fog: rows above the new one stay",
       .keep = 32,
       .prepare =
           [](G& g) {
             // Row 2 lies just before the inserted one and keeps its number, which together with
             // the case above fixes where the shift begins.
             g.pregame_page = Page::kStereoscopic;
             g.pregame_row = 2;
           },
       .check = [](const G& g) { EXPECT_EQ(g.pregame_row, 2); }},
      {.name = "whole block: the stereoscopic row stays",
       .keep = 39,
       .prepare =
           [](G& g) {
             // Same page and row as in the first fog case, but the complete block marks the state
             // as current, so shifting the row again would be wrong.
             g.pregame_page = Page::kStereoscopic;
             g.pregame_row = 4;
           },
       .check = [](const G& g) { EXPECT_EQ(g.pregame_row, 4); }},
      {.name = "the environment cut short",
       .keep = 7,
       .prepare = [](G&) {},
       .message = "truncated save state"},
      {.name = "one byte where the reticle depth starts",
       .keep = 37,
       .prepare = [](G&) {},
       .message = "truncated save state"},
      {.name = "one byte after the motion blur",
       .keep = 39,
       .extra = 1,
       .prepare = [](G&) {},
       .message = "save state has trailing fields"},
  };
  for (const TrailingCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
    c.prepare(rig.game);
    const std::vector<uint8_t> older = cut_trailing_block(rig.game, c.keep, c.extra);
    if (c.message != nullptr) {
      // The reference is a full save, not the shortened state, because the running game never
      // looked like the shortened one.
      const std::vector<uint8_t> before = rig.game.save_state();
      EXPECT_THAT([&] { rig.game.restored_state(older); },
                  ThrowsMessage<std::runtime_error>(StrEq(c.message)));
      EXPECT_EQ(rig.game.save_state(), before);
      continue;
    }
    const std::unique_ptr<G> restored = rig.game.restored_state(older);
    c.check(*restored);
  }
}

struct RowCase {
  PregamePage page;
  uint8_t row;
  PregamePage restored_page;
  uint8_t restored_row;
};

TEST(GameSaveState, MenuRowsFollowTheirMovesBetweenPages) {
  using P = PregamePage;
  // These moves apply to states with a complete trailing block, unlike the row shifts above. On
  // the global page 51 becomes 52 and 64 becomes 48, while 50 stays. Rows of the 3D page that
  // changed page mostly keep their number, but 26 arrives as 29; row 11 stays on its page, and row
  // 10 of the options page is untouched.
  const RowCase cases[] = {
      {P::kGlobalEnhancements, 51, P::kGlobalEnhancements, 52},
      {P::kGlobalEnhancements, 58, P::kGlobalEnhancements, 59},
      {P::kGlobalEnhancements, 64, P::kGlobalEnhancements, 48},
      {P::kGlobalEnhancements, 75, P::kGlobalEnhancements, 74},
      {P::kGlobalEnhancements, 50, P::kGlobalEnhancements, 50},
      {P::kThreeDOptions, 10, P::kGlobalEnhancements, 10},
      {P::kThreeDOptions, 26, P::kGlobalEnhancements, 29},
      {P::kThreeDOptions, 27, P::kGlobalEnhancements, 27},
      {P::kThreeDOptions, 28, P::kGlobalEnhancements, 28},
      {P::kThreeDOptions, 29, P::kGlobalEnhancements, 29},
      {P::kThreeDOptions, 32, P::kGlobalEnhancements, 32},
      {P::kThreeDOptions, 11, P::kThreeDOptions, 11},
      {P::kOptions, 10, P::kOptions, 10},
  };
  // One rig is enough for all rows: a restore builds a separate game, and each pass overwrites
  // both fields before it saves.
  GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
  for (const RowCase& c : cases) {
    rig.game.pregame_page = c.page;
    rig.game.pregame_row = c.row;
    const std::unique_ptr<G> restored = rig.game.restored_state(rig.game.save_state());
    // The row is widened to int for the message because an 8-bit value would be printed as a
    // character.
    EXPECT_EQ(restored->pregame_page, c.restored_page) << int{c.row};
    EXPECT_EQ(restored->pregame_row, c.restored_row) << int{c.row};
  }
}

TEST(GameSaveState, RetiredEffectStylesBecomeTheirSuccessors) {
  GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
  rig.game.model_effect = 15;
  rig.game.world_effect = 26;
  const std::unique_ptr<G> restored = rig.game.restored_state(rig.game.save_state());
  // A retired style is either replaced or switched off: 15 in the model slot becomes 21, and 26 in
  // the world slot becomes 0.
  EXPECT_EQ(restored->model_effect, 21);
  EXPECT_EQ(restored->world_effect, 0);
}

// Which options stay is the settings rules' business (settings_rules_test.cpp); here: the restore
// applies them, after the saved stereo rig was checked, and the saved settings travel.
TEST(GameSaveState, OptionsASaveNeverCarriesComeFromTheLoadingGame) {
  // Declared ahead of the rigs so that it is destroyed after them; the games hold just a pointer
  // to it.
  const std::unordered_map<uint16_t, uint32_t> loading_costs = {{3, 4}};
  GameRig saving(testing::GameCartridge::ov(), "LEVEL1_1");
  G& s = saving.game;
  s.stereo_separation = 300;
  s.fsr1_mode = 1;
  s.music_volume = 40;
  s.select_planet_campaign(true);

  GameRig loading(testing::GameCartridge::ov(), "LEVEL1_1");
  G& l = loading.game;
  l.draw_cost_table = &loading_costs;
  l.stereo_separation = 64;
  l.fsr1_mode = 4;
  // The two games are put on different campaigns on purpose, so the campaign found after the
  // restore can only be the saved one.
  l.select_planet_campaign(false);

  const std::unique_ptr<G> restored = l.restored_state(s.save_state());
  // Compares addresses, so the restored game must use the very table of the loading game and not
  // an equal one.
  EXPECT_EQ(restored->draw_cost_table, &loading_costs);
  EXPECT_EQ(restored->stereo_separation, 64);
  EXPECT_EQ(restored->fsr1_mode, 4);
  EXPECT_EQ(restored->music_volume, 40);
  // The saved campaign's routines are the active ones again.
  EXPECT_TRUE(restored->planet_map2_active);
  // The active address is a copy taken from the chosen campaign's routines. Restoring the flag
  // alone would leave it pointing at the routine of the other campaign.
  EXPECT_EQ(restored->initplanets_l_address, restored->planet_map2_routines.initplanets_l);
}

TEST(GameSaveState, TheFirstCampaignOfAnEnhancedEditionSaveIsReapplied) {
  GameRig rig(testing::GameCartridge::ov(), "LEVEL1_1");
  rig.game.select_planet_campaign(false);
  const std::unique_ptr<G> restored = rig.game.restored_state(rig.game.save_state());
  EXPECT_FALSE(restored->planet_map2_active);
  EXPECT_EQ(restored->initplanets_l_address, restored->planet_map1_routines.initplanets_l);
  // Without this the check above would prove little: if both campaigns shared one address, it
  // would hold whichever of them had been applied.
  EXPECT_NE(restored->planet_map1_routines.initplanets_l,
            restored->planet_map2_routines.initplanets_l);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
