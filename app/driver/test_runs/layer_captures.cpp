/*
 * Prints diagnostic lines and writes pictures of single layers at the end of a test run. The
 * formatting functions take plain values and return text, while the two capture functions gather
 * those values from the run's state and send the text to the trace. The title capture redraws the
 * background layers from the frame's stored picture-unit state into canvases of its own, so the
 * presented frame is not touched. Every picture goes through FrameCaptures::attempt, and the
 * canvases hold palette indices that become colours when the BMP is written.
 */
#include "app/driver/test_runs/layer_captures.h"

#include <cstdio>
#include <sstream>

#include "app/driver/loop/frame_presenting.h"
#include "app/driver/loop/run_state.h"
#include "app/driver/process_state.h"
#include "app/driver/test_runs/frame_captures.h"
#include "app/window/window.h"
#include "assets/symbol_map.h"
#include "diagnostics/trace.h"
#include "render/post/bmp_writer.h"
#include "render/scene/recording_background_renderer.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

using render::TilePriorityPass;

// Height of each canvas drawn here and also the vertical step between the windows of
// layer2_tile_map.
constexpr uint32_t kLayerHeight = 224;
// The probed pixel lies 16 to the right of the game's left edge, in row 80. Adding the offset to
// game_left keeps it on the same game pixel when the canvas is wider: with game_left 40 it is read
// at x = 56.
constexpr int32_t kIsolatedPixelDx = 16;
constexpr int32_t kIsolatedPixelY = 80;
constexpr uint32_t kWindowWidth = 256;  // layer 2 is read through windows of the console's size

// Looks the name up among ROM symbols only and reads four bytes from its address. An absent symbol
// gives no value, which keeps it distinct from a routine whose bytes are zero.
std::optional<std::array<uint8_t, 4>> rom_bytes(const simulation::GameSimulation& game,
                                                const char* name) {
  const std::optional<uint32_t> address = game.symbols->first(name, assets::SymbolSpace::kRom);
  if (!address) return std::nullopt;
  std::array<uint8_t, 4> bytes{};
  for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = game.map_vm.read_native_byte(*address + i);
  return bytes;
}

void bytes_or_missing(std::ostringstream& out, const std::optional<std::array<uint8_t, 4>>& bytes) {
  if (!bytes) {
    out << "missing";
    return;
  }
  // Four two-digit bytes and three commas take 11 characters and the terminator, within the 16.
  char text[16];
  std::snprintf(text, sizeof text, "%02x,%02x,%02x,%02x", (*bytes)[0], (*bytes)[1], (*bytes)[2],
                (*bytes)[3]);
  out << text;
}

}  // namespace

std::optional<std::string> isolated_final_pixel_line(std::span<const uint8_t> rgba, uint32_t width,
                                                     uint32_t height, int32_t x, int32_t y) {
  // The size test refuses a buffer shorter than the stated dimensions, so the four reads below
  // stay inside it. The product is formed in size_t to keep large dimensions from wrapping at 32
  // bits. A width or height of zero puts every point outside.
  if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height ||
      rgba.size() < size_t{width} * height * 4) {
    return std::nullopt;
  }
  // Four bytes per pixel, rows without padding: (16, 80) in a frame 256 wide starts at (80 * 256 +
  // 16) * 4 = 81984.
  const size_t at = (size_t{static_cast<uint32_t>(y)} * width + static_cast<uint32_t>(x)) * 4;
  std::ostringstream out;
  out << "isolated-final-pixel: " << unsigned{rgba[at]} << "," << unsigned{rgba[at + 1]} << ","
      << unsigned{rgba[at + 2]} << "," << unsigned{rgba[at + 3]};
  return out.str();
}

std::string isolated_state_line(uint32_t brightness, uint32_t filter) {
  return "isolated-state: brightness=" + std::to_string(brightness) +
         " filter=" + std::to_string(filter);
}

std::string background_state_line(const BackgroundStateValues& v) {
  std::ostringstream out;
  out << "background-state: mode=" << v.mode << " bg2_map=" << v.bg2_map << " size=" << v.size
      << " chars=" << v.chars << " scroll=" << v.scroll_x << "," << v.scroll_y << " hofs=" << v.hofs
      << " vofs=" << v.vofs << " tunnel=" << (v.tunnel ? 1 : 0) << " rows=" << (v.rows ? 1 : 0);
  return out.str();
}

