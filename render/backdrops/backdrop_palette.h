// What the enhanced backdrops read from the console's own background each frame: which palette
// entries paint BG2's sky and ground rows, the ground's colour ramp and gradient, how the current
// palette differs from a reference, the horizon tilted by the offset-per-tile table, how the sky
// layer scrolls, and which ground material a colour stands for. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::render {

// Per palette entry: bit 0 used by the ground rows, bit 1 by the sky rows.
using PaletteClasses = std::array<uint8_t, 256>;

struct SourceGroundRamp {
  std::array<uint8_t, 256> entries{};  // 1: the entry belongs to the ramp
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t rows = 0;
};

struct GroundGradient {
  std::array<float, 3> first{};  // 0-255
  float material = 0;            // 1 green, 2 default, 3 red-brown, 4 pale grey, 5 blue; 0 none
  std::array<float, 3> second{};
  float weight = 0;
};

// A backdrop channel v (0-1) follows the palette as gain x v + offset.
struct PaletteResponse {
  std::array<float, 3> sky_offset{};
  float sky_gain = 1;
  std::array<float, 3> ground_offset{};
  float ground_gain = 1;
};

struct CelestialScroll {
  float skew_per_line = 0;
  float tilt_per_column = 0;
  float centre_x = 0;
  float centre_y = 0;
};

struct RasterHorizon {
  float row = 0;
  float slope = 0;
};

// The second background-metadata flag: the chequered floor owns BG2's rows line by line, so
// its map says nothing about a landscape.
inline bool bg2_rows_replaced(const simulation::TaviPpuState& ppu) {
  return ppu.bg2_line_vofs_enabled;
}

// A BGR555 word as 8-bit red, green, blue.
std::array<float, 3> expand_bgr555(uint16_t colour);

PaletteClasses environment_palette_regions(const simulation::TaviPpuState& ppu, uint32_t start_row);
SourceGroundRamp source_ground_ramp(const simulation::TaviPpuState& ppu, uint32_t start_row,
                                    const PaletteClasses* classes);
GroundGradient authored_ground_gradient(std::span<const uint16_t> palette,
                                        std::span<const uint32_t, 256> materials,
                                        const SourceGroundRamp& ramp, bool include_water);
GroundGradient source_ground_gradient(std::span<const uint16_t> palette,
                                      std::span<const uint32_t, 256> materials, bool include_water);
PaletteResponse backdrop_palette_response(std::span<const uint16_t> reference,
                                          std::span<const uint16_t> current,
                                          const PaletteClasses& classes);
std::optional<RasterHorizon> environment_raster_horizon(const simulation::TaviPpuState& ppu,
                                                        float base_row, uint32_t fine_scroll);
CelestialScroll celestial_scroll(std::span<const int16_t> line_offsets,
                                 std::span<const uint16_t> column_offsets,
                                 float fallback_horizontal, float fallback_vertical, bool use_lines,
                                 bool use_columns);
uint32_t landscape_ground_material(std::string_view name, bool ov, uint16_t colour);

}  // namespace zorvane::render
