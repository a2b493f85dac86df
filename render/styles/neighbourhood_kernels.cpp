// The fast rows of the colour styles that read a neighbourhood: BLOOM, WATERCOLOUR and OIL PAINT
// gather their nine samples sixteen pixels at a time from the planes; MOSAIC works out each
// block's two class means once; EMBOSS reads the luma one cell left. None reads the frame's
// colours beyond the pixels it styles, so no copy of the frame is needed. What WATERCOLOUR, OIL
// PAINT and BLOOM's light read is the planes alone: a row whose window repeats the row before it
// takes that row's result again.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "catalogue/effect_catalogue.h"
#include "render/styles/colour_kernel_kit.h"
#include "render/styles/style_lanes.h"

namespace zorvane::render {
namespace {

// ceil(65536 / n) for n = 1..9: floor(sum / n) = (sum x ceil(65536 / n)) >> 16 for sums of at
// most nine bytes (the error stays below sum / 65536, under 1 / 9).
constexpr std::array<uint32_t, 10> kNinthsInverse = {0,     65536, 32768, 21846, 16384,
                                                     13108, 10923, 9363,  8192,  7282};

// MOSAIC: the mean of the first pixels of the cells of each block of 3 x 3 cells, per class; a
// pixel whose class has no sample in its block keeps its own colour as the mean. A row of blocks
// is worked out once for all the rows it spans (kept in the row cache).
struct MosaicBlock {
  uint32_t words[3][2];  // by PixelClass: the colour on the block's grid lines, and inside
  uint8_t counted[3];
};

// The cached row of blocks: which span and block row it holds, then its blocks.
struct MosaicRow {
  int64_t first, end, top;
};

constexpr uint32_t kMosaicOwner = 40;
constexpr size_t kMosaicBlocks = (StyleRowCache::kBytes - sizeof(MosaicRow)) / sizeof(MosaicBlock);

uint32_t mosaic_colour(std::array<int, 3> a, bool inner) {
  for (int& c : a) c = inner ? std::min(c + 10, 255) : c * 2 / 3;
  return pack_rgb(a[0], a[1], a[2]);
}

MosaicBlock mosaic_block(const StyleFrame& f, const StylePlanes& planes, int64_t left,
                         int64_t top) {
  const int64_t s = f.scale;
  std::array<std::array<uint32_t, 3>, 3> sums{};  // by PixelClass
  std::array<uint32_t, 3> counts{};
  for (int64_t j = 0; j < 3; ++j) {
    const size_t line = f.index(0, f.clamp_y(top + j * s));
    for (int64_t i = 0; i < 3; ++i) {
      const size_t at = line + static_cast<size_t>(f.clamp_x(left + i * s));
      const uint8_t c = planes.classes[at];
      sums[c][0] += planes.red[at];
      sums[c][1] += planes.green[at];
      sums[c][2] += planes.blue[at];
      ++counts[c];
    }
  }
  MosaicBlock block{};
  for (size_t c = 0; c < 3; ++c) {
    block.counted[c] = counts[c] != 0 ? 1 : 0;
    if (counts[c] == 0) continue;
    std::array<int, 3> mean;
    for (int k = 0; k < 3; ++k)
      mean[k] = static_cast<int>(sums[c][k] * kNinthsInverse[counts[c]] >> 16);
    block.words[c][0] = mosaic_colour(mean, false);
    block.words[c][1] = mosaic_colour(mean, true);
  }
  return block;
}

void mosaic_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end, uint32_t* styled) {
  const StyleFrame& f = in.frame;
  const int64_t s = f.scale, block = 3 * s;
  const int64_t top = y / block * block;
  const int64_t left_most = first / block * block;
  const size_t count = static_cast<size_t>((end - left_most + block - 1) / block);
  MosaicBlock single;
  auto* row = reinterpret_cast<MosaicRow*>(in.cache->bytes);
  auto* blocks = reinterpret_cast<MosaicBlock*>(in.cache->bytes + sizeof(MosaicRow));
  const bool cached = count <= kMosaicBlocks;
  if (cached && (in.cache->owner != kMosaicOwner || row->first != first || row->end != end ||
                 row->top != top)) {
    for (size_t b = 0; b < count; ++b) {
      blocks[b] = mosaic_block(f, in.planes, left_most + static_cast<int64_t>(b) * block, top);
    }
    in.cache->owner = kMosaicOwner;
    *row = {first, end, top};
  }
  const bool inner_row = (y / s) % 3 != 0;
  const uint8_t* classes = in.planes.classes + f.index(0, y);
  for (size_t b = 0; b < count; ++b) {
    const int64_t left = left_most + static_cast<int64_t>(b) * block;
    const MosaicBlock* means = &single;
    if (cached) {
      means = &blocks[b];
    } else {
      single = mosaic_block(f, in.planes, left, top);
    }
    for (int64_t cell = 0; cell < 3; ++cell) {
      const int inner = inner_row && cell != 0 ? 1 : 0;
      const int64_t from = std::max(left + cell * s, first);
      const int64_t to = std::min(left + (cell + 1) * s, end);
      for (int64_t x = from; x < to; ++x) {
        const uint8_t own = classes[x];
        if (means->counted[own] != 0) {
          styled[x - first] = means->words[own][inner];
        } else {
          const uint8_t* self = f.at(x, y);
          styled[x - first] = mosaic_colour({self[0], self[1], self[2]}, inner != 0);
        }
      }
    }
  }
}

// EMBOSS: the luma step from the pixel one cell left (its own luma where that one is HUD).
int emboss_value(int own, int left, bool left_hud) {
  const int relief = own - (left_hud ? own : left);
  return relief < -64 ? 0 : std::min(2 * relief + 128, 255);
}

void emboss_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end, uint32_t* styled) {
  const StyleFrame& f = in.frame;
  const size_t here = f.index(0, y);
  const uint8_t* luma = in.planes.luma + here;
  const uint8_t* classes = in.planes.classes + here;
  const auto hud = static_cast<uint8_t>(PixelClass::kHud);
  const auto one = [&](int64_t x) {
    const int64_t left = std::max<int64_t>(x - f.scale, 0);
    const int v = emboss_value(luma[x], luma[left], classes[left] == hud);
    styled[x - first] = pack_rgb(v, v, v);
  };
  int64_t x = first;
  for (; x < std::min(f.scale, end); ++x) one(x);
#if defined(__SSE2__)
  using lanes::V;
  for (; x + 8 <= end; x += 8) {
    const V own = lanes::load_bytes8(luma + x);
    const V left_hud = lanes::eq(lanes::load_bytes8(classes + x - f.scale), 0);
    const V left = lanes::select(left_hud, own, lanes::load_bytes8(luma + x - f.scale));
    const V relief = lanes::sub(own, left);
    const V v = lanes::select(lanes::lt(relief, -64), 0,
                              lanes::min(lanes::add(lanes::add(relief, relief), 128), 255));
    lanes::store8(styled + (x - first), v, v, v);
  }
#endif
  for (; x < end; ++x) one(x);
}

