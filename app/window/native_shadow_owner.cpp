/*
 * Finds the shadow mask a number stands for by comparing that number with the buffer address of
 * each pass's output and returning the first match.
 */
#include "app/window/native_shadow_owner.h"

#include <array>

namespace zorvane::app {

std::optional<render::ResidentShadowMask> owner_shadow_mask(RaySubmissions& rays, uint64_t owner) {
  const std::array<render::ResidentShadowMask, 6> outputs{
      rays.shadows(std::nullopt).portable().output(),
      rays.shadows(std::nullopt).dxr().output(),
      rays.shadows(0).portable().output(),
      rays.shadows(1).portable().output(),
      rays.shadows(0).dxr().output(),
      rays.shadows(1).dxr().output()};
  for (const render::ResidentShadowMask& mask : outputs) {
    // Without the null check, an owner of 0 could match a pass that holds no buffer.
    if (mask.buffer != nullptr && reinterpret_cast<uintptr_t>(mask.buffer) == owner) return mask;
  }
  return std::nullopt;
}

}  // namespace zorvane::app
