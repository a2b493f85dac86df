// The bloom pass in lanes: a cell's three channels in one register of four floats for the
// gathering and the blurs, four pixels per register for the composite. Every sum is taken in the
// plain form's order and every product and quotient is the same IEEE operation, so the bytes are
// the plain form's. The glow mixed along the row is worked out once per cell row, not once per
// physical row, since every physical row between two cell rows reads the same mix.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/glow/bloom.h"
#include "render/glow/bloom_tables.h"
#include "render/software/pixel_class.h"
#include "render/workers/row_split.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvane::render {

#if defined(__SSE2__)
namespace {

using F = __m128;

// (c / 255) squared for four channel values, as kBloomLinear holds it.
F linear4(__m128i channel) {
  const F v = _mm_div_ps(_mm_cvtepi32_ps(channel), _mm_set1_ps(255.0f));
  return _mm_mul_ps(v, v);
}

// linear4 of a channel of four pixels (bytes 4 apart) from the table: in the composite, loads
// leave the divider to the square roots.
F linear_of(const uint8_t* channel) {
  return _mm_setr_ps(kBloomLinear[channel[0]], kBloomLinear[channel[4]], kBloomLinear[channel[8]],
                     kBloomLinear[channel[12]]);
}

// A running sum of one grid row's cell, kept in a register while the pixels added are in it.
class CellSum {
 public:
  CellSum(float* row, const uint32_t* cells_of) : row_(row), cells_of_(cells_of) {}

  void add(uint32_t x, F light) {
    float* target = row_ + 4 * size_t{cells_of_[x]};
    if (target != cell_) {
      flush();
      cell_ = target;
      sum_ = _mm_loadu_ps(target);
    }
    sum_ = _mm_add_ps(sum_, light);
  }
  void flush() {
    if (cell_ != nullptr) _mm_storeu_ps(cell_, sum_);
    cell_ = nullptr;
  }

 private:
  float* row_;
  const uint32_t* cells_of_;
  float* cell_ = nullptr;
  F sum_ = _mm_setzero_ps();
};

// Gathers cell rows [first, end) into `grid`, each cell's pixels in the plain form's order (row
// by row, left to right). Four pixels' light is worked out at a time; their sums into the cells
// are added one pixel after the other.
struct LaneGather {
  const uint8_t* rgba;
  const uint8_t* tags;
  uint32_t width;
  uint32_t height;
  uint32_t cell;
  uint32_t grid_width;
  uint8_t levels[2];  // [0] world, [1] model (polygon pixels)
  uint8_t top;
  const uint32_t* cells_of;  // the cell column of each pixel column
  float* grid;               // four floats a cell

  // One pixel's light, as the plain form works it out (0 where it gives none).
  void light_of(const uint8_t* p, uint8_t tag, float area, float out[4]) const {
    const int polygon = is_polygon_tag(tag) ? 1 : 0;
    const uint8_t level = levels[polygon];
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (is_hud_tag(tag) || level == 0) return;
    float w = kBloomContribution[std::max({p[0], p[1], p[2]})];
    if (level != top) w = w * kBloomStrength[level] / kBloomStrength[top];
    for (int k = 0; k < 3; ++k) out[k] = kBloomLinear[p[k]] * w / area;
  }

  // Per tag, which weight table its pixels read (0: HUD, or a class at level 0, which give
  // nothing); per table, each largest channel's weight as the plain form works it out.
  struct Weights {
    uint8_t tables_of[256];
    float of[3][256];
  };

  // `scale` multiplies every weight: the inverse of the cell's area when that is a power of two.
  void fill_weights(Weights& t, float scale) const {
    for (int tag = 0; tag < 256; ++tag) {
      const int polygon = is_polygon_tag(static_cast<uint8_t>(tag)) ? 1 : 0;
      const bool gives = !is_hud_tag(static_cast<uint8_t>(tag)) && levels[polygon] != 0;
      t.tables_of[tag] = static_cast<uint8_t>(gives ? 1 + polygon : 0);
    }
    for (int m = 0; m < 256; ++m) {
      t.of[0][m] = 0.0f;
      for (int polygon = 0; polygon < 2; ++polygon) {
        float w = kBloomContribution[m];
        if (levels[polygon] != top) w = w * kBloomStrength[levels[polygon]] / kBloomStrength[top];
        t.of[1 + polygon][m] = w * scale;
      }
    }
  }

