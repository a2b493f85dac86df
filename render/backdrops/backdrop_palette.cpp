/*
 * Reads sky and ground information out of BG2's tile map and the palettes, and fits straight lines
 * to scroll tables. Map scans count palette entries row by row. The classes they yield can steer
 * where source_ground_ramp starts and which entries backdrop_palette_response compares. The ramp
 * feeds authored_ground_gradient, which falls back on counting materials when the ramp is
 * unusable. Both scroll readers share unwrap and fit_line, so a table that wraps past its period
 * still gives one slope. No state is kept between calls.
 */
#include "render/backdrops/backdrop_palette.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/backdrops/bg2_tiles.h"

namespace zorvane::render {

namespace {

using simulation::TaviPpuState;

// Width and height come out as 256, 512 or 1024. Being powers of two, they let
// environment_raster_horizon reduce an offset with the mask height - 1.
struct Bg2Map {
  bool possible = false;
  uint32_t shift = 3;  // tile size 8 or 16
  uint32_t width = 0;  // pixels
  uint32_t height = 0;
};

// The sizes are filled in even when possible is false, so a caller that walks the map must test
// possible first. Map size 1 with large tiles gives 16 * 64 = 1024 by 16 * 32 = 512 pixels.
Bg2Map bg2_map(const TaviPpuState& ppu) {
  Bg2Map map;
  map.possible = (ppu.bg_mode == 1 || ppu.bg_mode == 2) && !bg2_rows_replaced(ppu);
  map.shift = ppu.bg2_large_tiles ? 4 : 3;
  const uint32_t tile = 1U << map.shift;
  map.width = tile * ((ppu.bg2_map_size & 1) != 0 ? 64 : 32);
  map.height = tile * ((ppu.bg2_map_size & 2) != 0 ? 64 : 32);
  return map;
}

using RowHits = std::array<uint32_t, 256>;

// Hits per palette entry of every fourth pixel of BG2 map row y.
void scan_row(const TaviPpuState& ppu, const Bg2Map& map, uint32_t y, RowHits& hits) {
  hits.fill(0);
  const uint32_t tile = 1U << map.shift;
  for (uint32_t x = 0; x < map.width; x += 4) {
    const uint16_t entry = vram_word(ppu, bg2_map_word_index(ppu, x >> map.shift, y >> map.shift));
    uint32_t px = x & (tile - 1);
    uint32_t py = y & (tile - 1);
    // Flipping before the character is chosen mirrors a large tile as a whole: px 3 becomes 12,
    // which lies in the right-hand character.
    if ((entry & 0x4000) != 0) px = tile - 1 - px;
    if ((entry & 0x8000) != 0) py = tile - 1 - py;
    // A 16 x 16 tile is four neighbouring characters.
    const uint32_t character = entry + (px >> 3) + 16 * (py >> 3);
    const uint32_t colour = character_pixel(ppu, bg2_character_base(ppu, character), px, py);
    // Colour 0 is not counted, so a row with more than a twentieth of such samples cannot pass the
    // 95 % tests below.
    if (colour != 0) ++hits[16 * ((entry >> 10) & 7) + colour];
  }
}

// Least-squares line v = c0 + k x; k = 0 when every sample shares one x.
struct LineFit {
  double c0 = 0;
  double k = 0;
};

// Needs at least one sample, since c0 divides by n; callers test for empty first. Samples (8, 10)
// and (16, 14) give k = (2 * 304 - 24 * 24) / 64 = 0.5 and c0 = (24 - 0.5 * 24) / 2 = 6.
LineFit fit_line(const std::vector<std::array<double, 2>>& samples) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& [x, y] : samples) {
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const auto n = static_cast<double>(samples.size());
  const double denominator = n * sxx - sx * sx;
  LineFit fit;
  fit.k = denominator == 0 ? 0 : (n * sxy - sx * sy) / denominator;
  fit.c0 = (sy - fit.k * sx) / n;
  return fit;
}

// Brings v within half a period of the previous sample.
double unwrap(double v, double previous, double period) {
  // With period 512, a 2 that follows 510 becomes 514, so the fit sees a step of 4 and not a drop
  // of 508.
  return v - period * std::round((v - previous) / period);
}

float luminance(const std::array<float, 3>& c) {
  return 0.2126F * c[0] + 0.7152F * c[1] + 0.0722F * c[2];
}

}  // namespace

