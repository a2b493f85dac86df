// Frames of the demo cartridge drawn by the landed software renderers the way the program draws
// them (frame preparation and composition of the application driver), captured for the GPU
// passes: the raster commands of the canvas (a recorder attached while the renderers draw), and
// the background layer draws with their picture-unit snapshot (the recording background renderer
// bound to the canvas). Shared by the GPU geometry tests and the raster benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/scene/draw_records.h"
#include "render/software/raster_commands.h"

namespace zorvane::render::testing {

enum class DemoScreen {
  kTitle,   // the title screen, a few seconds in
  kFlight,  // the first level in flight
};

struct DemoFrameCapture {
  uint32_t width = 0;  // physical
  uint32_t height = 0;
  uint32_t scale = 1;
  RasterCommands commands;        // everything drawn into the canvas
  RasterCommands scene_commands;  // everything drawn into the scene layer (models, dust)
  std::vector<GpuBackgroundDraw> backgrounds;  // the layer draws, with their own snapshot
};

// The frame of `screen` at render `scale`. With `record_backgrounds` the background layers are
// recorded as draws instead of drawn into the commands.
DemoFrameCapture capture_demo_frame(DemoScreen screen, uint32_t scale, bool record_backgrounds);

}  // namespace zorvane::render::testing
