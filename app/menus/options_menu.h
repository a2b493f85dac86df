// The options menu (the pre-game menu, and the pause menu over a running game) drawn into its
// palette-indexed canvas once per presented frame. Drawing only: the cursor, the page and every
// setting shown live in the simulation's host state, which the pre-game menu tick and the driver
// change; the two full-screen editors' states belong to the driver and are read here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/input/input_bindings.h"
#include "app/shell/hud_layout_file.h"
#include "app/update/update_service.h"
#include "catalogue/renderer_backend.h"
#include "render/hud_layout.h"
#include "render/software/framebuffer.h"
#include "render/text/scaled_text_renderer.h"
#include "simulation/game/game_simulation.h"

struct SDL_Gamepad;

namespace zorvane::app {

// The HUD layout editor as the driver runs it; the pointer is in canvas pixels.
struct HudEditorState {
  bool active = false;
  std::optional<uint8_t> dragged{};  // the element being dragged
  float pointer_x = -1.0f;
  float pointer_y = -1.0f;
  // Shown in the bottom band while set (a failed save, for instance).
  std::string notice{};
};

// The controller remap screen as the driver runs it.
struct RemapState {
  bool active = false;
  bool waiting = false;  // the next key, button or axis becomes the binding
  bool gamepad = false;  // the gamepad's bindings are edited rather than the keyboard's
  uint64_t row = 0;
};

// What the menu shows of the presentation window, queried by the driver each frame.
struct MenuWindowFacts {
  bool fullscreen = false;
  bool native_gpu = false;
  bool upscaler_active = false;
  bool hardware_ray_tracing = false;  // any back-end's hardware ray tracing
  render::RendererBackend backend = render::RendererBackend::kAuto;
  bool stereo_display_unavailable = true;  // either of the window's two unavailable flags
};

// The update service as one frame's snapshot.
struct MenuUpdateFacts {
  UpdateStatus status;
  std::string installed_version;
  bool install_supported = false;
};

using HudLayoutProfiles = HudLayouts;

struct OptionsMenuContext {
  bool hidden = false;
  const simulation::GameSimulation& simulation;
  render::Framebuffer& canvas;
  int32_t canvas_width = 256;  // the display shape's logical width, at least 256
  render::Framebuffer& game_frame;
  const HudEditorState& hud_editor;
  const RemapState& remap;
  const render::ScaledTextRenderer& text;
  const HudLayoutProfiles& hud_layouts;
  SDL_Gamepad* remap_gamepad = nullptr;  // may be null
  const InputBindings& bindings;
  MenuWindowFacts window{};
  const MenuUpdateFacts& updates;
  bool confirm_download = false;

  // Written by draw_options_menu: the panel's border columns, for pointer hit tests.
  int32_t panel_left = 0;
  int32_t panel_right = 0;
  // x of the 256-pixel menu column inside the canvas.
  int32_t origin() const { return canvas_width / 2 - 128; }
};

// One frame of the menu (or of an open editor). Leaves the canvas untouched when the menu is
// hidden or not shown in the current flow state.
void draw_options_menu(OptionsMenuContext& context);

// The renderer's name as the RENDERER rows show it; `available` is the room between the label
// column and the value edge.
std::string renderer_display_name(const simulation::GameSimulation& game,
                                  const render::ScaledTextRenderer& text, int32_t available);

// The display name of a 2D filter setting; values of 6 and more read as OFF.
std::string two_d_filter_name(simulation::TwoDFilterMode mode);

}  // namespace zorvane::app