  // The largest of red, green and blue of four pixels, in each lane's low byte.
  static __m128i largest_of(__m128i p) {
    const __m128i m2 = _mm_max_epu8(p, _mm_srli_epi32(p, 8));
    return _mm_and_si128(_mm_max_epu8(m2, _mm_srli_epi32(m2, 8)), _mm_set1_epi32(0xFF));
  }

  // The weight table of sixteen tags at once, byte by byte, as Weights::tables_of gives it: HUD
  // tags 0, polygon tags the model table, every other tag the world table (0 at level 0).
  struct TableBytes {
    __m128i model;
    __m128i world;

    __m128i of(__m128i tags) const {
      const auto is = [&](PixelLayer layer) {
        return _mm_cmpeq_epi8(tags, _mm_set1_epi8(static_cast<char>(layer)));
      };
      const __m128i polygon = _mm_or_si128(is(PixelLayer::Model), is(PixelLayer::Textured));
      const __m128i table =
          _mm_or_si128(_mm_and_si128(polygon, model), _mm_andnot_si128(polygon, world));
      return _mm_andnot_si128(is(PixelLayer::Overlay), table);
    }
  };

  static TableBytes table_bytes_of(const Weights& t) {
    return {_mm_set1_epi8(static_cast<char>(t.tables_of[static_cast<uint8_t>(PixelLayer::Model)])),
            _mm_set1_epi8(
                static_cast<char>(t.tables_of[static_cast<uint8_t>(PixelLayer::Background)]))};
  }

  // Each lane's light channel: linear light times weight, divided by the cell's area as the plain
  // form divides. A power of two divides exactly as a multiplication by its inverse, and that
  // exact scaling may come first, in the weights (no light is small enough to reach the
  // denormals, where it would round).
  struct Light {
    bool folded;  // the weights hold the inverse of the area
    F area;

    F of(F linear, F weight) const {
      const F l = _mm_mul_ps(linear, weight);
      return folded ? l : _mm_div_ps(l, area);
    }
  };

