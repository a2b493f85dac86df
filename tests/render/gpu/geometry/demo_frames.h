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
  kTitle,        // the title screen, a few seconds in
  kFlight,       // the first level in flight, over the ground grid
  kGroundFight,  // the first level, the ship climbed over the ground grid, an enemy exploding
  kSpaceFlight,  // the second level through the space dust, the guardian's warning ahead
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

// The overlays of a frame recorded for the GPU road: the grid, dust, particle and projected-text
// draws of the scene recording in painter order, with the scene layer's logical size.
struct DemoOverlayCapture {
  uint32_t width = 0;  // logical
  uint32_t height = 0;
  uint32_t scale = 1;
  std::vector<GpuDrawRecord> overlays;
};

// The overlays of `screen` at render `scale`; with `grid_lines` the ground grid is drawn as its
// connected lines (the test runs' switch) instead of the lattice points.
DemoOverlayCapture capture_demo_overlays(DemoScreen screen, uint32_t scale, bool grid_lines);

}  // namespace zorvane::render::testing
