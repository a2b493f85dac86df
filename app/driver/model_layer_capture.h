// ZORVANE_CAPTURE_MODEL_LAYERS: on the last frame of a test run every model drawn into the scene
// layer is also drawn alone into a cleared frame of the scene layer's size and scale and written
// as "<prefix>-<slot>.bmp" through the palette of the picture unit's colour memory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::simulation {
struct TaviPpuState;
}

namespace zorvane::app {

class FrameCaptures;

class ModelLayerCapture {
 public:
  ModelLayerCapture(std::string prefix, FrameCaptures& captures,
                    const simulation::TaviPpuState& ppu);

  // Draws one model alone (`draw` into the frame it is given) and writes it.
  void capture(uint16_t slot, const render::Framebuffer& like,
               const std::function<void(render::Framebuffer&)>& draw);

  static std::string file_name(const std::string& prefix, uint16_t slot);

 private:
  std::string prefix_;
  FrameCaptures& captures_;
  std::array<render::Rgba8, 256> palette_;
};

}  // namespace zorvane::app
