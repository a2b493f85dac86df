// Layer placements at the ends of the 32-bit range: offsets that push a layer past either end,
// clips that cut it to nothing there, and mosaic origins at the extremes. Every road that composes
// a layer (the CPU compositor, its recorded command, the GPU scene's merge) draws nothing with
// any of them.
#pragma once

#include <cstdint>
#include <limits>

#include "render/post/layer_composite.h"

namespace zorvane::render::testing {

inline constexpr int32_t kPlacementMin = std::numeric_limits<int32_t>::min();
inline constexpr int32_t kPlacementMax = std::numeric_limits<int32_t>::max();

inline constexpr LayerCompositeSettings kExtremeLayerPlacements[] = {
    {.offset_x = kPlacementMin},
    {.offset_x = kPlacementMax},
    {.offset_y = kPlacementMin},
    {.offset_y = kPlacementMax},
    {.offset_x = kPlacementMax,
     .offset_y = kPlacementMax,
     .clip_left = kPlacementMax - 1,
     .clip_top = kPlacementMax - 1},
    {.offset_x = kPlacementMin, .clip_left = kPlacementMin + 1, .clip_right = kPlacementMin + 3},
    {.clip_left = kPlacementMax, .clip_top = kPlacementMax},
    {.clip_right = kPlacementMin, .clip_bottom = kPlacementMin},
    {.offset_x = kPlacementMin,
     .mosaic = 0xF1,
     .mosaic_layer = 1,
     .origin_x = kPlacementMax,
     .origin_y = kPlacementMin},
    {.offset_x = kPlacementMax,
     .mosaic = 0xF1,
     .mosaic_layer = 1,
     .origin_x = kPlacementMin,
     .origin_y = kPlacementMax},
};

// The extreme clip values with an ordinary offset: the whole layer is drawn.
inline constexpr LayerCompositeSettings kExtremeClipsOrdinaryOffset{.offset_x = 1,
                                                                    .clip_left = kPlacementMin,
                                                                    .clip_top = kPlacementMin,
                                                                    .clip_right = kPlacementMax,
                                                                    .clip_bottom = kPlacementMax};

}  // namespace zorvane::render::testing
