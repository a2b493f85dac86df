// Draws the console's sprites from a picture-unit snapshot, re-anchoring the HUD sprites for wide
// framebuffers and moving them by the user's HUD layout, plus the HUD meters and the level
// completion bar. Sprite and meter pixels are tagged Overlay.
#pragma once

#include <cstdint>
#include <optional>

#include "render/hud_layout.h"
#include "render/software/framebuffer.h"
#include "simulation/console/tavi_ppu_state.h"
#include "simulation/game/game_host_records.h"

namespace zorvane::render {

enum class SpriteSelection : uint32_t {
  All = 0,
  World = 1,  // only sprites that are not HUD sprites, without layout offsets
  Hud = 2,    // only HUD sprites
};

class SpriteRenderer {
 public:
  // Entries 127 down to 0, so lower-numbered sprites end on top. `priority` keeps only sprites of
  // that attribute priority. With `split_hud` and a positive origin, the HUD rows are anchored to
  // the left and right edges of a framebuffer `origin_x` wider on both sides. `meters` (when
  // given) hides the boss-meter sprites while the boss meter is hidden and places them at its
  // end.
  void draw_objects(const simulation::TaviPpuState& state, Framebuffer& target,
                    std::optional<uint8_t> priority, int32_t origin_x, bool full_width,
                    bool split_hud, const HudLayout* layout, bool skip_hud,
                    const simulation::MeterState* meters, SpriteSelection selection) const;

  // Every rectangle of meter_rectangles, tagged Overlay.
  void draw_meters(const simulation::MeterState& meters, Framebuffer& target, bool anchor_right,
                   const HudLayout* layout) const;

  // A 12-row bar from logical row 24 filled to `percent` (at most 100) columns, with the target's
  // current tag.
  void draw_completion_bar(uint8_t percent, Framebuffer& target) const;
};

}  // namespace zorvane::render