#if defined(__SSE2__)
using lanes::V;

// Adds the sixteen bytes where the mask is set to two registers of eight 16-bit sums.
void accumulate(V bytes, V mask, V sums[2]) {
  const V kept = _mm_and_si128(bytes, mask);
  sums[0] = _mm_add_epi16(sums[0], _mm_unpacklo_epi8(kept, lanes::zero()));
  sums[1] = _mm_add_epi16(sums[1], _mm_unpackhi_epi8(kept, lanes::zero()));
}

V widen(V bytes, int half) {
  return half == 0 ? _mm_unpacklo_epi8(bytes, lanes::zero())
                   : _mm_unpackhi_epi8(bytes, lanes::zero());
}

// Where the nine samples of sixteen pixels lie in up to five planes: a pointer at the group's
// first pixel in each of the rows one cell above, here and below of the first plane, and each
// plane's offset from the first; sample column i (-1, 0, 1) lies i cells further. Interior groups
// point into the planes; groups whose samples would leave the frame read a padded copy whose
// columns are clamped as the plain form clamps them.
constexpr int kMostPlanes = 5;
constexpr int64_t kWidestCell = 16;
constexpr int64_t kPaddedLine = 16 + 2 * kWidestCell;

using PaddedLines = uint8_t[kMostPlanes][3][kPaddedLine];

struct Window {
  const uint8_t* rows[3];
  std::array<ptrdiff_t, kMostPlanes> offsets;
  int64_t step;

