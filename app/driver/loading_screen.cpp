/*
 * Draws a one-line notice into an indexed framebuffer and puts it in the window before the caller
 * goes on to slower work. Canvas and palette are built apart and meet at the present call; a test
 * run may then save the window's picture.
 */
#include "app/driver/loading_screen.h"

#include <optional>
#include <stdexcept>
#include <string_view>

#include <SDL3/SDL.h>

#include "app/driver/process_state.h"
#include "app/driver/test_runs/frame_captures.h"
#include "app/window/window.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::app {
namespace {

constexpr std::string_view kLoadingText = "RENDERING...";
constexpr uint32_t kScreenHeight = 224;
constexpr int32_t kTextY = 108;
constexpr uint8_t kTextColour = 1;

}  // namespace

std::array<render::Rgba8, 256> loading_palette() {
  std::array<render::Rgba8, 256> palette;
  // Every entry is opaque, so the untouched background comes out solid black.
  palette.fill({0, 0, 0, 255});
  palette[kTextColour] = {255, 255, 255, 255};
  return palette;
}

render::Framebuffer loading_screen(uint32_t canvas_width, const render::ScaledTextRenderer* text) {
  render::Framebuffer screen(canvas_width, kScreenHeight, 1);
  if (text != nullptr) {
    // Centres by halves: on a canvas 256 wide, a text measuring 96 starts at 128 - 48 = 80.
    const auto x = static_cast<int32_t>(canvas_width / 2 - text->measure_ascii(kLoadingText) / 2);
    text->draw_ascii(kLoadingText, x, kTextY, screen, kTextColour, 0);
  }
  return screen;
}

void show_loading_screen(ProcessState& process, const assets::RomImage& rom,
                         const assets::SymbolMap& symbols, uint32_t canvas_width) {
  // Stays empty when the constructor throws, and the drawing below then gets a null pointer.
  std::optional<render::ScaledTextRenderer> text;
  try {
    text.emplace(rom, symbols);
  } catch (const std::runtime_error&) {
    // A cartridge without the text tables shows the screen black.
  }
  Window& window = *process.window;
  const render::Framebuffer screen = loading_screen(canvas_width, text ? &*text : nullptr);
  window.present_plain_ui(screen, loading_palette(), true);
  // Flushing and pumping here get the picture out now, as no event loop runs until the caller is
  // done.
  SDL_FlushRenderer(window.sdl_renderer());
  SDL_PumpEvents();
  process.mark("preview: RENDERING indicator presented");
  // The path is optional and is dereferenced below, so it has to be tested first.
  if (process.test.test_run && process.test.capture_loading_path) {
    FrameCaptures captures(process.test);
    captures.attempt("loading", [&] { window.save_bmp(*process.test.capture_loading_path); });
  }
}

}  // namespace zorvane::app