  // Cell rows [first, end) of the cells in groups of four whole cells side by side: cell j of a
  // group in lane j, its sum running through the cell's pixels in the plain form's order (row by
  // row, left to right) while the four lanes take their cells' pixels at once. The columns past
  // the last group go pixel by pixel.
  void cell_rows(uint32_t first, uint32_t end) const {
    const float area = static_cast<float>(cell) * static_cast<float>(cell);
    const Light light{(cell & (cell - 1)) == 0, _mm_set1_ps(area)};
    Weights weights;
    fill_weights(weights, light.folded ? 1.0f / area : 1.0f);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const uint32_t groups = width / (4 * cell);
    const uint32_t rest_x = groups * 4 * cell;
    const size_t stride = cell;
    // One pixel of each of the four cells (p, lane j from cell j) with its weights, into the
    // cells' sums.
    const auto add_weighted = [&](F sums[3], __m128i p, F w) {
      // Pixels that give no light add +0 to their cells, which changes no sum.
      if (_mm_movemask_ps(_mm_cmpneq_ps(w, _mm_setzero_ps())) == 0) return;
      for (int k = 0; k < 3; ++k) {
        const F l = linear4(_mm_and_si128(_mm_srli_epi32(p, 8 * k), byte));
        sums[k] = _mm_add_ps(sums[k], light.of(l, w));
      }
    };
    // The same with the pixels' tags at tag_at[j x cell].
    const auto add = [&](F sums[3], __m128i p, const uint8_t* tag_at) {
      alignas(16) int32_t largest[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(largest), largest_of(p));
      const auto weight = [&](size_t j) {
        return weights.of[weights.tables_of[tag_at[j * stride]]][largest[j]];
      };
      add_weighted(sums, p, _mm_setr_ps(weight(0), weight(1), weight(2), weight(3)));
    };
    // The same with each lane's weight table in its lane (0-2): the table and the largest
    // channel make one index into the weights, taken out of the register 16 bits at a time.
    const float* flat = &weights.of[0][0];
    // The light of the last four pixels worked out, kept with what it depends on: a frame
    // expanded from logical pixels repeats each pixel across its block, and the next pixels
    // along the row then add the same light without working it out again. Black pixels of
    // table 0 give none, so that is where it starts.
    struct LastLight {
      __m128i pixels = _mm_setzero_si128();
      __m128i tables = _mm_setzero_si128();
      F light[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
      bool gives = false;
    } last;
    const auto add_indexed = [&](F sums[3], __m128i p, __m128i table) {
      const __m128i same =
          _mm_and_si128(_mm_cmpeq_epi32(p, last.pixels), _mm_cmpeq_epi32(table, last.tables));
      if (_mm_movemask_epi8(same) != 0xFFFF) {
        last.pixels = p;
        last.tables = table;
        const __m128i index = _mm_or_si128(largest_of(p), _mm_slli_epi32(table, 8));
        const F w =
            _mm_setr_ps(flat[_mm_extract_epi16(index, 0)], flat[_mm_extract_epi16(index, 2)],
                        flat[_mm_extract_epi16(index, 4)], flat[_mm_extract_epi16(index, 6)]);
        last.gives = _mm_movemask_ps(_mm_cmpneq_ps(w, _mm_setzero_ps())) != 0;
        if (last.gives) {
          for (int k = 0; k < 3; ++k) {
            last.light[k] = light.of(linear4(_mm_and_si128(_mm_srli_epi32(p, 8 * k), byte)), w);
          }
        }
      }
      // Pixels that give no light add +0 to their cells, which changes no sum.
      if (!last.gives) return;
      for (int k = 0; k < 3; ++k) sums[k] = _mm_add_ps(sums[k], last.light[k]);
    };
    const TableBytes table_bytes = table_bytes_of(weights);
    for (uint32_t r = first; r < end; ++r) {
      const uint32_t y0 = r * cell, y1 = std::min(y0 + cell, height);
      float* row = grid + 4 * size_t{r} * grid_width;
      for (uint32_t g = 0; g < groups; ++g) {
        F sums[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        const uint32_t x0 = g * 4 * cell;
        for (uint32_t y = y0; y < y1; ++y) {
          const uint8_t* tag_at = tags + size_t{y} * width + x0;
          const uint8_t* pixel_at = rgba + 4 * (size_t{y} * width + x0);
          const auto load = [&](size_t j) {
            return _mm_loadu_ps(reinterpret_cast<const float*>(pixel_at + 4 * j * stride));
          };
          uint32_t t = 0;
          // Four pixels of each cell in four loads, turned so that each register holds one
          // pixel of every cell.
          for (; t + 4 <= cell; t += 4, tag_at += 4, pixel_at += 16) {
            F p[4] = {load(0), load(1), load(2), load(3)};
            _MM_TRANSPOSE4_PS(p[0], p[1], p[2], p[3]);
            // The four tags of each cell, classed, and turned the same way: the 32 bits i hold
            // the tables of pixel i of cells 0-3.
            const auto tag_word = [&](size_t j) {
              uint32_t v;
              std::memcpy(&v, tag_at + j * stride, sizeof v);
              return static_cast<int>(v);
            };
            __m128i tables =
                table_bytes.of(_mm_setr_epi32(tag_word(0), tag_word(1), tag_word(2), tag_word(3)));
            tables = _mm_unpacklo_epi8(tables, _mm_srli_si128(tables, 8));
            tables = _mm_unpacklo_epi8(tables, _mm_srli_si128(tables, 8));
            const __m128i zero = _mm_setzero_si128();
            const auto spread = [&](__m128i b) {
              return _mm_unpacklo_epi16(_mm_unpacklo_epi8(b, zero), zero);
            };
            add_indexed(sums, _mm_castps_si128(p[0]), spread(tables));
            add_indexed(sums, _mm_castps_si128(p[1]), spread(_mm_srli_si128(tables, 4)));
            add_indexed(sums, _mm_castps_si128(p[2]), spread(_mm_srli_si128(tables, 8)));
            add_indexed(sums, _mm_castps_si128(p[3]), spread(_mm_srli_si128(tables, 12)));
          }
          for (; t < cell; ++t, ++tag_at, pixel_at += 4) {
            const auto word = [&](size_t j) {
              uint32_t v;
              std::memcpy(&v, pixel_at + 4 * j * stride, sizeof v);
              return static_cast<int>(v);
            };
            add(sums, _mm_setr_epi32(word(0), word(1), word(2), word(3)), tag_at);
          }
        }
        _MM_TRANSPOSE4_PS(sums[0], sums[1], sums[2], sums[3]);
        for (int j = 0; j < 4; ++j) _mm_storeu_ps(row + 4 * (size_t{g} * 4 + j), sums[j]);
      }
      if (rest_x < width) {
        // The cells past the groups are summed in place.
        std::fill(row + 4 * size_t{groups} * 4, row + 4 * size_t{grid_width}, 0.0f);
        for (uint32_t y = y0; y < y1; ++y) rest_of_row(y, rest_x, row, weights, light);
      }
    }
  }

  // Row y's pixels from column x on into their cells of `row`, four pixels' light at a time and
  // their sums into the cells one pixel after the other.
  void rest_of_row(uint32_t y, uint32_t x, float* row, const Weights& weights,
                   const Light& light) const {
    const float area = static_cast<float>(cell) * static_cast<float>(cell);
    const __m128i byte = _mm_set1_epi32(0xFF);
    const uint8_t* tag_row = tags + size_t{y} * width;
    const uint8_t* pixel_row = rgba + 4 * size_t{y} * width;
    // The cell the pixels go into is summed in a register and stored when the next pixel's
    // cell differs: the same additions in the same order, without a store and a load between
    // every two of them.
    CellSum sum{row, cells_of};
    for (; x + 4 <= width; x += 4) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel_row + 4 * x));
      alignas(16) int32_t largest[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(largest), largest_of(p));
      const auto weight = [&](int lane) {
        return weights.of[weights.tables_of[tag_row[x + lane]]][largest[lane]];
      };
      const F w = _mm_setr_ps(weight(0), weight(1), weight(2), weight(3));
      // Four pixels that give no light add +0 to their cells, which changes no sum.
      if (_mm_movemask_ps(_mm_cmpneq_ps(w, _mm_setzero_ps())) == 0) continue;
      F lights[4];
      for (int k = 0; k < 3; ++k) {
        lights[k] = light.of(linear4(_mm_and_si128(_mm_srli_epi32(p, 8 * k), byte)), w);
      }
      lights[3] = _mm_setzero_ps();
      // Pixel by pixel (a column of the 4 x 4 block per pixel), each into its cell in order.
      _MM_TRANSPOSE4_PS(lights[0], lights[1], lights[2], lights[3]);
      for (int lane = 0; lane < 4; ++lane) sum.add(x + lane, lights[lane]);
    }
    for (; x < width; ++x) {
      float one[4];
      light_of(pixel_row + 4 * x, tag_row[x], area, one);
      sum.add(x, _mm_loadu_ps(one));
    }
    sum.flush();
  }
};

