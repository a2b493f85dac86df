/*
 * Judges a draw list record by record, by type, and stops at the first refusal. Raster and
 * indexed-layer records are sent to a scan of their commands, backgrounds are judged on their own
 * settings, and every other type refuses the whole list. Nothing is modified.
 */
#include "render/gpu/scene/stereo_screen_fixed_layer.h"

#include <algorithm>
#include <type_traits>

namespace zorvane::render {
namespace {

constexpr uint32_t kFixedLayerFlaggedSprite = 4;  // the scroll_y bit that marks the sprite
constexpr uint32_t kFixedLayerTaggedLayer2 = 2;   // the layer-2 tag that marks the background

bool fixed_layer_commands(const RasterCommands* commands, bool reject_flagged_sprites) {
  if (commands == nullptr) return false;
  if (!reject_flagged_sprites) return true;
  // The kind is tested along with the bit, so a scroll_y of 4 passes on a command of another kind.
  // On a sprite, 4 or 12 refuses the layer while 3 or 8 passes.
  return std::none_of(commands->commands.begin(), commands->commands.end(),
                      [](const RasterCommand& command) {
                        return command.kind() == RasterKind::kSprite &&
                               (command.scroll_y & kFixedLayerFlaggedSprite) != 0;
                      });
}

}  // namespace

bool stereo_screen_fixed_layer(std::span<const GpuDrawRecord> draws, bool reject_tagged_layer2,
                               bool reject_flagged_sprites) {
  return std::all_of(draws.begin(), draws.end(), [&](const GpuDrawRecord& record) {
    return std::visit(
        [&](const auto& draw) {
          using Draw = std::decay_t<decltype(draw)>;
          if constexpr (std::is_same_v<Draw, GpuRasterDraw> ||
                        std::is_same_v<Draw, GpuIndexedLayerDraw>) {
            return fixed_layer_commands(draw.commands, reject_flagged_sprites);
          } else if constexpr (std::is_same_v<Draw, GpuBackgroundDraw>) {
            if (!draw.ppu) return false;
            // Mode and tag must both match; tag 2 in another mode is accepted.
            return !(reject_tagged_layer2 && draw.settings.mode == 2 &&
                     draw.settings.tag == kFixedLayerTaggedLayer2);
          } else {
            // A record type newly added to the variant lands here and is refused until it gets its
            // own branch.
            return false;
          }
        },
        record);
  });
}

}  // namespace zorvane::render