  V sample(int plane, int row, int64_t column) const {
    return lanes::load16(rows[row] + offsets[plane] + column * step);
  }
};

struct RowPlanes {
  const uint8_t* lines[kMostPlanes][3];
  std::array<ptrdiff_t, kMostPlanes> offsets{};
  int count;
  int64_t step;
  int64_t width;

  RowPlanes(const StyleFrame& f, const uint8_t* const* planes, int plane_count, int64_t y)
      : count(plane_count), step(f.scale), width(f.width) {
    const size_t at[3] = {f.index(0, std::max<int64_t>(y - f.scale, 0)), f.index(0, y),
                          f.index(0, std::min(y + f.scale, f.height - 1))};
    for (int p = 0; p < count; ++p) {
      offsets[p] = planes[p] - planes[0];
      for (int j = 0; j < 3; ++j) lines[p][j] = planes[p] + at[j];
    }
  }

  Window at(int64_t x) const {
    return {{lines[0][0] + x, lines[0][1] + x, lines[0][2] + x}, offsets, step};
  }

  Window padded(int64_t x, PaddedLines& pad) const {
    const int64_t from = x - step, to = x + 16 + step;
    const int64_t inside_from = std::max<int64_t>(from, 0), inside_to = std::min(to, width);
    for (int p = 0; p < count; ++p) {
      for (int j = 0; j < 3; ++j) {
        const uint8_t* line = lines[p][j];
        uint8_t* out = pad[p][j];
        std::fill(out, out + (inside_from - from), line[0]);
        std::memcpy(out + (inside_from - from), line + inside_from,
                    static_cast<size_t>(inside_to - inside_from));
        std::fill(out + (inside_to - from), out + (to - from), line[width - 1]);
      }
    }
    Window w{{pad[0][0] + step, pad[0][1] + step, pad[0][2] + step}, {}, step};
    for (int p = 0; p < count; ++p) w.offsets[p] = p * 3 * kPaddedLine;
    return w;
  }
};

// The row a neighbourhood kernel styled last, kept in the row cache with its styled colours.
struct alignas(16) StyledWindowRow {
  int64_t y, first, end;
};

static_assert(sizeof(StyledWindowRow) + sizeof(uint32_t) * colour_kernels::kSpan <=
              StyleRowCache::kBytes);

// Whether row y's window (each plane's rows one cell above, here and below) holds what row y - 1's
// held, as the rows of one logical row mostly do.
bool window_repeats(const StyleFrame& f, const uint8_t* const* planes, int count, int64_t y) {
  const auto rows = [&](int64_t r) {
    return std::array<int64_t, 3>{std::max<int64_t>(r - f.scale, 0), r,
                                  std::min(r + f.scale, f.height - 1)};
  };
  const auto now = rows(y), before = rows(y - 1);
  const auto width = static_cast<size_t>(f.width);
  for (int p = 0; p < count; ++p) {
    for (size_t j = 0; j < 3; ++j) {
      if (now[j] != before[j] && std::memcmp(planes[p] + f.index(0, now[j]),
                                             planes[p] + f.index(0, before[j]), width) != 0) {
        return false;
      }
    }
  }
  return true;
}

// Runs `group(window, x, out)` over the span sixteen pixels at a time, the last group shifted
// back to end with the span. With an `owner`, the kernel reads nothing but the planes: a row whose
// window repeats the row before it takes that row's styled colours from the row cache.
template <typename Group>
void sixteen_at_a_time(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                       const uint8_t* const* planes, int count, uint32_t* styled, Group group,
                       uint32_t owner = 0) {
  if (end - first < 16 || in.frame.scale > kWidestCell) {
    plain_style_row(in, y, first, end, styled);
    return;
  }
  StyleRowCache* cache = owner != 0 ? in.cache : nullptr;
  auto* last = cache != nullptr ? reinterpret_cast<StyledWindowRow*>(cache->bytes) : nullptr;
  auto* kept = cache != nullptr ? cache->bytes + sizeof(StyledWindowRow) : nullptr;
  const auto bytes = static_cast<size_t>(end - first) * sizeof(uint32_t);
  if (cache != nullptr && cache->owner == owner && last->y == y - 1 && last->first == first &&
      last->end == end && window_repeats(in.frame, planes, count, y)) {
    std::memcpy(styled, kept, bytes);
    last->y = y;
    return;
  }
  const RowPlanes row(in.frame, planes, count, y);
  PaddedLines pad;
  for (int64_t x = first; x < end; x += 16) {
    x = std::min(x, end - 16);
    const bool inside = x >= row.step && x + 16 + row.step <= row.width;
    group(inside ? row.at(x) : row.padded(x, pad), x, styled + (x - first));
  }
  if (cache != nullptr) {
    std::memcpy(kept, styled, bytes);
    *last = {y, first, end};
    cache->owner = owner;
  }
}

