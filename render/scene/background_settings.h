// One recorded console background layer draw: the layer, the arguments of the software
// background renderer's call in the order it takes them, and what the GPU background pass adds.
// The recording background renderer fills it; the scene's software replay hands the arguments
// back to BackgroundRenderer unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/layers/background_region.h"
#include "render/layers/tile_layer.h"
#include "render/software/framebuffer.h"

namespace zorvane::render {

struct GpuBackgroundSettings {
  uint32_t mode = 0;  // the console layer, 1 to 3
  TilePriorityPass priority = TilePriorityPass::kBoth;
  int32_t origin_x = 0;
  bool full_width = false;
  // Layer 1.
  uint32_t margin = 0;
  bool transparent_black = false;
  bool mosaic_clip = false;
  bool text_outline = false;
  // The PixelLayer tag the layer is drawn with; 0x80 and above draw untagged.
  uint8_t tag = kNoTag;
  // Layer 2.
  int32_t scroll_x = 0;
  int32_t scroll_y = 0;
  bool wrap_horizontally = false;
  bool terrain_scatter = false;
  bool terrain_scatter_all = false;
  uint32_t single_rows = 0;
  uint32_t sky_source_min = 0;
  bool floor_memory = false;
  std::array<uint32_t, 2> surface_rows{};
  bool tunnel_extensions = false;
  std::vector<BackgroundUniqueRegion> regions{};
  // Both 0 draw at the frame's size; otherwise the size of a draw list retargeted to a reduced
  // output, which only the GPU can draw.
  uint32_t logical_width = 0;
  uint32_t logical_height = 0;
  std::array<float, 2> raster_jitter{};  // pixels, added to the batch's jitter on the GPU
  // Layer 2 on the GPU only: a stereo eye's horizontal parallax in logical pixels, added to the
  // column each output pixel shows (the software replay ignores it; the mono road leaves it 0).
  float stereo_sky_source_x = 0.0F;

  bool operator==(const GpuBackgroundSettings&) const = default;
};

}  // namespace zorvane::render