std::array<float, 3> expand_bgr555(uint16_t colour) {
  std::array<float, 3> out;
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t x = (colour >> (5 * k)) & 31;
    // Repeating the top bits below fills the whole byte range: 31 becomes 255 and 16 becomes 132.
    out[k] = static_cast<float>((x << 3) | (x >> 2));
  }
  return out;
}

// The 48 rows from start_row count as sky and those from start_row + 128 down as ground. An entry
// found in both gets 3. If the map ends before the ground rows, no entry gets bit 0.
PaletteClasses environment_palette_regions(const TaviPpuState& ppu, uint32_t start_row) {
  PaletteClasses classes{};
  const Bg2Map map = bg2_map(ppu);
  if (!map.possible || start_row >= map.height) return classes;
  // 95 % of the width / 4 samples, rounded up: 61 of 64 on a 256-pixel map. The ground needs only
  // a sixteenth, 4 of 64, so one ground row can mark several entries.
  const uint32_t sky_hits = (95 * map.width + 399) / 400;
  const uint32_t ground_hits = map.width / 64;
  RowHits hits;
  for (uint32_t y = start_row; y < map.height; ++y) {
    if (y >= start_row + 48 && y < start_row + 128) continue;
    scan_row(ppu, map, y, hits);
    const bool sky = y < start_row + 48;
    for (uint32_t entry = 1; entry < 128; ++entry) {
      if (sky && hits[entry] >= sky_hits) classes[entry] |= 2;
      if (!sky && hits[entry] >= ground_hits) classes[entry] |= 1;
    }
  }
  return classes;
}

// Walks down the map collecting the dominant entry of each nearly uniform row. Mixed rows are
// skipped without ending the ramp. With classes given, the first row must not be sky-only and its
// palette must hold a ground entry; later rows need only share that palette.
SourceGroundRamp source_ground_ramp(const TaviPpuState& ppu, uint32_t start_row,
                                    const PaletteClasses* classes) {
  SourceGroundRamp ramp;
  const Bg2Map map = bg2_map(ppu);
  if (!map.possible || start_row >= map.height) return ramp;
  std::array<bool, 8> ground_palette{};
  if (classes != nullptr) {
    for (uint32_t p = 0; p < 8; ++p) {
      const uint32_t last = p == 7 ? 127 : 16 * p + 16;
      for (uint32_t entry = 16 * p + 1; entry <= last; ++entry)
        ground_palette[p] = ground_palette[p] || ((*classes)[entry] & 1) != 0;
    }
  }
  bool started = false;
  RowHits hits;
  for (uint32_t y = start_row; y < map.height; ++y) {
    scan_row(ppu, map, y, hits);
    uint32_t dominant = 1;
    for (uint32_t entry = 2; entry < 128; ++entry)
      if (hits[entry] > hits[dominant]) dominant = entry;
    if (uint64_t{hits[dominant]} * 400 < uint64_t{95} * map.width) continue;  // not uniform
    if (!started) {
      if (classes != nullptr && ((*classes)[dominant] == 2 || !ground_palette[dominant / 16]))
        continue;
      started = true;
      ramp.first = dominant;
    } else if ((dominant ^ ramp.first) > 15) {
      // The XOR exceeds 15 exactly when the palettes differ: 37 ^ 47 is 10, but 37 ^ 48 is 21.
      return ramp;  // the next palette begins: the ramp ends here
    }
    ramp.entries[dominant] = 1;
    ramp.last = dominant;
    ++ramp.rows;
  }
  return ramp;
}