enum WindowPlane { kClasses, kLuma, kRed, kGreen, kBlue };

// BLOOM: the light gathered around each pixel (from the planes alone, so a repeating window
// takes the row before's), then added to the pixel's own colour.
void bloom_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end, uint32_t* styled) {
  if (end - first < 16 || in.frame.scale > kWidestCell) {
    plain_style_row(in, y, first, end, styled);
    return;
  }
  const StylePlanes& planes = in.planes;
  const uint8_t* const read[4] = {planes.classes, planes.glow[0], planes.glow[1], planes.glow[2]};
  uint32_t light[colour_kernels::kSpan];
  sixteen_at_a_time(
      in, y, first, end, read, 4, light,
      [&](const Window& w, int64_t, uint32_t* out) {
        const V own = w.sample(0, 1, 0);
        V sums[3][2] = {};
        for (int j = 0; j < 3; ++j) {
          for (int64_t i = -1; i <= 1; ++i) {
            const V mask = _mm_cmpeq_epi8(w.sample(0, j, i), own);
            for (int k = 0; k < 3; ++k) accumulate(w.sample(1 + k, j, i), mask, sums[k]);
          }
        }
        for (int half = 0; half < 2; ++half) {
          lanes::store8(out + 8 * half, lanes::div<12, 2295>(sums[0][half]),
                        lanes::div<12, 2295>(sums[1][half]), lanes::div<12, 2295>(sums[2][half]));
        }
      },
      7);
  const uint8_t* own_row = in.frame.at(0, y);
  for (int64_t x = first; x < end; x += 8) {
    x = std::min(x, end - 8);
    const lanes::Pixels8 self = lanes::load8(own_row + 4 * x);
    const lanes::Pixels8 lit = lanes::load8(reinterpret_cast<const uint8_t*>(light + (x - first)));
    lanes::store8(styled + (x - first), lanes::min(lanes::add(self.r, lit.r), 255),
                  lanes::min(lanes::add(self.g, lit.g), 255),
                  lanes::min(lanes::add(self.b, lit.b), 255));
  }
}

// The samples of similar luma (within 32) of the pixel's class, the centre weighing four.
void watercolour_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                     uint32_t* styled) {
  const StylePlanes& planes = in.planes;
  const uint8_t* const read[5] = {planes.classes, planes.luma, planes.red, planes.green,
                                  planes.blue};
  const V limit = _mm_set1_epi8(32);
  sixteen_at_a_time(
      in, y, first, end, read, 5, styled,
      [&](const Window& w, int64_t, uint32_t* out) {
        const V own = w.sample(kClasses, 1, 0);
        const V own_luma = w.sample(kLuma, 1, 0);
        V sums[3][2];
        for (int k = 0; k < 3; ++k) {
          const V self = w.sample(kRed + k, 1, 0);
          for (int half = 0; half < 2; ++half) sums[k][half] = lanes::shl<2>(widen(self, half));
        }
        V counts[2] = {lanes::splat(4), lanes::splat(4)};
        for (int j = 0; j < 3; ++j) {
          for (int64_t i = -1; i <= 1; ++i) {
            if (j == 1 && i == 0) continue;
            const V l = w.sample(kLuma, j, i);
            const V distance = _mm_or_si128(_mm_subs_epu8(l, own_luma), _mm_subs_epu8(own_luma, l));
            const V near = _mm_cmpeq_epi8(_mm_subs_epu8(distance, limit), lanes::zero());
            const V mask = _mm_and_si128(near, _mm_cmpeq_epi8(w.sample(kClasses, j, i), own));
            for (int k = 0; k < 3; ++k) accumulate(w.sample(kRed + k, j, i), mask, sums[k]);
            accumulate(_mm_set1_epi8(1), mask, counts);
          }
        }
        for (int half = 0; half < 2; ++half) {
          const V half_sums[3] = {sums[0][half], sums[1][half], sums[2][half]};
          V a[3];
          lanes::mean_of(half_sums, counts[half], a);
          for (V& c : a) {
            const V stepped = lanes::min(lanes::shl<5>(lanes::shr<5>(lanes::add(c, 15))), 255);
            c = lanes::add(lanes::shr<3>(lanes::mul(stepped, 7)), 24);
          }
          lanes::store8(out + 8 * half, a[0], a[1], a[2]);
        }
      },
      33);
}

