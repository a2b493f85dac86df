/*
 * Runs the plain form of the glow and splits a final frame into base and light. A pass fills a
 * coarse grid from the frame's pixels, blurs it twice over, folds both blurs into narrow_ and
 * interpolates that grid back over the same pixel buffer, changing it in place. The gathering must
 * therefore be complete before the first pixel is written. The grids and the column table are
 * members kept between calls, so one BloomPass object cannot run two passes at once. The split
 * keeps no state and works by comparing bytes.
 */
#include "render/glow/bloom.h"

#include <algorithm>
#include <cmath>

#include "render/glow/bloom_tables.h"
#include "render/software/pixel_class.h"

namespace zorvane::render {
namespace {

constexpr const std::array<float, 256>& kLinear = kBloomLinear;
constexpr const std::array<float, 256>& kContribution = kBloomContribution;

// Kept as two products, since a + t * (b - a) would round differently; the lane form repeats this
// exact formula to produce the same bytes.
float mix(float a, float b, float t) {
  return a * (1.0f - t) + b * t;
}

// Gathers the bright light of cell rows [first, end) into `grid`; each cell row owns its own
// pixels, so row ranges may run in parallel.
struct Gather {
  const uint8_t* rgba;
  const uint8_t* tags;
  uint32_t width;
  uint32_t height;
  uint32_t cell;
  uint32_t grid_width;
  uint8_t model_level;
  uint8_t world_level;
  // The larger of the two levels. It is at least 1 here because the caller returns when both are
  // 0, so dividing by its strength is defined.
  uint8_t top;
  BloomPass::Cell* grid;

  void cell_rows(uint32_t first, uint32_t end) const {
    // The full cell area, used even for cells cut off by the right or bottom edge, so those gather
    // less light than whole cells.
    const float area = static_cast<float>(cell) * static_cast<float>(cell);
    const uint32_t last_row = std::min(end * cell, height);
    for (uint32_t y = first * cell; y < last_row; ++y) {
      BloomPass::Cell* row = grid + size_t{y / cell} * grid_width;
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        if (is_hud_tag(tags[i])) continue;
        const uint8_t level = is_polygon_tag(tags[i]) ? model_level : world_level;
        if (level == 0) continue;
        const uint8_t* p = rgba + 4 * i;
        float w = kContribution[std::max({p[0], p[1], p[2]})];
        // The composite multiplies all glow by the top level's strength, so the weaker class is
        // scaled down beforehand. With model 3 and world 1, world light is weighted by 0.4 / 1.5,
        // and the later 1.5 brings it back to 0.4.
        if (level != top) w = w * kBloomStrength[level] / kBloomStrength[top];
        if (w == 0.0f) continue;
        BloomPass::Cell& c = row[x / cell];
        for (int k = 0; k < 3; ++k) c[k] += kLinear[p[k]] * w / area;
      }
    }
  }
};

}  // namespace

float bloom_linear(uint8_t channel) {
  return kLinear[channel];
}

float bloom_contribution(uint8_t largest_channel) {
  return kContribution[largest_channel];
}

// Source and destination must be different vectors, because each output reads neighbours that an
// in-place blur would already have overwritten. On a size mismatch the destination is resized but
// receives no blurred values.
void BloomPass::blur(const std::vector<Cell>& source, std::vector<Cell>& destination,
                     uint32_t grid_width, uint32_t grid_height, int32_t radius, bool horizontal) {
  destination.resize(source.size());
  if (size_t{grid_width} * grid_height != source.size() || source.empty()) return;
  const auto window = static_cast<float>(2 * radius + 1);
  const int64_t along = horizontal ? grid_width : grid_height;
  const int64_t across = horizontal ? grid_height : grid_width;
  const auto at = [&](int64_t position, int64_t line) {
    return horizontal ? size_t(line * grid_width + position) : size_t(position * grid_width + line);
  };
  for (int64_t line = 0; line < across; ++line) {
    for (int64_t position = 0; position < along; ++position) {
      Cell sum{};
      for (int64_t i = -radius; i <= radius; ++i) {
        // With radius 1, position 0 sums cells 0, 0 and 1, so the divisor stays 3 at the edges
        // too.
        const Cell& c = source[at(std::clamp<int64_t>(position + i, 0, along - 1), line)];
        for (int k = 0; k < 3; ++k) sum[k] += c[k];
      }
      Cell& out = destination[at(position, line)];
      for (int k = 0; k < 3; ++k) out[k] = sum[k] / window;
    }
  }
}

void BloomPass::build_columns(uint32_t width, uint32_t cell, uint32_t grid_width) {
  cached_cell_ = cell;
  columns_.resize(width);
  for (uint32_t x = 0; x < width; ++x) {
    // Measures from pixel centre to cell centre. With a cell of 2, pixels 0 to 3 give 0 (clamped
    // from -0.25), 0.25, 0.75 and 1.25, so pixel 3 lies a quarter of the way from cell 1 to cell
    // 2.
    const float f =
        std::max((static_cast<float>(x) + 0.5f) / static_cast<float>(cell) - 0.5f, 0.0f);
    const float whole = std::floor(f);
    const uint32_t first = std::min(static_cast<uint32_t>(whole), grid_width - 1);
    columns_[x] = {first, std::min(first + 1, grid_width - 1), f - whole};
  }
}

