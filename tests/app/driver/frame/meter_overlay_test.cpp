/*
 * Checks which meter values the overlay draws and what the layout editor adds to them.
 * meters_to_draw swaps in sample values while the editor is open, and draw_meter_overlay draws the
 * meters and, in the editor, an "ENEMY" label. The drawing tests render the same meters directly
 * through the sprites and compare the two framebuffers.
 */
#include "app/driver/frame/meter_overlay.h"

#include <gtest/gtest.h>

#include "overlay_kit.h"

namespace zorvane::app {
namespace {

using overlay_test::difference_box;
using overlay_test::retail_kit;

// The first eleven values all differ from the editor's samples, so a field that is not replaced is
// noticed. The last four must come through unchanged.
simulation::MeterState live_meters() {
  return {.shield = 5,
          .boost = 6,
          .shield_up = true,
          .meters_visible = false,
          .boss_hp = 7,
          .boss_max_hp = 8,
          .ov_hud = true,
          .boost_meter = false,
          .player_two_active = true,
          .player_two = true,
          .player_one_down = true,
          .player_two_shield = 9,
          .player_two_shield_up = true,
          .shield_capacity = 33,
          .active_shield_capacity = 30};
}

TEST(MeterOverlay, TheEditorShowsSampleValuesInTheFirstElevenFields) {
  const simulation::MeterState live = live_meters();
  EXPECT_EQ(meters_to_draw(live, false), live);
  const simulation::MeterState sample{.shield = 30,
                                      .boost = 26,
                                      .shield_up = false,
                                      .meters_visible = true,
                                      .boss_hp = 180,
                                      .boss_max_hp = 255,
                                      .ov_hud = false,
                                      .boost_meter = true,
                                      .player_two_active = false,
                                      .player_two = false,
                                      .player_one_down = false,
                                      .player_two_shield = 9,
                                      .player_two_shield_up = true,
                                      .shield_capacity = 33,
                                      .active_shield_capacity = 30};
  EXPECT_EQ(meters_to_draw(live, true), sample);
}

// The "ENEMY" label: what the editor frame shows beyond the sample meters.
std::optional<overlay_test::Box> enemy_label(const render::HudLayout& layout) {
  // Both framebuffers get the same sample meters under the same layout, one through the overlay
  // and one directly. Whatever the layout moves cancels out, and the box around the remaining
  // difference is the label alone.
  const auto& kit = retail_kit();
  const MeterFrame frame{
      .meters = live_meters(), .editor_open = true, .layout = &layout, .clamped_layout = layout};
  render::Framebuffer with_label(320, 192, 1);
  draw_meter_overlay(kit.sprites, kit.text, frame, with_label);
  render::Framebuffer meters_only(320, 192, 1);
  kit.sprites.draw_meters(meters_to_draw(frame.meters, true), meters_only, true, &layout);
  return difference_box(with_label, meters_only);
}

TEST(MeterOverlay, TheEnemyLabelSitsLeftOfTheBossMeterAndMovesWithIt) {
  const auto& kit = retail_kit();
  const render::HudLayout none{};
  const std::optional<overlay_test::Box> label = enemy_label(none);
  ASSERT_TRUE(label.has_value());
  const int32_t width = static_cast<int32_t>(kit.text.measure_ascii("ENEMY"));
  // The label must lie within its own text width left of column 170, which is 320 - 150. Bounds
  // are used because the inked box can be narrower than the measured text.
  EXPECT_GE(label->left, 320 - width - 150);
  EXPECT_LE(label->right, 320 - 150);
  EXPECT_GE(label->top, 2);

  render::HudLayout moved{};
  moved[render::HudElement::kBossHealth] = {-10, 5};
  const std::optional<overlay_test::Box> shifted = enemy_label(moved);
  ASSERT_TRUE(shifted.has_value());
  EXPECT_EQ(*shifted, (overlay_test::Box{label->left - 10, label->top + 5, label->right - 10,
                                         label->bottom + 5}));

  // Moving another element by the same amount must leave the label where it was, which ties it to
  // the boss meter's offset alone.
  render::HudLayout lives_moved{};
  lives_moved[render::HudElement::kLives] = {-10, 5};
  EXPECT_EQ(enemy_label(lives_moved), label);
}

TEST(MeterOverlay, OutsideTheEditorOnlyTheLiveMetersAreDrawn) {
  const auto& kit = retail_kit();
  simulation::MeterState live = live_meters();
  // live_meters() has the meters hidden, so they are made visible here; otherwise there might be
  // nothing to compare.
  live.meters_visible = true;
  live.ov_hud = false;
  const MeterFrame frame{
      .meters = live, .editor_open = false, .layout = nullptr, .clamped_layout = {}};
  render::Framebuffer drawn(256, 192, 1);
  draw_meter_overlay(kit.sprites, kit.text, frame, drawn);
  render::Framebuffer expected(256, 192, 1);
  kit.sprites.draw_meters(live, expected, true, nullptr);
  EXPECT_EQ(drawn.pixels, expected.pixels);
  // The layer spans the canvas: the shield's frame keeps 24 columns from its left edge.
  EXPECT_EQ(overlay_test::at(drawn, 24, 178), 125);
  EXPECT_EQ(overlay_test::at(drawn, 8, 178), 0);
}

}  // namespace
}  // namespace zorvane::app
