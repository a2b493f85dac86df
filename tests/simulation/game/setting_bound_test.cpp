// A setting's bound: what it holds, and what the push makes of a value outside it.
#include "simulation/game/setting_bound.h"

#include <gtest/gtest.h>

#include "simulation/game/game_setting_fields.h"

namespace zorvane::simulation {
namespace {

// Runs two tables of plain values through SettingBound, one for numeric ranges and one for effect
// slots. The first asks two questions of each value: holds() tells whether it is acceptable as
// given, and settle() returns what is kept in its place. A held value may still change, since 0xFF
// is held in 0 to 255 yet its mask 0x3F settles it to 0x3F. The second table asks only settle(),
// through the bound that each GameSettingField carries.
TEST(SettingBound, ValuesOutsideBecomeTheNearerEndOrTheirFallback) {
  const struct {
    const char* name;
    SettingBound bound;
    int64_t value;
    bool holds;
    // What settle() must return. Without a fallback the nearer end wins, so 7 under kLevelBound
    // becomes 3; with .outside = 0 the same 7 in a range of 0 to 6 becomes 0.
    int64_t settled;
  } cases[] = {
      {.name = "a level within", .bound = kLevelBound, .value = 2, .holds = true, .settled = 2},
      {.name = "a level above", .bound = kLevelBound, .value = 7, .holds = false, .settled = 3},
      {.name = "below the least",
       .bound = {.least = 1, .most = 512},
       .value = 0,
       .holds = false,
       .settled = 1},
      {.name = "a fallback",
       .bound = {.least = 0, .most = 6, .outside = 0},
       .value = 7,
       .holds = false,
       .settled = 0},
      {.name = "masked when held",
       .bound = {.least = 0, .most = 255, .mask = 0x3F},
       .value = 0xFF,
       .holds = true,
       .settled = 0x3F},
      {.name = "clamped, then masked",
       .bound = {.least = 0, .most = 0x03FFFFFF, .mask = 0x03CFFF3F},
       .value = 0xFFFFFFFF,
       .holds = false,
       .settled = 0x03CFFF3F},
      {.name = "a set's fallback",
       .bound = game_setting::kPresentationFps.bound,
       .value = 50,
       .holds = false,
       .settled = 60},
      {.name = "a reticle depth inside the viewer",
       .bound = game_setting::kStereoReticleDepth.bound,
       .value = 5,
       .holds = false,
       .settled = 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.bound.holds(c.value), c.holds) << c.name;
    EXPECT_EQ(c.bound.settle(c.value), c.settled) << c.name;
  }
}

// A stored effect id is canonicalised, then kept when its slot accepts it and 0 otherwise.
TEST(SettingBound, EffectSlotsSettleStoredIds) {
  const struct {
    // The slot matters as much as the id: 46 stays 46 in kManipulationEffect but becomes 0 in
    // kWorldDistortion.
    const GameSettingField& slot;
    int64_t stored, settled;
  } cases[] = {
      {game_setting::kModelEffect, 15, 21},        {game_setting::kWorldEffect, 26, 0},
      {game_setting::kModelEffect, 6, 0},          {game_setting::kModelEffect, 7, 0},
      {game_setting::kModelEffect, 27, 27},        {game_setting::kWorldEffect, 6, 6},
      {game_setting::kWorldEffect, 1, 0},          {game_setting::kWorldEffect, 15, 21},
      {game_setting::kManipulationEffect, 46, 46}, {game_setting::kManipulationEffect, 91, 91},
      {game_setting::kManipulationEffect, 54, 0},  {game_setting::kWorldDistortion, 46, 0},
      {game_setting::kWorldDistortion, 47, 0},     {game_setting::kWorldDistortion, 58, 58},
      {game_setting::kModelSpecialFx, 90, 0},      {game_setting::kModelSpecialFx, 39, 39},
      {game_setting::kWorldSpecialFx, 89, 89},     {game_setting::kWorldSpecialFx, 91, 0},
      {game_setting::kMaterialEffect, 30, 30},     {game_setting::kMaterialEffect, 74, 74},
      {game_setting::kMaterialEffect, 64, 0},      {game_setting::kMaterialEffect, 0, 0},
      {game_setting::kMaterialEffect, 300, 0},
  };
  // The mapping comes before the slot's judgement, so a stored 15 ends as 21 in both the model and
  // the world slot.
  for (const auto& c : cases) {
    EXPECT_EQ(c.slot.bound.settle(c.stored), c.settled) << "holding " << c.stored;
  }
}

}  // namespace
}  // namespace zorvane::simulation
