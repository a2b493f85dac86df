// The palette row the game's texts, faces and model sprites start at.
#pragma once

#include <cstdint>

namespace zorvane::app {

inline constexpr uint8_t kGameColourBase = 112;

}  // namespace zorvane::app