// A box blur of 2 radius + 1 cells as BloomPass::blur over the output grid rows [first, end):
// each window summed from its first cell to its last, then divided. A vertical pass works along
// the rows too, each output row from the input rows of its window, so both read memory in order.
template <int32_t kRadius>
void blur_cells(const float* source, float* destination, uint32_t grid_width, uint32_t grid_height,
                bool horizontal, uint32_t first, uint32_t end) {
  constexpr int32_t kWindow = 2 * kRadius + 1;
  const F window = _mm_set1_ps(static_cast<float>(kWindow));
  const int64_t row_floats = 4 * int64_t{grid_width};
  const int64_t last = int64_t{grid_width} - 1;
  for (int64_t row = first; row < end; ++row) {
    float* out = destination + row * row_floats;
    if (horizontal) {
      const float* in = source + row * row_floats;
      const auto edge = [&](int64_t position) {
        F sum = _mm_setzero_ps();
        for (int64_t i = -kRadius; i <= kRadius; ++i) {
          sum = _mm_add_ps(sum, _mm_loadu_ps(in + 4 * std::clamp<int64_t>(position + i, 0, last)));
        }
        _mm_storeu_ps(out + 4 * position, _mm_div_ps(sum, window));
      };
      const int64_t inner_end = std::max<int64_t>(kRadius, grid_width - kRadius);
      int64_t position = 0;
      for (; position < std::min<int64_t>(kRadius, grid_width); ++position) edge(position);
      // Away from the edges the window needs no clamping.
      for (; position < inner_end; ++position) {
        const float* at = in + 4 * (position - kRadius);
        F sum = _mm_loadu_ps(at);
        for (int32_t i = 1; i < kWindow; ++i) sum = _mm_add_ps(sum, _mm_loadu_ps(at + 4 * i));
        _mm_storeu_ps(out + 4 * position, _mm_div_ps(sum, window));
      }
      for (; position < grid_width; ++position) edge(position);
      continue;
    }
    // The window's rows, the edge rows repeated, found once for the whole row.
    const float* rows[kWindow];
    for (int32_t i = 0; i < kWindow; ++i) {
      rows[i] =
          source + std::clamp<int64_t>(row + i - kRadius, 0, int64_t{grid_height} - 1) * row_floats;
    }
    for (int64_t at = 0; at < row_floats; at += 4) {
      F sum = _mm_loadu_ps(rows[0] + at);
      for (int32_t i = 1; i < kWindow; ++i) sum = _mm_add_ps(sum, _mm_loadu_ps(rows[i] + at));
      _mm_storeu_ps(out + at, _mm_div_ps(sum, window));
    }
  }
}