void BloomPass::apply_reference(uint8_t model_level, uint8_t world_level, const Framebuffer& frame,
                                std::vector<uint8_t>& rgba, RowWorkers* workers) {
  if (model_level > 3 || world_level > 3 || (model_level == 0 && world_level == 0)) return;
  if (!frame_matches(frame, rgba.size()) || rgba.empty()) return;
  const uint8_t top = std::max(model_level, world_level);
  const uint32_t width = frame.width, height = frame.height;
  const size_t pixels = size_t{width} * height;

  const uint32_t cell = 2 * frame.scale;
  const uint32_t grid_width = (width + cell - 1) / cell;
  const uint32_t grid_height = (height + cell - 1) / cell;
  // Width and cell size together determine the grid width, so these two are enough to tell whether
  // the table is stale.
  if (columns_.size() != width || cached_cell_ != cell) build_columns(width, cell, grid_width);
  // The gathering adds to what is there, so every cell has to start at zero; a plain resize would
  // keep the previous frame's light.
  accumulation_.assign(size_t{grid_width} * grid_height, Cell{});

  const Gather gather{rgba.data(), frame.layer_tags.data(),
                      width,       height,
                      cell,        grid_width,
                      model_level, world_level,
                      top,         accumulation_.data()};
  if (workers != nullptr && pixels >= kParallelBloomGatherPixels) {
    workers->parallel_rows(
        grid_height, [&gather](uint32_t first, uint32_t end) { gather.cell_rows(first, end); });
  } else {
    gather.cell_rows(0, grid_height);
  }

  blur(accumulation_, temporary_, grid_width, grid_height, 1, true);
  blur(temporary_, narrow_, grid_width, grid_height, 1, false);
  // The wide blur starts from the narrow result, not from the gathered light, and may reuse
  // temporary_ because narrow_ is already complete.
  blur(narrow_, temporary_, grid_width, grid_height, 4, true);
  blur(temporary_, wide_, grid_width, grid_height, 4, false);
  for (size_t i = 0; i < narrow_.size(); ++i) {
    // Overwrites narrow_, so it must follow the wide blur that reads it. The shares add up to 1.4:
    // an evenly lit area comes out 1.4 times as bright as it was gathered.
    for (int k = 0; k < 3; ++k) narrow_[i][k] = narrow_[i][k] * 0.6f + wide_[i][k] * 0.8f;
  }

  const float strength = kBloomStrength[top];
  const auto composite = [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      const float fy =
          std::max((static_cast<float>(y) + 0.5f) / static_cast<float>(cell) - 0.5f, 0.0f);
      const float whole = std::floor(fy);
      const uint32_t row0 = std::min(static_cast<uint32_t>(whole), grid_height - 1);
      // Below the last cell row's centre both rows are the same one, so the mix yields that row's
      // own value.
      const uint32_t row1 = std::min(row0 + 1, grid_height - 1);
      const float ty = fy - whole;
      const Cell* upper = narrow_.data() + size_t{row0} * grid_width;
      const Cell* lower = narrow_.data() + size_t{row1} * grid_width;
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        if (is_hud_tag(frame.layer_tags[i])) continue;
        const Column& c = columns_[x];
        uint8_t* p = rgba.data() + 4 * i;
        for (int k = 0; k < 3; ++k) {
          const float b = mix(mix(upper[c.first][k], upper[c.second][k], c.fraction),
                              mix(lower[c.first][k], lower[c.second][k], c.fraction), ty);
          if (b == 0.0f) continue;
          const float v = std::clamp(b * strength + kLinear[p[k]], 0.0f, 1.0f);
          // The square root undoes the squaring in the linear table, and adding 0.5 rounds to
          // nearest. A black channel receiving 0.25 of light becomes 0.5 * 255 + 0.5 = 128. Alpha
          // is not touched.
          p[k] = static_cast<uint8_t>(std::floor(std::sqrt(v) * 255.0f + 0.5f));
        }
      }
    }
  };
  if (workers != nullptr && pixels >= kParallelBloomCompositePixels) {
    workers->parallel_rows(height, composite);
  } else {
    composite(0, height);
  }
}

void split_bloom_layer(std::vector<uint8_t>& base, std::vector<uint8_t>& bloom,
                       const std::vector<uint8_t>& frame, RowWorkers* workers) {
  if (base.size() != frame.size() || bloom.size() != frame.size() || frame.size() % 4 != 0) return;
  const size_t pixels = frame.size() / 4;
  // The ranges handed out here count pixels, not image rows; each pixel is handled on its own, so
  // any division of the work gives the same result.
  const auto split = [&](uint32_t first, uint32_t end) {
    for (size_t i = first; i < end; ++i) {
      uint8_t* b = base.data() + 4 * i;
      uint8_t* light = bloom.data() + 4 * i;
      const uint8_t* f = frame.data() + 4 * i;
      // Alpha is compared as well, so a pixel whose alpha alone changed also loses its light.
      if (std::equal(light, light + 4, f)) {
        // Base 100 and bloom 130 leave a light of 30; a channel that is not brighter than its base
        // gives 0 instead of wrapping around.
        for (int k = 0; k < 3; ++k) light[k] = light[k] > b[k] ? light[k] - b[k] : 0;
      } else {
        for (int k = 0; k < 3; ++k) {
          light[k] = 0;
          b[k] = f[k];
        }
      }
      b[3] = f[3];
      light[3] = 255;
    }
  };
  if (workers != nullptr && pixels >= kParallelBloomCompositePixels) {
    workers->parallel_rows(static_cast<uint32_t>(pixels), split);
  } else {
    split(0, static_cast<uint32_t>(pixels));
  }
}

}  // namespace zorvane::render
