// The console joypad word's buttons, as the tick input and the cartridge's pad variables hold
// them (bits 0-3 carry nothing).
#pragma once

#include <cstdint>

namespace zorvane::input {

inline constexpr uint16_t kButtonB = 0x8000;
inline constexpr uint16_t kButtonY = 0x4000;
inline constexpr uint16_t kButtonSelect = 0x2000;
inline constexpr uint16_t kButtonStart = 0x1000;
inline constexpr uint16_t kButtonUp = 0x0800;
inline constexpr uint16_t kButtonDown = 0x0400;
inline constexpr uint16_t kButtonLeft = 0x0200;
inline constexpr uint16_t kButtonRight = 0x0100;
inline constexpr uint16_t kButtonA = 0x0080;
inline constexpr uint16_t kButtonX = 0x0040;
inline constexpr uint16_t kButtonL = 0x0020;
inline constexpr uint16_t kButtonR = 0x0010;

}  // namespace zorvane::input
