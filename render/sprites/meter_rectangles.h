// The HUD meters (shields, boost, boss health) as filled rectangles of palette colours, placed
// for the framebuffer's width and moved by the user's HUD layout.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/hud_layout.h"
#include "simulation/game/game_host_records.h"

namespace zorvane::render {

struct MeterRectangle {
  int32_t x = 0;  // logical pixels
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t colour = 0;

  bool operator==(const MeterRectangle&) const = default;
};

struct MeterRectangles {
  static constexpr uint32_t kCapacity = 64;

  std::array<MeterRectangle, kCapacity> items{};
  uint32_t count = 0;

  std::span<const MeterRectangle> view() const { return {items.data(), count}; }
  void add(const MeterRectangle& rectangle) {
    if (count < kCapacity) items[count++] = rectangle;
  }
};

// Frames and fills in drawing order; none while the meters are hidden. `anchor_right` places the
// right-hand meters against the right edge of a framebuffer `logical_width` wide.
MeterRectangles meter_rectangles(const simulation::MeterState& meters, uint32_t logical_width,
                                 bool anchor_right, const HudLayout* layout);

}  // namespace zorvane::render
