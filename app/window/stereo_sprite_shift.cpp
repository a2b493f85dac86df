#include "app/window/stereo_sprite_shift.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

namespace zorvane::app {
namespace {

constexpr double kSpriteShiftLimit = 65536.0;
constexpr uint32_t kSpriteShiftFlag = 4;  // scroll_y: the sprite stays on the screen plane
constexpr int32_t kSpriteShiftMaxScale = 10;

bool sprite_shift_flagged(const render::RasterCommand& command) {
  return command.kind() == render::RasterKind::kSprite &&
         (command.scroll_y & kSpriteShiftFlag) != 0;
}

// `value` + `by`, or false when the sum leaves 32 bits.
bool sprite_shift_add(int32_t& value, int64_t by) {
  const int64_t sum = int64_t{value} + by;
  if (sum < INT32_MIN || sum > INT32_MAX) return false;
  value = static_cast<int32_t>(sum);
  return true;
}

// A sprite tile's render scale is its texel step (du).
bool sprite_shift_command(render::RasterCommand& command, double shift) {
  if (command.du < 1 || command.du > kSpriteShiftMaxScale) return false;
  const int64_t by = std::llround(command.du * shift);
  return sprite_shift_add(command.left, by) && sprite_shift_add(command.right, by) &&
         sprite_shift_add(command.u, by);
}

}  // namespace

std::optional<std::vector<render::GpuDrawRecord>> shift_fixed_sprites(
    std::span<const render::GpuDrawRecord> draws, double shift,
    std::deque<render::RasterCommands>& shifted) {
  if (!std::isfinite(shift) || std::fabs(shift) > kSpriteShiftLimit) return std::nullopt;
  std::vector<render::GpuDrawRecord> out(draws.begin(), draws.end());
  for (render::GpuDrawRecord& record : out) {
    auto* raster = std::get_if<render::GpuRasterDraw>(&record);
    if (raster == nullptr || raster->commands == nullptr ||
        std::none_of(raster->commands->commands.begin(), raster->commands->commands.end(),
                     sprite_shift_flagged)) {
      continue;
    }
    render::RasterCommands& copy = shifted.emplace_back(*raster->commands);
    // Re-added, so that a tile moved off the target is dropped as the recorder drops one; the
    // row bins are built anew for the moved tiles.
    std::vector<render::RasterCommand> moved = std::move(copy.commands);
    copy.commands.clear();
    for (render::RasterCommand& command : moved) {
      if (sprite_shift_flagged(command) && !sprite_shift_command(command, shift)) {
        return std::nullopt;
      }
      copy.add(command);
    }
    raster->commands = &copy;
    raster->prepared_bins = false;
  }
  return out;
}

}  // namespace zorvane::app