std::string background_native_line(std::optional<std::array<uint8_t, 4>> set_vofs,
                                   std::optional<std::array<uint8_t, 4>> hdma_vofs) {
  std::ostringstream out;
  out << "background-native: SETBG2VOFS=";
  bytes_or_missing(out, set_vofs);
  out << " XHDMA_BG2VOFS=";
  bytes_or_missing(out, hdma_vofs);
  return out.str();
}

std::string background_palette_line(std::span<const uint16_t, 256> cgram) {
  std::ostringstream out;
  out << "background-palette:";
  // A space, four digits and the terminator need six bytes. The leading space in the format
  // separates the words and also follows the label's colon.
  char word[8];
  for (const uint16_t colour : cgram) {
    std::snprintf(word, sizeof word, " %04x", colour);
    out << word;
  }
  return out.str();
}

// Draws the map piece by piece through a console-sized window, moving the scroll instead of
// enlarging the canvas, and copies each piece to its place in the result.
render::Framebuffer layer2_tile_map(const simulation::TaviPpuState& ppu) {
  const uint32_t tile = ppu.bg2_large_tiles ? 16 : 8;
  // Bit 0 of the size doubles the width and bit 1 the height. Size 1 with 8-pixel tiles is 512 by
  // 256; size 3 with 16-pixel tiles is 1024 by 1024.
  const uint32_t width = ((ppu.bg2_map_size & 1) != 0 ? 64 : 32) * tile;
  const uint32_t height = ((ppu.bg2_map_size & 2) != 0 ? 64 : 32) * tile;
  // A copy, so the caller's state stays as it is. The offsets, tunnel and mosaic are switched off
  // because each would move or alter pixels, and a window drawn at scroll (left, top) must show
  // exactly that part of the map.
  simulation::TaviPpuState plain = ppu;
  plain.bg2_vertical_offsets_enabled = false;
  plain.bg2_horizontal_offsets_enabled = false;
  plain.bg2_line_vofs_enabled = false;
  plain.tunnel_background = false;
  plain.mosaic = 0;
  render::Framebuffer map(width, height, 1);
  render::Framebuffer window(kWindowWidth, kLayerHeight, 1);
  render::RecordingBackgroundRenderer backgrounds;
  // The height is not a multiple of 224: a map of 256 rows takes windows at 0 and 224, and the
  // second contributes only 32 rows.
  for (uint32_t top = 0; top < height; top += kLayerHeight) {
    for (uint32_t left = 0; left < width; left += kWindowWidth) {
      window.resize(kWindowWidth, kLayerHeight);
      // The window is reused, so it is cleared first; a pixel the renderer leaves undrawn stays
      // index 0 and does not keep the previous piece's value.
      std::fill(window.pixels.begin(), window.pixels.end(), uint8_t{0});
      backgrounds.draw_bg2(plain, static_cast<int32_t>(left), static_cast<int32_t>(top), window,
                           TilePriorityPass::kBoth, 0, false, true, 0, {});
      // The bounds against height and width cut off the part of the last window that reaches
      // beyond the map and would write outside the result.
      for (uint32_t y = 0; y < kLayerHeight && top + y < height; ++y) {
        for (uint32_t x = 0; x < kWindowWidth && left + x < width; ++x) {
          map.pixels[size_t{top + y} * width + left + x] =
              window.pixels[size_t{y} * kWindowWidth + x];
        }
      }
    }
  }
  return map;
}

