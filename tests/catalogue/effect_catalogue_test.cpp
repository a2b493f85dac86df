/*
 * Pins down the effect catalogue by writing out expected results a second time: names, stepping
 * order, groups and which ids each slot takes. Ids are plain bytes, so two of the tests run
 * through all 256 values, including those outside the stepping order. The checks build on each
 * other: a stored id goes through canonical_effect before a slot judges it, and what next_effect
 * returns is checked with selectable_effect. An id such as 15 appears in several tables, so a
 * change to its rules has to be carried through all of them.
 */
#include "catalogue/effect_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>

namespace zorvane::render {
namespace {

TEST(EffectCatalogue, NamesAndOrderCoverTheCatalogue) {
  EXPECT_EQ(effect_names[0], "OFF");
  EXPECT_EQ(effect_names[effect_id(Effect::kTealOrange)], "TEAL/ORANGE");
  EXPECT_EQ(effect_names[effect_id(Effect::kDissolveRebuild)], "DISSOLVE/REBUILD");
  EXPECT_EQ(effect_names[effect_id(Effect::kGravityLens)], "GRAVITY LENS");
  // The stepping order lists every id once, except the ones no colour-and-style row offers.
  const std::set<uint8_t> ordered(effect_order.begin(), effect_order.end());
  // Equal sizes prove there are no duplicates, since a set would drop them; the loop then shows
  // which ids are missing.
  EXPECT_EQ(ordered.size(), effect_order.size());
  for (uint8_t id = 0; id < kEffectCount; ++id) {
    // 15 and 26 are retired ids that canonical_effect replaces; 7 is refused by selectable_effect
    // for both rows.
    const bool left_out = id == 7 || id == 15 || id == 26 || id >= 84;
    EXPECT_EQ(ordered.count(id) == 0, left_out) << int{id};
  }
}

TEST(EffectCatalogue, Groups) {
  // Some rows sit on the edge between two groups, such as 26 and 27 or 83 and 84. Id 200 shows
  // that an id outside the stepping order still gets a group.
  const struct {
    uint8_t id;
    std::string_view group;
  } cases[] = {
      {.id = 0, .group = "EFFECTS OFF"},           {.id = 26, .group = "EFFECTS OFF"},
      {.id = 27, .group = "REFLECTIVE MATERIALS"}, {.id = 30, .group = "REFLECTIVE MATERIALS"},
      {.id = 54, .group = "MODEL MATERIALS"},      {.id = 63, .group = "MODEL MATERIALS"},
      {.id = 83, .group = "MODEL MATERIALS"},      {.id = 43, .group = "DISTORTIONS & MOTION"},
      {.id = 46, .group = "DISTORTIONS & MOTION"}, {.id = 47, .group = "DISTORTIONS & MOTION"},
      {.id = 60, .group = "DISTORTIONS & MOTION"}, {.id = 90, .group = "DISTORTIONS & MOTION"},
      {.id = 91, .group = "DISTORTIONS & MOTION"}, {.id = 39, .group = "SPECIAL FX"},
      {.id = 84, .group = "SPECIAL FX"},           {.id = 89, .group = "SPECIAL FX"},
      {.id = 1, .group = "DRAWN EFFECTS"},         {.id = 68, .group = "DRAWN EFFECTS"},
      {.id = 3, .group = "STYLIZED EFFECTS"},      {.id = 6, .group = "STYLIZED EFFECTS"},
      {.id = 72, .group = "STYLIZED EFFECTS"},     {.id = 5, .group = "RETRO EFFECTS"},
      {.id = 70, .group = "RETRO EFFECTS"},        {.id = 4, .group = "COLOUR EFFECTS"},
      {.id = 7, .group = "COLOUR EFFECTS"},        {.id = 15, .group = "COLOUR EFFECTS"},
      {.id = 71, .group = "COLOUR EFFECTS"},       {.id = 73, .group = "COLOUR EFFECTS"},
      {.id = 92, .group = "COLOUR EFFECTS"},       {.id = 200, .group = "COLOUR EFFECTS"},
  };
  for (const auto& c : cases) EXPECT_EQ(effect_group(c.id), c.group) << int{c.id};
}

// The accepted sets written out as ranges, as the settings and simulation documents list them.
bool in_ranges(uint8_t id, std::initializer_list<std::pair<int, int>> ranges) {
  // Both ends are inclusive, and {0, 0} means a single id. Id 26 falls between {8, 25} and {27,
  // 38}, so it comes out false.
  return std::any_of(ranges.begin(), ranges.end(),
                     [id](const auto& r) { return id >= r.first && id <= r.second; });
}

TEST(EffectCatalogue, SelectableSetsOfBothSlots) {
  for (int value = 0; value < 256; ++value) {
    const auto id = static_cast<uint8_t>(value);
    EXPECT_EQ(selectable_effect(id, false),
              in_ranges(id, {{0, 5}, {8, 25}, {27, 38}, {40, 42}, {54, 57}, {61, 83}}))
        << value;
    // The world set is no subset of the model set: it takes 6, which models refuse, but refuses 1
    // and 27 to 30, which models take.
    EXPECT_EQ(selectable_effect(id, true),
              in_ranges(id, {{0, 0}, {2, 6}, {8, 25}, {31, 38}, {40, 42}, {64, 73}}))
        << value;
  }
}

TEST(EffectCatalogue, SelectableCases) {
  const struct {
    uint8_t id;
    bool model, world;
  } cases[] = {
      {.id = 6, .model = false, .world = true},   {.id = 1, .model = true, .world = false},
      {.id = 27, .model = true, .world = false},  {.id = 7, .model = false, .world = false},
      {.id = 92, .model = false, .world = false}, {.id = 26, .model = false, .world = false},
      {.id = 15, .model = true, .world = true},   {.id = 39, .model = false, .world = false},
      {.id = 0, .model = true, .world = true},    {.id = 73, .model = true, .world = true},
  };
  // Id 15 is accepted here although it is retired: selectable_effect gets the raw id, and 15 lies
  // inside {8, 25} for both rows.
  for (const auto& c : cases) {
    EXPECT_EQ(selectable_effect(c.id, false), c.model) << int{c.id};
    EXPECT_EQ(selectable_effect(c.id, true), c.world) << int{c.id};
  }
}

// A step follows the stepping order, not the numeric value, and passes over ids its row refuses.
// From 13 the world row lands on 6; the model row refuses 6 and goes on to 9. The starting id is
// settled first: 15 counts as 21, so it steps on to 22 or back to 20, while 26 and 200 count as 0
// and step to 1.
TEST(EffectCatalogue, NextEffectSteps) {
  const struct {
    const char* name;
    uint8_t current;
    // Rows that leave out both flags test a forward step in the model row.
    bool world = false;
    bool backwards = false;
    uint8_t expected;
  } cases[] = {
      {.name = "forward in order", .current = 0, .expected = 1},
      {.name = "model row passes over materials and distortions and wraps",
       .current = 73,
       .expected = 0},
      {.name = "backwards from the start wraps to the last model colour",
       .current = 0,
       .backwards = true,
       .expected = 73},
      {.name = "world row lands on BLUEPRINT", .current = 13, .world = true, .expected = 6},
      {.name = "model row from VAPORWAVE passes BLUEPRINT", .current = 13, .expected = 9},
      {.name = "world row skips CEL-DRAWN", .current = 0, .world = true, .expected = 12},
      {.name = "world row skips HOLOGRAM", .current = 10, .world = true, .expected = 17},
      {.name = "CROSSHATCH counts as OFF", .current = 26, .expected = 1},
      {.name = "ICE counts as CYANOTYPE", .current = 15, .expected = 22},
      {.name = "ICE backwards", .current = 15, .backwards = true, .expected = 20},
      {.name = "an id outside the order starts at 0", .current = 200, .expected = 1},
      {.name = "world row wraps backwards past materials",
       .current = 0,
       .world = true,
       .backwards = true,
       .expected = 73},
      {.name = "from a material the model row moves on to OFF", .current = 83, .expected = 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_effect(c.current, c.world, c.backwards), c.expected) << c.name;
  }
}

TEST(EffectCatalogue, NextEffectAlwaysLandsOnAnAcceptedId) {
  for (int value = 0; value < 256; ++value) {
    for (const bool world : {false, true}) {
      for (const bool backwards : {false, true}) {
        const uint8_t next = next_effect(static_cast<uint8_t>(value), world, backwards);
        EXPECT_TRUE(selectable_effect(next, world)) << value;
        // Acceptance alone is too weak for the model row: selectable_effect takes materials such
        // as 83 for models, yet stepping must pass over them, which is why 73 goes to 0.
        if (!world) {
          EXPECT_FALSE(is_material_effect(next) || is_distortion_effect(next)) << value;
        }
      }
    }
  }
}

TEST(EffectCatalogue, RetiredIdsAreCanonicalised) {
  EXPECT_EQ(canonical_effect(15), 21);
  EXPECT_EQ(canonical_effect(26), 0);
  EXPECT_EQ(canonical_effect(14), 14);
}

TEST(EffectCatalogue, SlotRules) {
  const struct {
    EffectSlot slot;
    // The settled value is what the slot holds after its rule has been applied: the canonical id
    // if accepted, otherwise 0.
    uint8_t stored, settled;
  } cases[] = {
      {.slot = EffectSlot::kModelEffect, .stored = 6, .settled = 0},
      {.slot = EffectSlot::kModelEffect, .stored = 7, .settled = 0},
      {.slot = EffectSlot::kModelEffect, .stored = 27, .settled = 27},
      {.slot = EffectSlot::kWorldEffect, .stored = 6, .settled = 6},
      {.slot = EffectSlot::kWorldEffect, .stored = 1, .settled = 0},
      {.slot = EffectSlot::kWorldEffect, .stored = 15, .settled = 21},
      {.slot = EffectSlot::kManipulation, .stored = 46, .settled = 46},
      {.slot = EffectSlot::kManipulation, .stored = 91, .settled = 91},
      {.slot = EffectSlot::kManipulation, .stored = 54, .settled = 0},
      {.slot = EffectSlot::kWorldDistortion, .stored = 46, .settled = 0},
      {.slot = EffectSlot::kWorldDistortion, .stored = 47, .settled = 0},
      {.slot = EffectSlot::kWorldDistortion, .stored = 58, .settled = 58},
      {.slot = EffectSlot::kModelSpecialFx, .stored = 90, .settled = 0},
      {.slot = EffectSlot::kModelSpecialFx, .stored = 39, .settled = 39},
      {.slot = EffectSlot::kWorldSpecialFx, .stored = 89, .settled = 89},
      {.slot = EffectSlot::kWorldSpecialFx, .stored = 91, .settled = 0},
      {.slot = EffectSlot::kMaterial, .stored = 30, .settled = 30},
      {.slot = EffectSlot::kMaterial, .stored = 74, .settled = 74},
      {.slot = EffectSlot::kMaterial, .stored = 64, .settled = 0},
      {.slot = EffectSlot::kMaterial, .stored = 0, .settled = 0},
  };
  for (const auto& c : cases) {
    const uint8_t canonical = canonical_effect(c.stored);
    // Acceptance is read off the row. World 15 becomes 21, which equals the settled value, so it
    // must be accepted; model 6 settles to 0 instead of 6, so it must be refused. For a stored 0,
    // a settled 0 means accepted, not refused.
    EXPECT_EQ(slot_accepts(c.slot, canonical), c.settled == canonical) << int{c.stored};
  }
}

}  // namespace
}  // namespace zorvane::render
