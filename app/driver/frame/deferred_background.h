// Console background layers that must end up behind everything else: recorded into a holder when
// they are produced and restored late, only where nothing else was drawn. Also the margin fill of
// front-end screens wider than the 256-column game area.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "render/scene/scene_recording.h"
#include "render/software/framebuffer.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::app {

struct DeferredBackground {
  render::GpuSceneRecording recording;
  // The raster commands of the framebuffer the holder records (its recorder while it records);
  // the recording cuts them into its batches.
  render::RasterCommands raster;
  std::shared_ptr<const simulation::TaviPpuState> snapshot;
  uint8_t layer_tag = 2;      // the tag of the background draws recorded into the holder
  uint8_t uncovered_tag = 2;  // the tag of a restored pixel that no draw covered
  uint32_t margin = 0;        // left edge of the game area for the margin fill; 0 = none
  bool edge_fill = false;     // fill uncovered margins with the game area's first pixel
  bool one_colour = false;    // both front-end margins take the right edge's colour
};

// Replays the holder's recording into a scratch frame the size of `target` and copies it into
// every target pixel whose mask byte is 0 (all of them for an empty mask); a non-zero mask byte
// keeps the target pixel and its tag. Throws std::invalid_argument "background restore mask size
// differs" for a mask that is neither empty nor one byte per physical target pixel.
void restore_background(const DeferredBackground& background, render::Framebuffer& target,
                        std::span<const uint8_t> mask);

// Paints logical columns left of `margin` and from `margin` + 256 on with the palette index seen
// most often down the game area's edge column (ties to the lower index); with `one_colour` both
// sides take the right edge's colour.
void fill_frontend_margins(render::Framebuffer& target, uint32_t margin, bool one_colour);

}  // namespace zorvane::app
