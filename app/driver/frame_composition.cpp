/*
 * Lays the frame's layers onto the canvas one after another at offsets taken from the frame's
 * values, so the order of the calls decides which layer covers which.
 */
#include "app/driver/frame_composition.h"

#include "app/driver/frame_resources.h"
#include "render/post/layer_composite.h"

namespace zorvane::app {
namespace {

void lay(const render::Framebuffer& layer, render::Framebuffer& canvas, LayerPlacement at) {
  render::LayerCompositeSettings settings;
  settings.offset_x = at.x;
  settings.offset_y = at.y;
  render::composite_transparent_layer(layer, canvas, settings);
}

}  // namespace

LayerPlacement scene_placement(const CompositionFrame& frame) {
  // Scrolling moves the picture the opposite way, hence the minus signs: scrolls of 8 and 4 with
  // viewport_y 16 put the scene at (-8, 12).
  if (frame.end_sequence_scene) {
    return {-int32_t{frame.bg1_hofs}, frame.viewport_y - int32_t{frame.bg1_vofs}};
  }
  return {0, frame.viewport_y};
}

LayerPlacement portrait_placement(const CompositionFrame& frame) {
  // The player's HUD layout moves the portrait: message_left 16 and an offset of (5, -3) give (21,
  // 13).
  const render::HudOffset comms = frame.hud_layout[render::HudElement::kComms];
  return {frame.message_left + comms.x, comms.y + 16};
}

void compose_software_layers(const CompositionFrame& frame, FrameResources& r) {
  lay(r.scene_layer, r.canvas, scene_placement(frame));
  lay(r.hud_layer, r.canvas, {0, 16});
  lay(r.portrait_layer, r.canvas, portrait_placement(frame));
  lay(r.message_layer, r.canvas, {frame.message_left, 16});
}

}  // namespace zorvane::app
