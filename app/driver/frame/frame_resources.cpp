/*
 * Builds the decoder, tables, framebuffers and renderers that a run's frames share, and replaces
 * the software polygon renderer when the render scale changes.
 */
#include "app/driver/frame/frame_resources.h"

#include <stdexcept>

namespace zorvane::app {

render::RenderSettings run_render_settings(uint32_t scale) {
  render::RenderSettings settings;
  settings.focal_length = 256.0;
  settings.clear_index = 0;
  settings.colour_base = 112;
  settings.scale = scale;
  settings.line_width = 1;
  settings.cull_back_faces = 0;
  return settings;
}

FrameResources::FrameResources(const assets::RomImage& rom, const assets::SymbolMap& symbols,
                               uint32_t scale)
    : shapes(rom, symbols),
      canvas(256, 224, scale),
      scene_layer(256, 192, scale),
      hud_layer(256, 192, scale),
      text_layer(256, 192, scale),
      portrait_layer(224, 192, scale),
      message_layer(224, 192, scale),
      ink_layer(256, 224, 1),
      isolated_layer_a(256, 224, 1),
      isolated_layer_b(256, 224, 1),
      menu_canvas(256, 224, 1),
      settings(run_render_settings(scale)),
      dust(rom, symbols) {
  exterior_ships.load_symbols(symbols);
  trig.load(rom, symbols);
  workers.set_worker_count(0);
  // The renderer is built from `settings`, which the initialiser list has already filled; holding
  // it in an optional lets set_render_scale build it again in place.
  software.emplace(settings);
  try {
    // Only a runtime_error leaves `text` empty; any other exception ends the construction.
    text.emplace(rom, symbols);
  } catch (const std::runtime_error&) {
    // Cartridges without the scaled-text tables draw no projected or dialogue text.
  }
}

void FrameResources::set_render_scale(uint32_t scale) {
  if (settings.scale == scale) return;
  settings.scale = scale;
  // emplace destroys the old renderer before building the new one, so references to it end here;
  // the framebuffers keep the scale they were constructed with.
  software.emplace(settings);
}

uint32_t run_render_scale(bool plain_menu_start, uint32_t frame_scale) {
  return plain_menu_start ? 1 : frame_scale;
}

}  // namespace zorvane::app
