// Putting an overlay layer (a background layer, the cockpit or camera layer, text or HUD drawn
// into a framebuffer of its own) onto the frame: every opaque layer pixel is copied at an offset,
// inside a clip rectangle, through the console's mosaic and across integer scales, with its layer
// tag and dither pair. A target that records its drawing gets one raster command instead, which
// the CPU replay and the GPU rasteriser execute with the same result.
#pragma once

#include <cstdint>
#include <limits>

#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// A plain record filled by the caller. Coordinates are target logical pixels.
struct LayerCompositeSettings {
  int32_t offset_x = 0;  // where the layer's column 0 lands
  int32_t offset_y = 0;
  // The extreme values mean "no bound"; the default clips nothing.
  int32_t clip_left = std::numeric_limits<int32_t>::min();
  int32_t clip_top = std::numeric_limits<int32_t>::min();
  int32_t clip_right = std::numeric_limits<int32_t>::max();  // exclusive
  int32_t clip_bottom = std::numeric_limits<int32_t>::max();
  uint8_t mosaic = 0;        // the console's $2106: block size - 1 in bits 4-7, layer bits 0-3
  uint8_t mosaic_layer = 0;  // this layer's bit of `mosaic`; 0 never takes mosaic
  int32_t origin_x = 0;      // where mosaic blocks are anchored
  int32_t origin_y = 0;
};

// The mosaic block size the settings give this layer (1 when mosaic is off for it).
constexpr uint32_t mosaic_block(const LayerCompositeSettings& settings) {
  const bool on = settings.mosaic_layer != 0 && (settings.mosaic & settings.mosaic_layer) != 0;
  return on ? (settings.mosaic >> 4) + 1U : 1U;
}

// Composes `layer` onto `target`. Index 0 is transparent, except that a dither pair carried
// between two scaled framebuffers (both at scale 2 or more) is opaque on its own. A written pixel
// takes the target's current tag when one is set, else the layer's tag (0 when it has none), and
// the layer's pair only when that tag is 0: the rule of the recorded command's replay, so a
// recorded composite replays to the picture a direct one draws. With `workers`, the rows of a
// layer other than the target are composed on them (the same picture as on the caller alone).
void composite_transparent_layer(const Framebuffer& layer, Framebuffer& target,
                                 const LayerCompositeSettings& settings,
                                 RowWorkers* workers = nullptr);

// Composes the camera layer into the world picture without its HUD pixels (tag 1), which belong
// to the screen, not to the world the camera sees. False, with nothing done, when either
// framebuffer records its drawing or has its layer tags off; the caller then takes another road.
bool composite_camera_world(const Framebuffer& camera, Framebuffer& world,
                            const LayerCompositeSettings& settings, RowWorkers* workers = nullptr);

}  // namespace zorvane::render