float mix1(float a, float b, float t) {
  return a * (1.0f - t) + b * t;
}

// One channel of a pixel after bloom: the plain form's formula, and the channel as it was where
// the glow is 0.
uint8_t lit_channel(float glow, float strength, uint8_t c) {
  if (glow == 0.0f) return c;
  const float v = std::clamp(glow * strength + kBloomLinear[c], 0.0f, 1.0f);
  return static_cast<uint8_t>(std::floor(std::sqrt(v) * 255.0f + 0.5f));
}

// One physical row of the composite: the glow mixed between the cell rows above and below
// (`upper`, `lower`: the three channels' planes of `width` floats) by `ty`, added to the
// row's pixels. Everything comes in by value, so the stores into the pixels alias none of it.
void composite_row(const float* upper, const float* lower, float ty, const uint8_t* tag_row,
                   uint8_t* pixel_row, uint32_t width, float strength) {
  const F strength4 = _mm_set1_ps(strength), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const F full = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  // mix(upper, lower, ty), with 1 - ty worked out once for the row.
  const F ty4 = _mm_set1_ps(ty), rest4 = _mm_set1_ps(1.0f - ty);
  const float* uppers[3] = {upper, upper + width, upper + 2 * size_t{width}};
  const float* lowers[3] = {lower, lower + width, lower + 2 * size_t{width}};
  uint32_t x = 0;
  for (; x + 4 <= width; x += 4) {
    uint32_t four_tags;
    std::memcpy(&four_tags, tag_row + x, sizeof four_tags);
    __m128i hud = _mm_cvtsi32_si128(static_cast<int>(four_tags));
    hud = _mm_cmpeq_epi8(hud, _mm_set1_epi8(static_cast<char>(PixelLayer::Overlay)));
    hud = _mm_unpacklo_epi16(_mm_unpacklo_epi8(hud, hud), _mm_unpacklo_epi8(hud, hud));
    F glows[3];
    for (int k = 0; k < 3; ++k) {
      glows[k] = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(uppers[k] + x), rest4),
                            _mm_mul_ps(_mm_loadu_ps(lowers[k] + x), ty4));
    }
    // Four pixels without glow keep every byte (glows are sums of light, never negative).
    const F brightest = _mm_max_ps(glows[0], _mm_max_ps(glows[1], glows[2]));
    if (_mm_movemask_ps(_mm_cmpgt_ps(brightest, zero)) == 0) continue;
    uint8_t* bytes = pixel_row + 4 * x;
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i result = _mm_and_si128(p, _mm_set1_epi32(static_cast<int>(0xFF000000U)));
    // Four pixels of one colour (one logical pixel expanded) look their linear light up once.
    F linear[3];
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(p, _mm_shuffle_epi32(p, 0))) == 0xFFFF) {
      for (int k = 0; k < 3; ++k) linear[k] = _mm_set1_ps(kBloomLinear[bytes[k]]);
    } else {
      for (int k = 0; k < 3; ++k) linear[k] = linear_of(bytes + k);
    }
    for (int k = 0; k < 3; ++k) {
      // A channel whose glow is 0 comes back as its own byte: the square root of every byte's
      // linear light rounds back to the byte, so no lane needs keeping. The sum is never
      // negative, so only the top is clamped.
      const F lit = _mm_min_ps(_mm_add_ps(_mm_mul_ps(glows[k], strength4), linear[k]), one);
      const __m128i out = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sqrt_ps(lit), full), half));
      result = _mm_or_si128(result, _mm_slli_epi32(out, 8 * k));
    }
    // HUD pixels keep their bytes.
    result = _mm_or_si128(_mm_and_si128(hud, p), _mm_andnot_si128(hud, result));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), result);
  }
  for (; x < width; ++x) {
    if (is_hud_tag(tag_row[x])) continue;
    uint8_t* p = pixel_row + 4 * x;
    for (int k = 0; k < 3; ++k)
      p[k] = lit_channel(mix1(uppers[k][x], lowers[k][x], ty), strength, p[k]);
  }
}

}  // namespace
#endif

