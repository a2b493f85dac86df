// The user's placement of the movable HUD elements for one display shape: offsets in logical
// pixels added to each element's anchor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvane::render {

enum class HudElement : uint8_t { kLives = 0, kShield, kBombsBoost, kComms, kBossHealth };
inline constexpr size_t kHudElementCount = 5;

struct HudOffset {
  int16_t x = 0;
  int16_t y = 0;
  bool operator==(const HudOffset&) const = default;
};

struct HudLayout {
  std::array<HudOffset, kHudElementCount> elements{};  // indexed by HudElement

  HudOffset& operator[](HudElement element) { return elements[static_cast<size_t>(element)]; }
  const HudOffset& operator[](HudElement element) const {
    return elements[static_cast<size_t>(element)];
  }
  bool operator==(const HudLayout&) const = default;
};

}  // namespace zorvane::render
