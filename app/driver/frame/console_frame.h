// The frame the driver presents until frame preparation and composition take over: the
// console's background layers from the picture-unit snapshot, back to front, at scale 1 on the
// 256 x 224 canvas, through the console's own palette.
#pragma once

#include <array>
#include <cstdint>

#include "render/layers/background_renderer.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::app {

class ConsoleFrame {
 public:
  ConsoleFrame();

  // Draws the layers the main screen enables ($212C) and takes the palette from colour memory.
  void draw(const simulation::TaviPpuState& state);
  // Black pixels through an all-black palette: the pre-roll's frame.
  void clear_black();
  const render::Framebuffer& indexed() const { return frame_; }
  const std::array<render::Rgba8, 256>& palette() const { return palette_; }

 private:
  render::Framebuffer frame_;
  render::BackgroundRenderer layers_;
  std::array<render::Rgba8, 256> palette_{};
};

}  // namespace zorvane::app