void BloomPass::mix_cell_rows(uint32_t width, uint32_t first, uint32_t end) {
#if defined(__SSE2__)
  const float* narrow = lanes_[2].data();
  const F one = _mm_set1_ps(1.0f);
  for (uint32_t r = first; r < end; ++r) {
    const float* cells = narrow + 4 * size_t{r} * grid_width_;
    float* out = row_mixes_.data() + size_t{r} * 3 * width;
    const auto column = [&](uint32_t x) {
      const Column& c = columns_[x];
      for (int k = 0; k < 3; ++k) {
        out[static_cast<size_t>(k) * width + x] =
            mix1(cells[4 * c.first + k], cells[4 * c.second + k], c.fraction);
      }
    };
    uint32_t x = 0;
    for (; x + 4 <= width; x += 4) {
      const Column& left = columns_[x];
      const Column& right = columns_[x + 3];
      if (left.first != right.first || left.second != right.second) {
        for (uint32_t i = x; i < x + 4; ++i) column(i);
        continue;
      }
      // Four columns between the same two cells (the columns run in order, so the middle two
      // are too): each channel of the two cells spread over the four lanes.
      const F a = _mm_loadu_ps(cells + 4 * size_t{left.first});
      const F b = _mm_loadu_ps(cells + 4 * size_t{left.second});
      const F t = _mm_loadu_ps(column_fractions_.data() + x);
      const F rest = _mm_sub_ps(one, t);
      const F spread_a[3] = {_mm_shuffle_ps(a, a, 0x00), _mm_shuffle_ps(a, a, 0x55),
                             _mm_shuffle_ps(a, a, 0xAA)};
      const F spread_b[3] = {_mm_shuffle_ps(b, b, 0x00), _mm_shuffle_ps(b, b, 0x55),
                             _mm_shuffle_ps(b, b, 0xAA)};
      for (int k = 0; k < 3; ++k) {
        _mm_storeu_ps(out + static_cast<size_t>(k) * width + x,
                      _mm_add_ps(_mm_mul_ps(spread_a[k], rest), _mm_mul_ps(spread_b[k], t)));
      }
    }
    for (; x < width; ++x) column(x);
  }
#else
  (void)width, (void)first, (void)end;
#endif
}

void BloomPass::glow_lanes(uint8_t model_level, uint8_t world_level, const Framebuffer& frame,
                           const std::vector<uint8_t>& rgba, RowWorkers* workers) {
#if defined(__SSE2__)
  const uint32_t grid_width = grid_width_, grid_height = grid_height_;
  const size_t cells = size_t{grid_width} * grid_height;
  for (std::vector<float>& grid : lanes_) grid.resize(4 * cells);  // every pass writes each cell
  float* accumulation = lanes_[0].data();
  float* temporary = lanes_[1].data();
  float* narrow = lanes_[2].data();
  float* wide = lanes_[3].data();
  const LaneGather gather{rgba.data(),
                          frame.layer_tags.data(),
                          frame.width,
                          frame.height,
                          2 * frame.scale,
                          grid_width,
                          {world_level, model_level},
                          std::max(model_level, world_level),
                          column_cells_.data(),
                          accumulation};
  // Three calls of the pool, each a pass whose rows read only their own rows of the grid before
  // it, then one that reads its neighbours': gather and blur along the rows (narrow); blur down
  // the columns (narrow), then along the rows (wide) into the gather's grid, which nothing reads
  // any more; blur down the columns (wide), combine and mix along x.
  const F narrow_share = _mm_set1_ps(0.6f), wide_share = _mm_set1_ps(0.8f);
  run_rows(workers, grid_height, [&](uint32_t first, uint32_t end) {
    gather.cell_rows(first, end);
    blur_cells<1>(accumulation, temporary, grid_width, grid_height, true, first, end);
  });
  run_rows(workers, grid_height, [&](uint32_t first, uint32_t end) {
    blur_cells<1>(temporary, narrow, grid_width, grid_height, false, first, end);
    blur_cells<4>(narrow, accumulation, grid_width, grid_height, true, first, end);
  });
  run_rows(workers, grid_height, [&](uint32_t first, uint32_t end) {
    blur_cells<4>(accumulation, wide, grid_width, grid_height, false, first, end);
    // The glow of the finished rows: narrow x 0.6 + wide x 0.8; then each of those cell rows
    // mixed along x for the composite.
    for (size_t i = size_t{first} * grid_width; i < size_t{end} * grid_width; ++i) {
      const F n = _mm_loadu_ps(narrow + 4 * i), w = _mm_loadu_ps(wide + 4 * i);
      _mm_storeu_ps(narrow + 4 * i,
                    _mm_add_ps(_mm_mul_ps(n, narrow_share), _mm_mul_ps(w, wide_share)));
    }
    mix_cell_rows(frame.width, first, end);
  });
#else
  (void)model_level, (void)world_level, (void)frame, (void)rgba, (void)workers;
#endif
}

