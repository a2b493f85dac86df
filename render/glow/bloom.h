// A soft glow around bright pixels: bright light is gathered in linear light on a grid of two
// logical pixels per cell, blurred narrow and wide, and added back to every non-HUD pixel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// Strength of the glow by level 0-3 ("BLOOM" for model pixels, "BLOOM_2D" for world pixels).
inline constexpr std::array<float, 4> kBloomStrength = {0.0f, 0.4f, 0.85f, 1.5f};

// Frames from these sizes on gather and composite on the row workers.
inline constexpr size_t kParallelBloomGatherPixels = 262144;
inline constexpr size_t kParallelBloomCompositePixels = 131072;

// (c / 255) squared.
float bloom_linear(uint8_t channel);
// How much of its light a pixel gives to the glow, by its largest channel: a soft threshold at
// 0.4 in linear light with a knee of 0.15 on either side; 0 up to 127, 0.6 at 255.
float bloom_contribution(uint8_t largest_channel);

class BloomPass {
 public:
  using Cell = std::array<float, 3>;  // linear RGB

  // Levels 0-3; either above 3, or both 0, does nothing; so do tags off and an RGBA frame that
  // is empty or not width x height x 4 bytes. `workers` may be null.
  void apply(uint8_t model_level, uint8_t world_level, const Framebuffer& frame,
             std::vector<uint8_t>& rgba, RowWorkers* workers);

  // The same pass in its plain form, cell by cell and pixel by pixel: the reference `apply` is
  // held to (the same bytes).
  void apply_reference(uint8_t model_level, uint8_t world_level, const Framebuffer& frame,
                       std::vector<uint8_t>& rgba, RowWorkers* workers);

  // A box blur of 2 radius + 1 cells along rows (`horizontal`) or columns, the edge cells
  // repeated; each output cell is the mean of its window. `destination` takes the source's size.
  static void blur(const std::vector<Cell>& source, std::vector<Cell>& destination,
                   uint32_t grid_width, uint32_t grid_height, int32_t radius, bool horizontal);

 private:
  struct Column {
    uint32_t first;
    uint32_t second;
    float fraction;
  };

  void build_columns(uint32_t width, uint32_t cell, uint32_t grid_width);
  // The fast pass's steps, each the plain form's arithmetic in the same order.
  // The gathering and the blurs: the glow of every cell row, mixed along x into row_mixes_.
  void glow_lanes(uint8_t model_level, uint8_t world_level, const Framebuffer& frame,
                  const std::vector<uint8_t>& rgba, RowWorkers* workers);
  // Cell rows [first, end) of the glow mixed along the frame's columns into row_mixes_.
  void mix_cell_rows(uint32_t width, uint32_t first, uint32_t end);
  void composite_lanes(uint8_t top, const Framebuffer& frame, std::vector<uint8_t>& rgba,
                       RowWorkers* workers);

  std::vector<Cell> accumulation_;
  std::vector<Cell> temporary_;
  std::vector<Cell> narrow_;  // the radius-1 blur, then the combined glow
  std::vector<Cell> wide_;
  std::vector<Column> columns_;
  uint32_t cached_cell_ = 0;
  // The fast pass's grids (accumulation, temporary, narrow, wide; four floats a cell, the fourth
  // unused) and, per cell row, the glow mixed along each physical column, channel by channel.
  std::vector<float> lanes_[4];
  std::vector<float> row_mixes_;
  std::vector<uint32_t> column_cells_;   // the cell column of each pixel column
  std::vector<float> column_fractions_;  // columns_' fractions, one after the other
  uint32_t column_cells_cell_ = 0;
  uint32_t grid_width_ = 0;
  uint32_t grid_height_ = 0;
};

// Separates the bloom light into a layer of its own: `base` is the frame copied before bloom,
// `bloom` right after it, `frame` the final frame. Where a later pass left the pixel as bloom
// made it, `bloom` keeps the light bloom added and `base` its colour from before; where a later
// pass changed it, the light is dropped and `base` takes the final colour. `base` takes the
// frame's alpha, `bloom` alpha 255. Nothing happens unless the three have one size, a multiple
// of 4.
void split_bloom_layer(std::vector<uint8_t>& base, std::vector<uint8_t>& bloom,
                       const std::vector<uint8_t>& frame, RowWorkers* workers);

}  // namespace zorvane::render
