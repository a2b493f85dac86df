// The settings words that pack several two-bit enhancement levels: which bits hold a level.
#pragma once

#include <cstdint>

namespace zorvane::render {

// Eleven lens effects at bits 2 x (row - 48) of the global word; bits 6-7 and 20-21 are not
// effects, and nothing above bit 25 is.
inline constexpr uint32_t kGlobalEnhancementMask = 0x03CFFF3F;
// Explosion shockwaves, weapon lighting and exhaust trails.
inline constexpr uint32_t kSceneEnhancementMask = 0x3F;
// Impact shake and weapon recoil.
inline constexpr uint32_t kCameraResponseMask = 0x0F;

}  // namespace zorvane::render