void BloomPass::composite_lanes(uint8_t top, const Framebuffer& frame, std::vector<uint8_t>& rgba,
                                RowWorkers* workers) {
#if defined(__SSE2__)
  const uint32_t width = frame.width, cell = 2 * frame.scale;
  const size_t pixels = size_t{width} * frame.height;
  const bool parallel = workers != nullptr && pixels >= kParallelBloomCompositePixels;
  const float strength = kBloomStrength[top];
  const uint8_t* tags = frame.layer_tags.data();
  const auto composite = [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      const float fy =
          std::max((static_cast<float>(y) + 0.5f) / static_cast<float>(cell) - 0.5f, 0.0f);
      const float whole = std::floor(fy);
      const uint32_t row0 = std::min(static_cast<uint32_t>(whole), grid_height_ - 1);
      const uint32_t row1 = std::min(row0 + 1, grid_height_ - 1);
      composite_row(row_mixes_.data() + size_t{row0} * 3 * width,
                    row_mixes_.data() + size_t{row1} * 3 * width, fy - whole,
                    tags + size_t{y} * width, rgba.data() + 4 * size_t{y} * width, width, strength);
    }
  };
  if (parallel) {
    workers->parallel_rows(frame.height, composite);
  } else {
    composite(0, frame.height);
  }
#else
  (void)top, (void)frame, (void)rgba, (void)workers;
#endif
}

void BloomPass::apply(uint8_t model_level, uint8_t world_level, const Framebuffer& frame,
                      std::vector<uint8_t>& rgba, RowWorkers* workers) {
#if defined(__SSE2__)
  if (model_level > 3 || world_level > 3 || (model_level == 0 && world_level == 0)) return;
  if (!frame_matches(frame, rgba.size()) || rgba.empty()) return;
  const uint32_t cell = 2 * frame.scale;
  grid_width_ = (frame.width + cell - 1) / cell;
  grid_height_ = (frame.height + cell - 1) / cell;
  if (columns_.size() != frame.width || cached_cell_ != cell) {
    build_columns(frame.width, cell, grid_width_);
  }
  if (column_cells_.size() != frame.width || column_cells_cell_ != cell) {
    column_cells_.resize(frame.width);
    column_fractions_.resize(frame.width);
    for (uint32_t x = 0; x < frame.width; ++x) {
      column_cells_[x] = x / cell;
      column_fractions_[x] = columns_[x].fraction;
    }
    column_cells_cell_ = cell;
  }
  const bool parallel =
      workers != nullptr && size_t{frame.width} * frame.height >= kParallelBloomGatherPixels;
  // Each cell row's glow mixed along x with the column table, channel by channel, as the blur
  // finishes it.
  row_mixes_.resize(size_t{grid_height_} * 3 * frame.width);
  glow_lanes(model_level, world_level, frame, rgba, parallel ? workers : nullptr);
  composite_lanes(std::max(model_level, world_level), frame, rgba, workers);
#else
  apply_reference(model_level, world_level, frame, rgba, workers);
#endif
}

}  // namespace zorvane::render