// Picks the material with the most non-black entries, the lower number winning a tie, then returns
// its brightest and darkest colours.
GroundGradient source_ground_gradient(std::span<const uint16_t> palette,
                                      std::span<const uint32_t, 256> materials,
                                      bool include_water) {
  const uint32_t highest = include_water ? 5 : 4;
  const size_t end = std::min<size_t>(palette.size(), 256);
  std::array<uint32_t, 6> counts{};
  for (size_t j = 1; j < end; ++j) {
    if ((palette[j] & 0x7FFF) == 0) continue;
    if (materials[j] >= 1 && materials[j] <= highest) ++counts[materials[j]];
  }
  uint32_t chosen = 1;
  for (uint32_t m = 2; m <= highest; ++m)
    if (counts[m] > counts[chosen]) chosen = m;
  // Past this point at least one entry passes the same filter in the loop below, so both optionals
  // hold a value when dereferenced.
  if (counts[chosen] == 0) return {};
  std::optional<size_t> brightest;
  std::optional<size_t> darkest;
  for (size_t j = 1; j < end; ++j) {
    if ((palette[j] & 0x7FFF) == 0 || materials[j] != chosen) continue;
    const float l = luminance(expand_bgr555(palette[j]));
    if (!brightest || l > luminance(expand_bgr555(palette[*brightest]))) brightest = j;
    if (!darkest || l < luminance(expand_bgr555(palette[*darkest]))) darkest = j;
  }
  return {expand_bgr555(palette[*brightest]), static_cast<float>(chosen),
          expand_bgr555(palette[*darkest]), 1.0F};
}

GroundGradient authored_ground_gradient(std::span<const uint16_t> palette,
                                        std::span<const uint32_t, 256> materials,
                                        const SourceGroundRamp& ramp, bool include_water) {
  // The bounds are tested before materials is indexed. A first of 0 means that no ramp was found,
  // and material 5 goes to the fallback even when include_water is set.
  const bool usable = ramp.first != 0 && ramp.last != 0 && ramp.rows > 1 &&
                      ramp.first < palette.size() && ramp.last < palette.size() &&
                      ramp.first < 256 && ramp.last < 256 &&
                      materials[ramp.first] == materials[ramp.last] && materials[ramp.first] >= 1 &&
                      materials[ramp.first] <= 4;
  if (!usable) return source_ground_gradient(palette, materials, include_water);
  return {expand_bgr555(palette[ramp.first]), static_cast<float>(materials[ramp.first]),
          expand_bgr555(palette[ramp.last]), 1.0F};
}

// Only entries whose class is exactly 2 or 1 count; those shared by sky and ground (3) affect
// neither. One entry going from (20, 10, 0) to (10, 10, 5) gives gain 10 / 20 = 0.5 and offsets 0,
// 5 / 31, 5 / 31.
PaletteResponse backdrop_palette_response(std::span<const uint16_t> reference,
                                          std::span<const uint16_t> current,
                                          const PaletteClasses& classes) {
  PaletteResponse response;
  const size_t end = std::min({reference.size(), current.size(), size_t{256}});
  for (const uint8_t wanted : {uint8_t{2}, uint8_t{1}}) {
    std::array<double, 3> ref{};
    std::array<double, 3> cur{};
    uint32_t n = 0;
    for (size_t j = 0; j < end; ++j) {
      if (j % 16 == 0 || classes[j] != wanted) continue;
      for (uint32_t k = 0; k < 3; ++k) {
        ref[k] += (reference[j] >> (5 * k)) & 31;
        cur[k] += (current[j] >> (5 * k)) & 31;
      }
      ++n;
    }
    const double largest_ref = *std::max_element(ref.begin(), ref.end());
    // No entries, or an all-black reference, leaves the default gain 1 and offset 0 and avoids
    // dividing by zero.
    if (n == 0 || largest_ref == 0) continue;
    const double gain = *std::max_element(cur.begin(), cur.end()) / largest_ref;
    std::array<float, 3>& offset = wanted == 2 ? response.sky_offset : response.ground_offset;
    for (uint32_t k = 0; k < 3; ++k)
      offset[k] = static_cast<float>((cur[k] - gain * ref[k]) / (31.0 * n));
    (wanted == 2 ? response.sky_gain : response.ground_gain) = static_cast<float>(gain);
  }
  return response;
}

