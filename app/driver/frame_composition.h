// Composition on the software road: the scene layer's models, dust and grid are already pixels
// (nothing is handed to a GPU rasteriser here, which would replace them with an empty result),
// so the separate layers are laid onto the canvas in their fixed order: the scene, the cockpit
// HUD and meters, the dialogue portrait and the message texts.
#pragma once

#include <cstdint>

#include "render/hud_layout.h"

namespace zorvane::render {
class Framebuffer;
}

namespace zorvane::app {

struct FrameResources;

struct CompositionFrame {
  int32_t message_left = 16;
  int32_t viewport_y = 0;
  bool end_sequence_scene = false;
  int16_t bg1_hofs = 0;  // the end sequence places the scene by layer 1's scroll
  int16_t bg1_vofs = 0;
  render::HudLayout hud_layout;
};

// Where a layer lands on the canvas.
struct LayerPlacement {
  int32_t x = 0;
  int32_t y = 0;
};
LayerPlacement scene_placement(const CompositionFrame& frame);
LayerPlacement portrait_placement(const CompositionFrame& frame);

void compose_software_layers(const CompositionFrame& frame, FrameResources& resources);

}  // namespace zorvane::app