// The mean colour of the most common luma band among the samples of the pixel's class (ties go
// to the lower band).
void oil_paint_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                   uint32_t* styled) {
  const StylePlanes& planes = in.planes;
  const uint8_t* const read[5] = {planes.classes, planes.luma, planes.red, planes.green,
                                  planes.blue};
  sixteen_at_a_time(
      in, y, first, end, read, 5, styled,
      [&](const Window& w, int64_t, uint32_t* out) {
        const V own = w.sample(kClasses, 1, 0);
        // The sample's band plus one where it counts, 0 where it does not.
        const auto band = [&](int j, int64_t i) {
          const V b = _mm_and_si128(_mm_srli_epi16(w.sample(kLuma, j, i), 6), _mm_set1_epi8(3));
          return _mm_and_si128(_mm_cmpeq_epi8(w.sample(kClasses, j, i), own),
                               _mm_add_epi8(b, _mm_set1_epi8(1)));
        };
        V counts[4] = {};
        for (int j = 0; j < 3; ++j) {
          for (int64_t i = -1; i <= 1; ++i) {
            const V b = band(j, i);
            for (int n = 0; n < 4; ++n) {
              counts[n] = _mm_sub_epi8(counts[n],
                                       _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(n + 1))));
            }
          }
        }
        V best = counts[0], winner = _mm_set1_epi8(1);
        for (int n = 1; n < 4; ++n) {
          const V better = _mm_cmpgt_epi8(counts[n], best);
          best = _mm_max_epu8(best, counts[n]);
          winner = lanes::select(better, _mm_set1_epi8(static_cast<char>(n + 1)), winner);
        }
        V sums[3][2] = {};
        for (int j = 0; j < 3; ++j) {
          for (int64_t i = -1; i <= 1; ++i) {
            const V mask = _mm_cmpeq_epi8(band(j, i), winner);
            for (int k = 0; k < 3; ++k) accumulate(w.sample(kRed + k, j, i), mask, sums[k]);
          }
        }
        for (int half = 0; half < 2; ++half) {
          const V half_sums[3] = {sums[0][half], sums[1][half], sums[2][half]};
          V a[3];
          lanes::mean_of(half_sums, widen(best, half), a);
          for (V& c : a) {
            const V v = lanes::sub(lanes::mul(c, 6), lanes::splat(768));
            const V painted = lanes::add(lanes::min(lanes::div_signed<5, 768>(v), 127), 128);
            c = lanes::select(lanes::lt(v, -644), 0, painted);
          }
          lanes::store8(out + 8 * half, a[0], a[1], a[2]);
        }
      },
      42);
}
#endif

}  // namespace

StyleProgram neighbourhood_style_program(uint8_t id) {
  switch (static_cast<Effect>(id)) {
    case Effect::kMosaic:
      // A block's samples lie within three cells above or below each of its rows.
      return planes_program(&mosaic_row, nullptr, kChannelPlanes, 3);
    case Effect::kEmboss:
      return planes_program(&emboss_row, nullptr, kLumaPlane, 0);
#if defined(__SSE2__)
    case Effect::kBloom:
      return planes_program(&bloom_row, nullptr, kGlowPlanes, 1);
    case Effect::kWatercolour:
      return planes_program(&watercolour_row, nullptr, kLumaPlane | kChannelPlanes, 1);
    case Effect::kOilPaint:
      return planes_program(&oil_paint_row, nullptr, kLumaPlane | kChannelPlanes, 1);
#endif
    default:
      return plain_program();
  }
}

}  // namespace zorvane::render
