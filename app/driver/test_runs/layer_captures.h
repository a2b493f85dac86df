// End-of-run captures of single layers: the two isolated layers (ZORVANE_CAPTURE_ISOLATED_PREFIX)
// and the console's background layers drawn apart from the frame (ZORVANE_CAPTURE_TITLE_LAYERS),
// each with the lines that say what they show. Each line is formatted by a function of plain
// values; a file that cannot be written is reported once and the run goes on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::simulation {
struct TaviPpuState;
}

namespace zorvane::app {

class FrameCaptures;
struct RunState;
struct ProcessState;

// "isolated-final-pixel: r,g,b,a" for logical (x, y) of a presented RGBA frame; none when the
// point lies outside it.
std::optional<std::string> isolated_final_pixel_line(std::span<const uint8_t> rgba, uint32_t width,
                                                     uint32_t height, int32_t x, int32_t y);
std::string isolated_state_line(uint32_t brightness, uint32_t filter);

struct BackgroundStateValues {
  uint32_t mode = 0;
  uint32_t bg2_map = 0;
  uint32_t size = 0;
  uint32_t chars = 0;
  int32_t scroll_x = 0;  // the frame's interpolated layer-2 scroll
  int32_t scroll_y = 0;
  int32_t hofs = 0;  // the picture unit's layer-2 scroll registers
  int32_t vofs = 0;
  bool tunnel = false;
  bool rows = false;  // the per-line vertical table is on
};
std::string background_state_line(const BackgroundStateValues& values);
// The first bytes at the two vertical-scroll routines, "missing" for an absent symbol.
std::string background_native_line(std::optional<std::array<uint8_t, 4>> set_vofs,
                                   std::optional<std::array<uint8_t, 4>> hdma_vofs);
// The 256 colour-memory words in hexadecimal.
std::string background_palette_line(std::span<const uint16_t, 256> cgram);

// Layer 2's whole tile map at scroll 0, with the per-line tables off: 32 or 64 tiles of 8 or 16
// pixels each way, as the map size and tile size registers say.
render::Framebuffer layer2_tile_map(const simulation::TaviPpuState& ppu);

void capture_isolated_layers(const ProcessState& process, const RunState& run,
                             FrameCaptures& captures, const std::string& prefix);
void capture_title_layers(const RunState& run, FrameCaptures& captures, const std::string& prefix);

}  // namespace zorvane::app
