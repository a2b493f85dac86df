// The small overlay canvases of a frame: the FPS counter (64 x 12) and the dialog panel
// (112 x 40) with the slot picker or the exit confirmation, which the window lays over the
// presented picture; and the same notices drawn straight into the menu canvas on the plain-menu
// road. Text is the cartridge font through the scaled text renderer.
#pragma once

#include <cstdint>
#include <optional>

namespace zorvane::render {
class Framebuffer;
class ScaledTextRenderer;
}  // namespace zorvane::render

namespace zorvane::app {

inline constexpr uint32_t kFpsCanvasWidth = 64;
inline constexpr uint32_t kFpsCanvasHeight = 12;
inline constexpr uint32_t kDialogCanvasWidth = 112;
inline constexpr uint32_t kDialogCanvasHeight = 40;

// What the dialog panel shows: the slot picker wins over the exit confirmation.
struct DialogNotice {
  bool slot_picker = false;
  uint8_t slot = 0;  // 0-9
  bool exit_confirm = false;
  bool exit_yes = false;  // the highlighted choice
  bool open() const { return slot_picker || exit_confirm; }
};

// Pixels, coverage, dither pairs and layer tags back to 0.
void clear_canvas(render::Framebuffer& canvas);

// Clears the canvas (64 x 12, scale 1) and, with `fps`, draws "FPS " and the value.
void draw_fps_canvas(const render::ScaledTextRenderer& text, render::Framebuffer& canvas,
                     std::optional<uint32_t> fps);

// Clears the canvas (112 x 40, scale 1) and draws the open notice in colour 1: "SAVE SLOT",
// "SLOT n" and "ENTER: CLOSE", or "EXIT GAME?" with "YES" and "NO" and the choice underlined.
void draw_dialog_canvas(const render::ScaledTextRenderer& text, render::Framebuffer& canvas,
                        const DialogNotice& notice);

// The plain-menu road: with `fps` the counter at (W - 76, 2), and an open notice in a cleared
// panel at the centre, all in colour 126.
void draw_plain_menu_notices(const render::ScaledTextRenderer& text, render::Framebuffer& menu,
                             std::optional<uint32_t> fps, const DialogNotice& notice);

}  // namespace zorvane::app