// Needs the window, frame preparation, composer, game and frame resources alive, since they are
// dereferenced without a test. The pixel line is left out when the probe misses the window; the
// state line is printed regardless.
void capture_isolated_layers(const ProcessState& process, const RunState& run,
                             FrameCaptures& captures, const std::string& prefix) {
  const Window& window = *process.window;
  const FrameValues& frame = run.frame_preparation->values();
  if (const auto line =
          isolated_final_pixel_line(window.rgba(), window.logical_width(), window.logical_height(),
                                    frame.game_left + kIsolatedPixelDx, kIsolatedPixelY)) {
    diagnostics::write_line(*line);
  }
  diagnostics::write_line(isolated_state_line(run.composer->brightness(),
                                              static_cast<uint32_t>(run.game->two_d_filter)));
  // The software road records no isolated layers: the copies are the layers as they stand.
  const std::span<const render::Rgba8> palette = presented_palette(run);
  // The position in this array is the digit in the file name: layer a goes to prefix + "0.bmp" and
  // layer b to prefix + "1.bmp".
  const render::Framebuffer* layers[] = {&run.frame_resources->isolated_layer_a,
                                         &run.frame_resources->isolated_layer_b};
  for (size_t i = 0; i < 2; ++i) {
    const render::Framebuffer copy = *layers[i];
    captures.attempt(
        "isolated", [&] { render::write_bmp(copy, prefix + std::to_string(i) + ".bmp", palette); });
  }
}

// Output order is the state line, the native line, three pictures of layer 2, the palette line and
// then the combined picture. The layers are drawn from frame_ppu, the state kept with the prepared
// frame, and not from the game's current one.
void capture_title_layers(const RunState& run, FrameCaptures& captures, const std::string& prefix) {
  const simulation::GameSimulation& game = *run.game;
  const FrameValues& frame = run.frame_preparation->values();
  const simulation::TaviPpuState& ppu = frame.frame_ppu;
  diagnostics::write_line(background_state_line({.mode = ppu.bg_mode,
                                                 .bg2_map = ppu.bg2_map_base,
                                                 .size = ppu.bg2_map_size,
                                                 .chars = ppu.bg2_char_base,
                                                 .scroll_x = frame.bg2_scroll_x,
                                                 .scroll_y = frame.bg2_scroll_y,
                                                 .hofs = ppu.bg2_hofs,
                                                 .vofs = ppu.bg2_vofs,
                                                 .tunnel = ppu.tunnel_background,
                                                 .rows = ppu.bg2_line_vofs_enabled}));
  diagnostics::write_line(
      background_native_line(rom_bytes(game, "SETBG2VOFS"), rom_bytes(game, "XHDMA_BG2VOFS")));

  const std::span<const render::Rgba8> palette = presented_palette(run);
  const uint32_t width = frame.canvas_width;
  render::RecordingBackgroundRenderer backgrounds;
  // All four pictures share one kind, so several failures give a single warning, yet each file is
  // still attempted.
  const auto write = [&](const render::Framebuffer& layer, const std::string& suffix) {
    captures.attempt("title layers", [&] { render::write_bmp(layer, prefix + suffix, palette); });
  };
  render::Framebuffer expanded(width, kLayerHeight, 1);
  backgrounds.draw_bg2(ppu, frame.bg2_scroll_x, frame.bg2_scroll_y, expanded,
                       TilePriorityPass::kBoth, frame.game_left, true, true, 0, {});
  write(expanded, "-bg2-expanded.bmp");
  render::Framebuffer unscrolled(width, kLayerHeight, 1);
  // Only the scroll arguments become zero here. The state's offset tables stay as the frame had
  // them, unlike in layer2_tile_map, so comparing the pictures separates the effect of the scroll
  // from that of the tables.
  backgrounds.draw_bg2(ppu, 0, 0, unscrolled, TilePriorityPass::kBoth, frame.game_left, true, true,
                       0, {});
  write(unscrolled, "-bg2-unscrolled.bmp");
  write(layer2_tile_map(ppu), "-bg2-tilemap.bmp");

  diagnostics::write_line(background_palette_line(ppu.cgram));
  // One canvas takes all three layers in the order 3, 2, 1, so a later layer lies over an earlier
  // one. Changing the order of the calls changes which layer covers which.
  render::Framebuffer together(width, kLayerHeight, 1);
  backgrounds.draw_bg3(ppu, together, TilePriorityPass::kBoth, frame.game_left, true);
  backgrounds.draw_bg2(ppu, frame.bg2_scroll_x, frame.bg2_scroll_y, together,
                       TilePriorityPass::kBoth, frame.game_left, true, true, 0, {});
  backgrounds.draw_bg1(ppu, together, TilePriorityPass::kBoth, frame.game_left, true, 0, false);
  write(together, ".bmp");
}

}  // namespace zorvane::app