std::optional<RasterHorizon> environment_raster_horizon(const TaviPpuState& ppu, float base_row,
                                                        uint32_t fine_scroll) {
  if (ppu.bg_mode != 2 || !ppu.bg2_vertical_offsets_enabled || bg2_rows_replaced(ppu))
    return std::nullopt;
  const Bg2Map map = bg2_map(ppu);
  constexpr uint32_t kOffsetTable = 24384;  // VRAM byte of the offset-per-tile entries
  std::vector<std::array<double, 2>> samples;
  for (uint32_t i = 0; i < 32; ++i) {
    const uint32_t at = kOffsetTable + 2 * i;
    const auto entry = static_cast<uint16_t>(ppu.vram[at] | ppu.vram[at + 1] << 8);
    if ((entry & 0x4000) == 0) continue;
    double v = entry & (map.height - 1);
    if (!samples.empty()) v = unwrap(v, samples.back()[1], map.height);
    samples.push_back({8.0 * (i + 1), v});
  }
  if (samples.empty()) return std::nullopt;
  const LineFit fit = fit_line(samples);
  // The fitted offset at the middle of the screen, moved by the scroll's pixels within a tile
  // because the samples sit on 8-pixel steps.
  const double centre = fit.c0 + fit.k * (128 + (fine_scroll & 7));
  const double d = base_row - centre;
  // Chooses the map repeat nearest row 112: with height 256, d = 380 gives one turn and row 124.
  // The slope is negated because the row falls as the offset grows.
  const double turns = std::round((d - 112) / map.height);  // halves away from zero
  return RasterHorizon{static_cast<float>(d - turns * map.height), static_cast<float>(-fit.k)};
}

CelestialScroll celestial_scroll(std::span<const int16_t> line_offsets,
                                 std::span<const uint16_t> column_offsets,
                                 float fallback_horizontal, float fallback_vertical, bool use_lines,
                                 bool use_columns) {
  // The first sample reduced into -256..256, each further one within 256 of the one before.
  const auto add = [](std::vector<std::array<double, 2>>& samples, double x, double value) {
    // 500 is stored as -12, and a following 510 as -2, which keeps the step of 10.
    value = samples.empty() ? std::remainder(value, 512.0) : unwrap(value, samples.back()[1], 512);
    samples.push_back({x, value});
  };
  std::vector<std::array<double, 2>> horizontal;
  if (use_lines) {
    for (size_t i = 0; i < line_offsets.size(); ++i)
      add(horizontal, static_cast<double>(i), static_cast<uint16_t>(line_offsets[i]) & 0x1FF);
  }
  std::vector<std::array<double, 2>> vertical;
  if (use_columns) {
    for (size_t i = 0; i < column_offsets.size(); ++i) {
      if ((column_offsets[i] & 0x4000) != 0)
        add(vertical, 8.0 * static_cast<double>(i + 1), column_offsets[i] & 0x1FF);
    }
  }
  // An empty list also arises when no column has its 0x4000 bit set; the fallback then stands in
  // with slope 0.
  const LineFit h =
      horizontal.empty()
          ? LineFit{std::remainder(static_cast<double>(fallback_horizontal), 512.0), 0}
          : fit_line(horizontal);
  const LineFit v = vertical.empty()
                        ? LineFit{std::remainder(static_cast<double>(fallback_vertical), 512.0), 0}
                        : fit_line(vertical);
  return {static_cast<float>(h.k), static_cast<float>(v.k), static_cast<float>(h.c0 + 128),
          static_cast<float>(v.c0 + 128 * v.k)};
}

// The tests run in order and the first match wins, so moving one changes results.
uint32_t landscape_ground_material(std::string_view name, bool ov, uint16_t colour) {
  if (!ov && (name == "BG_1_6A" || name == "BG_3_7A" || name == "BG_1_7B")) return 2;
  const int r = colour & 31;
  const int g = (colour >> 5) & 31;
  const int b = (colour >> 10) & 31;
  if (name == "BG_2_3A") return b < r ? 2 : 4;
  const int low = std::min({r, g, b});
  const int high = std::max({r, g, b});
  // Must precede the green test: (20, 24, 20) is pale grey here, though its green exceeds its red.
  if (low >= 18 && high - low < 9) return 4;
  if (g > r && g >= b) return 1;
  if (g < b && b > r + 3) return 5;
  // (22, 15, 8) gives 3, while the darker (18, 12, 6) falls through to 2.
  if (g < r && b < g && r >= 21) return 3;
  return 2;
}

}  // namespace zorvane::render
