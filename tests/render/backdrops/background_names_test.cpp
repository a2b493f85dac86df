/*
 * Pins the lookups that map a background's name and an edition flag to scene settings: whether it
 * counts as a shadowless space scene, its landscape origin, its horizon and its backdrop picture.
 * Names must match exactly, so lower case or a trailing space counts as unknown. An unknown name
 * gets origin 232 and no horizon or picture.
 */
#include "render/backdrops/background_names.h"

#include <gtest/gtest.h>

#include <optional>

namespace zorvane::render {
namespace {

TEST(BackgroundNames, SpaceScenes) {
  EXPECT_FALSE(shadowless_space_background("BG_TRAINING", false));
  EXPECT_TRUE(shadowless_space_background("BG_TRAINING", true));
  EXPECT_TRUE(shadowless_space_background("BG_1_4", false));
  EXPECT_TRUE(shadowless_space_background("BG_1_4", true));
  EXPECT_TRUE(shadowless_space_background("BG_COMET", false));
  EXPECT_FALSE(shadowless_space_background("BG_6_7B", true));
  EXPECT_FALSE(shadowless_space_background("bg_2_2", true));
  EXPECT_FALSE(shadowless_space_background("BG_2_2 ", true));
  // These two checks fix positions in the tables, so reordering entries breaks them even if the
  // set of names stays the same.
  EXPECT_EQ(shadowless_space_background_names.back(), "BG_TRAINING");
  EXPECT_EQ(landscape_background_names[25], "BG_COMET");
}

TEST(BackgroundNames, EditionTables) {
  struct Case {
    const char* name;
    bool ov;
    int32_t origin;
    std::optional<int32_t> horizon;
    std::optional<uint32_t> backdrop;
  };
  // The flag can move a scene as a whole: BG_3_5 goes from origin 272 and horizon 392 to 16 and
  // 136, both 256 less, and keeps picture 16.
  const Case cases[] = {
      {"BG_3_5", false, 272, 392, 16},
      {"BG_3_5", true, 16, 136, 16},
      {"BG_6_5", false, 232, std::nullopt, std::nullopt},
      {"BG_6_5", true, 248, 336, 27},
      {"BG_1_5", false, 232, 376, 28},
      {"BG_1_5", true, 232, std::nullopt, std::nullopt},
      {"BG_6_7B", true, 0, 112, 31},
      {"BG_TRAINING", false, 232, std::nullopt, 8},
      {"BG_TRAINING", true, 232, std::nullopt, std::nullopt},
      {"BG_7_3", true, 232, std::nullopt, 0},  // the first picture is a value, not none
      {"BG_6_2", true, 224, 352, 15},
      {"BG_6_2", false, 240, std::nullopt, std::nullopt},
      {"BG_2_2", false, 232, 416, 28},
      {"BG_2_2", true, 232, 408, 28},
      {"BG_NOWHERE", true, 232, std::nullopt, std::nullopt},
      {"bg_2_2", false, 232, std::nullopt, std::nullopt},
      {"BG_2_2 ", false, 232, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolved_landscape_origin(c.name, c.ov), c.origin) << c.name << " ov " << c.ov;
    EXPECT_EQ(gameplay_landscape_horizon(c.name, c.ov), c.horizon) << c.name << " ov " << c.ov;
    EXPECT_EQ(gameplay_landscape_backdrop(c.name, c.ov), c.backdrop) << c.name << " ov " << c.ov;
  }
}

}  // namespace
}  // namespace zorvane::render
