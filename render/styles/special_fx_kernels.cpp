// The fast rows of the animated special effects, four pixels at a time in single floats. What
// depends on the row or the column alone (the sines of ARC LIGHTNING, RADAR SWEEP's band, HEAT
// WAKE's two waves, DISSOLVE's noise cells) is worked out once per row or column with the plain
// form's own expressions; the per-pixel arithmetic repeats the plain form's operations in order,
// so those effects give the same bytes. HYPERSPACE, FROST GROWTH and GRAVITY LENS evaluate atan2,
// sin and exp per pixel in the plain form: here they come from polynomials or from per-row and
// per-column sines, and may differ from it by 1. ARC LIGHTNING, HYPERSPACE and FROST GROWTH add
// their glow to the colours as rounded whole bytes, which may also differ by 1 from rounding the
// float sum, and skip their formula where only the edge can glow.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "catalogue/effect_catalogue.h"
#include "render/software/rounding.h"
#include "render/styles/colour_kernel_kit.h"
#include "render/styles/fx_lanes.h"
#include "render/styles/special_fx.h"
#include "render/styles/style_kernels.h"
#include "render/styles/style_lanes.h"

namespace zorvane::render {

#if defined(__SSE2__)
namespace {

using namespace fx_lanes;  // NOLINT: the float-lane vocabulary reads as plain arithmetic

// The special effects' edge: a change of tag to the right or below, or a luma step of 29 or more
// to the right (whatever the tags).
void special_edges(const StyleRowInput& in, int64_t y, int64_t first, int64_t end, uint8_t* flags) {
  const StyleFrame& f = in.frame;
  const int64_t s = f.scale;
  const uint8_t* tags = f.tags + f.index(0, y);
  const uint8_t* below = f.tags + f.index(0, std::min(y + s, f.height - 1));
  const uint8_t* luma = in.planes.luma + f.index(0, y);
  int64_t x = first;
  for (; x + 16 <= end && x + s + 16 <= f.width; x += 16) {
    const I own = lanes::load16(tags + x);
    const I changed = _mm_or_si128(
        _mm_xor_si128(_mm_cmpeq_epi8(own, lanes::load16(tags + x + s)), _mm_set1_epi8(-1)),
        _mm_xor_si128(_mm_cmpeq_epi8(own, lanes::load16(below + x)), _mm_set1_epi8(-1)));
    const I l = lanes::load16(luma + x), r = lanes::load16(luma + x + s);
    const I distance = _mm_or_si128(_mm_subs_epu8(l, r), _mm_subs_epu8(r, l));
    const I step = _mm_xor_si128(
        _mm_cmpeq_epi8(_mm_subs_epu8(distance, _mm_set1_epi8(28)), _mm_setzero_si128()),
        _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<I*>(flags + (x - first)),
                     _mm_and_si128(_mm_or_si128(changed, step), _mm_set1_epi8(1)));
  }
  for (; x < end; ++x) {
    const int64_t right = std::min(x + s, f.width - 1);
    const bool edge = tags[right] != tags[x] || below[x] != tags[x] ||
                      std::abs(int{luma[right]} - int{luma[x]}) >= 29;
    flags[x - first] = edge ? 1 : 0;
  }
}

F edges4(const uint8_t* flags) {
  uint32_t four;
  std::memcpy(&four, flags, sizeof four);
  const I bytes = _mm_cvtsi32_si128(static_cast<int>(four));
  const I z = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, z), z));
}

// What one effect's per-pixel part gives four pixels: the glow amount and the gain of the
// pixel's own colour.
struct Glow {
  F amount;
  F gain;
  bool unit_gain;  // the gain is 1 in every lane (the plain form multiplies by exactly 1.0)
};

// Where the per-pixel part reads: logical x of the four pixels, their edge flags and (for the
// centre-based effects) their offset from the centre.
struct Pixels4 {
  F x;
  F edge;
  int64_t first;  // physical column of the first lane
};

// Calls group(x, pixels, out) for the pixels of a row's span [first, end) four at a time, out
// pointing into the span's styled colours; the last few go through the same lanes from a padded
// copy.
template <typename Group>
void each_group(const uint8_t* row, int64_t first, int64_t end, uint32_t* styled, Group group) {
  int64_t x = first;
  for (; x + 4 <= end; x += 4) group(x, row + 4 * x, styled + (x - first));
  if (x < end) {
    const auto rest = static_cast<size_t>(end - x);
    uint8_t pixels[16] = {};
    uint32_t out[4];
    std::memcpy(pixels, row + 4 * x, 4 * rest);
    group(x, pixels, out);
    std::memcpy(styled + (x - first), out, 4 * rest);
  }
}

// Draws a glow-only effect over a span: the per-row part `row` is set up by the caller, `glow`
// gives the per-pixel part.
template <typename GlowOf>
void glow_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end, uint32_t* styled,
              const SpecialFxSample& colour, GlowOf glow_of) {
  uint8_t flags[2048 + 4] = {};
  special_edges(in, y, first, end, flags);
  const float scale = static_cast<float>(in.frame.scale);
  const F glow_r = splat(colour.glow_red * 255.0f), glow_g = splat(colour.glow_green * 255.0f),
          glow_b = splat(colour.glow_blue * 255.0f);
  const uint8_t* row = in.frame.at(0, y);
  const auto group = [&](int64_t x, const uint8_t* pixels, uint32_t* out) {
    const Pixels4 p{logical4(static_cast<float>(x), scale), edges4(flags + (x - first)), x};
    const Glow g = glow_of(p);
    const Rgb4 self = channels4(pixels);
    const auto channel = [&](F c, F glow) {
      return (g.unit_gain ? c : c * g.gain) + glow * g.amount;
    };
    store_rgb4(out, channel(self.r, glow_r), channel(self.g, glow_g), channel(self.b, glow_b));
  };
  each_group(row, first, end, styled, group);
}

// The edge flags of four pixels as lane masks.
I edge_masks4(const uint8_t* flags) {
  uint32_t four;
  std::memcpy(&four, flags, sizeof four);
  I bytes = _mm_cvtsi32_si128(static_cast<int>(four));
  bytes = _mm_unpacklo_epi8(bytes, bytes);
  return _mm_cmpgt_epi32(_mm_unpacklo_epi16(bytes, bytes), _mm_setzero_si128());
}

// Draws a glow that only adds to the colours (gain 1, amounts from 0 up) in whole bytes per
// channel (glow_bytes4: within 1 of the plain form's rounding of the float sum).
// `bytes_of(x, edges)` gives the bytes to add to the four pixels from column x, with their edge
// masks when `Edges`.
template <bool Edges, typename BytesOf>
void added_glow_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                    uint32_t* styled, BytesOf bytes_of) {
  uint8_t flags[colour_kernels::kSpan + 4];
  if constexpr (Edges) {
    special_edges(in, y, first, end, flags);
    std::memset(flags + (end - first), 0, 4);
  }
  const uint8_t* row = in.frame.at(0, y);
  const auto group = [&](int64_t x, const uint8_t* pixels, uint32_t* out) {
    const I edges = Edges ? edge_masks4(flags + (x - first)) : _mm_setzero_si128();
    store_added4(out, pixels, bytes_of(x, edges));
  };
  each_group(row, first, end, styled, group);
}

// With a time that is not finite every glow amount of ARC LIGHTNING, HYPERSPACE and FROST
// GROWTH is NaN, which the plain form bounds to black.
bool unlit(float time, int64_t first, int64_t end, uint32_t* styled) {
  if (std::isfinite(time)) return false;
  std::fill(styled, styled + (end - first), 0U);
  return true;
}

// Marks the groups of four columns from `first` whose logical positions come within `reach` of
// a point phase + k period, k any whole number (groups counted in fractions of a group).
void mark_periodic(double phase, double period, double reach, double scale, int64_t first,
                   int64_t end, uint8_t* groups) {
  const int64_t count = (end - first + 3) / 4;
  const double step = period * scale / 4.0, spread = reach * scale / 4.0;
  // The group of the first point at or before the span's start, less the reach.
  const double start = (phase * scale - static_cast<double>(first)) / 4.0;
  double centre = start - std::ceil((start + spread) / step) * step;
  for (; centre - spread - 0.75 < static_cast<double>(count); centre += step) {
    const double high = centre + spread;
    if (high < 0.0) continue;
    // The group holding a pixel less than a group left of the low end (rounding down).
    const auto g0 = static_cast<int64_t>(std::max(centre - spread - 0.75, 0.0));
    const int64_t g1 = std::min(static_cast<int64_t>(high), count - 1);
    for (int64_t g = g0; g <= g1; ++g) groups[g] = 1;
  }
}

struct RowFrame {
  float scale, y, centre_x, centre_y, time;

  RowFrame(const StyleRowInput& in, int64_t row)
      : scale(static_cast<float>(in.frame.scale)),
        y(static_cast<float>(row) / scale),
        centre_x(static_cast<float>(in.frame.width) / (2.0f * scale)),
        centre_y(static_cast<float>(in.frame.height) / (2.0f * scale)),
        time(in.time) {}
};

SpecialFxSample glow_colour(uint8_t id) {
  // Any position gives the effect's glow colour.
  return special_fx_sample(id, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
}

// ENERGY SHIELD's cached columns: the span and the hexagon row they were worked out for.
struct alignas(16) ShieldColumns {
  int64_t first, end;
  float row;
};

constexpr uint32_t kShieldOwner = 84;
static_assert(sizeof(ShieldColumns) % 16 == 0 &&
              sizeof(ShieldColumns) + 4 * (colour_kernels::kSpan + 4) <= StyleRowCache::kBytes);

void energy_shield_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                       uint32_t* styled) {
  const RowFrame r(in, y);
  const float row = std::floor(r.y / 9.0f);
  const F slant = splat(0.58f * std::abs(fx_fract(r.y / 9.0f) - 0.5f));
  const float band = 1.0f - 18.0f * std::abs(fx_fract(r.y / 96.0f - 0.3f * r.time) - 0.5f);
  const F lit = splat(0.35f * std::max(band, 0.0f));
  // The columns' term depends on the row only through `row`, which holds for nine logical rows:
  // it is worked out once for them all (kept in the row cache).
  auto* key = reinterpret_cast<ShieldColumns*>(in.cache->bytes);
  auto* cells = reinterpret_cast<float*>(in.cache->bytes + sizeof(ShieldColumns));
  if (in.cache->owner != kShieldOwner || key->first != first || key->end != end ||
      key->row != row) {
    const F shift = splat(5.0f * row);
    for (int64_t x = first; x < end; x += 4) {
      const F column = logical4(static_cast<float>(x), r.scale);
      _mm_store_ps(cells + (x - first),
                   magnitude(fract4((shift + column) / splat(10.0f)) - splat(0.5f)));
    }
    in.cache->owner = kShieldOwner;
    *key = {first, end, row};
  }
  glow_row(in, y, first, end, styled, glow_colour(84), [&](const Pixels4& p) {
    const F cell = _mm_load_ps(cells + (p.first - first));
    const F hex = std_min(splat(28.0f) * magnitude(slant + cell - splat(0.48f)), splat(1.0f));
    return Glow{lit + splat(0.45f) * (splat(1.0f) - hex) + splat(0.65f) * p.edge, splat(1.0f),
                true};
  });
}

void arc_lightning_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                       uint32_t* styled) {
  if (unlit(in.time, first, end, styled)) return;
  const RowFrame r(in, y);
  const float t = r.time;
  const float sway = 7.0f * std::sin(0.19f * r.y + 3.0f * t);
  const float jitter = 3.0f * std::sin(0.61f * r.y - 5.0f * t);
  const float drift = 0.12f * t, slope = 0.7f * r.y;
  const F flicker = splat(0.35f * std::sin(4.0f * t) + 0.65f);
  const SpecialFxSample colour = glow_colour(85);
  const F glow_r = splat(colour.glow_red * 255.0f), glow_g = splat(colour.glow_green * 255.0f),
          glow_b = splat(colour.glow_blue * 255.0f);
  // The bolt lights a pixel only where one of its two fractions comes within 1 / 0.65 of a half
  // (a = 19 mod 38, or 0.7 y + a + 61 x 0.12 t = 30.5 mod 61): elsewhere the glow is the edge's
  // alone. Groups near those points, with half a logical pixel to spare for the float steps, take
  // the whole formula; a drift too large for that spare takes it everywhere.
  uint8_t bolts[colour_kernels::kSpan / 4 + 1] = {};
  const double shift = static_cast<double>(sway) + static_cast<double>(jitter);
  const double reach = 1.0 / 0.65 + 0.5;
  const bool windows = std::abs(drift) < 1.0e4f;
  if (windows) {
    mark_periodic(19.0 - shift, 38.0, reach, r.scale, first, end, bolts);
    mark_periodic(30.5 - shift - slope - 61.0 * static_cast<double>(drift), 61.0, reach, r.scale,
                  first, end, bolts);
  } else {
    std::memset(bolts, 1, sizeof bolts);
  }
  const I edge_glow = glow_bytes4(splat(0.3f), glow_r, glow_g, glow_b);
  added_glow_row<true>(in, y, first, end, styled, [&](int64_t x, I edges) {
    if (bolts[(x - first) / 4] == 0) return _mm_and_si128(edges, edge_glow);
    const F a = logical4(static_cast<float>(x), r.scale) + splat(sway) + splat(jitter);
    // The plain form's divisions: with a product by the reciprocal instead, a later time's large
    // drift can round the first fraction's sum a step the other way, and 61 times that step
    // moves the glow by several levels. |fract - 1/2| takes the short form, exact below 2^23,
    // which the drift's term is while it has its windows.
    const F along = splat(drift) + (splat(slope) + a) / splat(61.0f);
    const F bolt = std_min(
        splat(61.0f) * (windows ? half_distance4(along) : magnitude(fract4(along) - splat(0.5f))),
        splat(38.0f) * half_distance4(a / splat(38.0f)));
    const F g = std_max(splat(1.0f) - splat(0.65f) * bolt, _mm_setzero_ps());
    const F edge = _mm_and_ps(_mm_castsi128_ps(edges), splat(1.0f));
    return glow_bytes4(flicker * g + splat(0.3f) * edge, glow_r, glow_g, glow_b);
  });
}

// The u32 lanes' products modulo 2^32.
I multiply32(I a, I b) {
  const I even = _mm_mul_epu32(a, b);
  const I odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// fx_noise of cells whose hash input h (floor4(a) x 1664525 + floor4(b) x 1013904223) is given.
F noise_of_hash(I h) {
  h = _mm_xor_si128(h, _mm_srli_epi32(h, 16));
  h = multiply32(h, _mm_set1_epi32(static_cast<int>(0x85EBCA77U)));
  h = _mm_xor_si128(h, _mm_srli_epi32(h, 13));
  return _mm_cvtepi32_ps(_mm_and_si128(h, _mm_set1_epi32(0xFFFF))) / splat(65535.0f);
}

// HYPERSPACE's noise by streak: fx_noise of the cell floor(q), q = 70 atan2 within +-70 pi, kept
// at cell + kFirstCell (in a table of kNoiseCells, indices wrapped into it).
constexpr int32_t kFirstCell = 220;
constexpr int32_t kNoiseCells = 512;

bool prepare_hyperspace(uint8_t, const StyleFrame&, float, StyleTables& tables) {
  for (int32_t i = 0; i < kNoiseCells; ++i) {
    tables.columns[i] = std::bit_cast<int32_t>(fx_noise(static_cast<float>(i - kFirstCell), 0.0f));
  }
  return true;
}

// HYPERSPACE along one row: the glow of four pixels from their offsets dx and the angle of
// (|dx|, |dy|).
class HyperspaceRow {
 public:
  HyperspaceRow(const StyleRowInput& in, int64_t y)
      : frame_(in, y),
        dy_(splat(frame_.y - frame_.centre_y)),
        dy2_(dy_ * dy_),
        ay_(magnitude(dy_)),
        sign_(_mm_and_ps(dy_, splat(-0.0f))),
        travel_(splat(1.3f * frame_.time)),
        // Below 2^22 the fraction of u = n + r / 90 - 1.3 t takes the short exact form.
        moderate_(std::abs(1.3f * frame_.time) < 4194304.0f),
        noise_(reinterpret_cast<const float*>(in.tables->columns.data())),
        inverse_scale_(splat(1.0f / frame_.scale)),
        centre_x_(splat(frame_.centre_x)) {
    const SpecialFxSample colour = glow_colour(86);
    glow_r_ = splat(colour.glow_red * 255.0f);
    glow_g_ = splat(colour.glow_green * 255.0f);
    glow_b_ = splat(colour.glow_blue * 255.0f);
  }

  F ay() const { return ay_; }
  // dx(x) for a scale that is a power of two, whose inverse multiplies exactly.
  F dx_scaled_by_power_of_two(int64_t x) const {
    return count4(static_cast<float>(x)) * inverse_scale_ - centre_x_;
  }
  F dx(int64_t x) const {
    return logical4(static_cast<float>(x), frame_.scale) - splat(frame_.centre_x);
  }
  F angle(F dx) const { return first_quadrant_angle(magnitude(dx), ay_); }

  // q = 70 atan2(dy, dx) and the streak's factor, which is 0 for about six angles in seven.
  struct Streak {
    F q, factor;
  };
  Streak streak(F dx, F quadrant) const {
    return streak_at(atan2_from_quadrant(quadrant, dy_, dx));
  }
  // The same for four pixels right of the centre (dx >= 0), and for four left of it (dx < 0),
  // where atan2 is the quadrant's angle, or pi less it, with dy's sign.
  Streak streak_right(F quadrant) const { return streak_at(_mm_or_ps(quadrant, sign_)); }
  Streak streak_left(F quadrant) const {
    return streak_at(_mm_or_ps(splat(3.14159265359f) - quadrant, sign_));
  }

  Streak streak_at(F angle) const {
    const F q = splat(70.0f) * angle;
    // |q| < 2^23, so the short form is exact.
    return {q, std_max(splat(1.0f) - splat(14.0f) * half_distance4(q), _mm_setzero_ps())};
  }

  F radius(F dx) const { return _mm_sqrt_ps(dx * dx + dy2_) + splat(0.001f); }

  // The bytes the glow adds to four pixels (none where the streak's factor is 0).
  I bytes(const Streak& s, F radius) const {
    // Where the factor is above 0, q is within 1/14 of floor(q) + 1/2, so floor(q) is the whole
    // number nearest q - 1/2; other lanes' noise is multiplied by 0.
    const I cell = _mm_cvtps_epi32(s.q - splat(0.5f));
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<I*>(at),
                    _mm_and_si128(_mm_add_epi32(cell, _mm_set1_epi32(kFirstCell)),
                                  _mm_set1_epi32(kNoiseCells - 1)));
    const F n = _mm_setr_ps(noise_[at[0]], noise_[at[1]], noise_[at[2]], noise_[at[3]]);
    // r / 90 divides as the plain form does: a product with the reciprocal can round the sum
    // with a later time's large travel a step the other way, which the wave magnifies. r / 65
    // only scales the glow, so its product is within a float step.
    const F u = n + radius / splat(90.0f) - travel_;
    const F distance = moderate_ ? half_distance4(u) : magnitude(fract4(u) - splat(0.5f));
    const F amount = std_min(radius * splat(1.0f / 65.0f), splat(1.0f)) *
                     std_max(splat(1.0f) - splat(5.0f) * distance, _mm_setzero_ps()) * s.factor;
    return glow_bytes4(amount, glow_r_, glow_g_, glow_b_);
  }

  I bytes_at(int64_t x) const {
    const F d = dx(x);
    return bytes(streak(d, angle(d)), radius(d));
  }

 private:
  RowFrame frame_;
  F dy_, dy2_, ay_, sign_, travel_;
  bool moderate_;
  const float* noise_;
  F inverse_scale_, centre_x_;
  F glow_r_, glow_g_, glow_b_;
};

// A whole row whose columns c and width - c lie at opposite offsets from the centre: one angle
// serves both. Groups from column 1 mirror onto whole groups of the right half; column 0 has no
// mirror. About half the groups have a lit streak, scattered, so a branch per group mispredicts
// often: every group's streak is worked out first, with the lit ones listed without branches,
// then the list's glows.
void hyperspace_mirrored(const HyperspaceRow& h, const uint8_t* row, int64_t width, float scale,
                         uint32_t* styled) {
  alignas(16) float qs[colour_kernels::kSpan];
  alignas(16) float factors[colour_kernels::kSpan];
  int64_t lit[colour_kernels::kSpan / 4 + 2];
  size_t count = 0;
  const auto lit_in = [](const HyperspaceRow::Streak& s) {
    return _mm_movemask_ps(_mm_cmpgt_ps(s.factor, _mm_setzero_ps())) != 0 ? 1 : 0;
  };
  // Column width / 2 (dx 0) takes the general form; the others of the left half have dx < 0.
  // Positions step by whole multiples of the scale's power-of-two inverse, exactly.
  const F step = splat(4.0f / scale);
  F dx = h.dx(1);
  for (int64_t c = 1; c <= width / 2; c += 4, dx = dx + step) {
    const F quadrant = first_quadrant_angle_of_neighbours(magnitude(dx), h.ay());
    const bool middle = c + 4 > width / 2;
    const HyperspaceRow::Streak left = middle ? h.streak(dx, quadrant) : h.streak_left(quadrant);
    const HyperspaceRow::Streak right = h.streak_right(quadrant);
    // The right group's lanes run the other way.
    const int64_t m = width - c - 3;
    _mm_storeu_ps(qs + c, left.q);
    _mm_storeu_ps(factors + c, left.factor);
    _mm_storeu_ps(qs + m, reversed4(right.q));
    _mm_storeu_ps(factors + m, reversed4(right.factor));
    store_added4(styled + c, row + 4 * c, _mm_setzero_si128());
    store_added4(styled + m, row + 4 * m, _mm_setzero_si128());
    lit[count] = c;
    count += lit_in(left);
    lit[count] = m;
    count += lit_in(right);
  }
  store_added4(styled, row, h.bytes_at(0));
  for (size_t i = 0; i < count; ++i) {
    const int64_t x = lit[i];
    // The radius of the group's own offsets, bit for bit its mirror's.
    const HyperspaceRow::Streak s{_mm_loadu_ps(qs + x), _mm_loadu_ps(factors + x)};
    store_added4(styled + x, row + 4 * x, h.bytes(s, h.radius(h.dx_scaled_by_power_of_two(x))));
  }
}

void hyperspace_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                    uint32_t* styled) {
  if (unlit(in.time, first, end, styled)) return;
  const HyperspaceRow h(in, y);
  const int64_t width = in.frame.width;
  if (!mirrors_exactly(first, end, width, static_cast<float>(in.frame.scale))) {
    added_glow_row<false>(in, y, first, end, styled, [&](int64_t x, I) { return h.bytes_at(x); });
    return;
  }
  hyperspace_mirrored(h, in.frame.at(0, y), width, static_cast<float>(in.frame.scale), styled);
}

// DISSOLVE/REBUILD: the noise of cells of 3 x 3 logical pixels. Each column's cell is worked out
// once per call, as the plain form floors x / 3; a row works out each of its cells' noise once.
bool prepare_dissolve(uint8_t, const StyleFrame& f, float, StyleTables& tables) {
  if (f.width + 4 > static_cast<int64_t>(StyleTables::kColumns)) return false;
  const float scale = static_cast<float>(f.scale);
  for (int64_t x = 0; x < f.width + 4; ++x) {
    const float logical = static_cast<float>(std::min(x, f.width - 1)) / scale;
    tables.columns[x] = static_cast<int32_t>(floor_to_wrapped_u32(logical / 3.0f));
  }
  return true;
}

void dissolve_rebuild_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                          uint32_t* styled) {
  const RowFrame r(in, y);
  const float h = 0.48f * std::sin(0.9f * r.time) + 0.5f;
  const uint32_t row_hash = floor_to_wrapped_u32(r.y / 3.0f) * 1013904223U;
  const F threshold = splat(h);
  const int32_t* cells = in.tables->columns.data();
  // The noise of every cell the span touches (cells rise with the column).
  const int32_t base = cells[first];
  float noise[2048 + 8];
  const int32_t last = cells[end + 3];
  for (int32_t c = base; c <= last; c += 4) {
    const I cell = _mm_add_epi32(_mm_set1_epi32(c), _mm_setr_epi32(0, 1, 2, 3));
    const I hash = _mm_add_epi32(multiply32(cell, _mm_set1_epi32(1664525)),
                                 _mm_set1_epi32(static_cast<int>(row_hash)));
    _mm_storeu_ps(noise + (c - base), noise_of_hash(hash));
  }
  glow_row(in, y, first, end, styled, glow_colour(87), [&](const Pixels4& p) {
    const int32_t* c = cells + p.first;
    const F n =
        _mm_setr_ps(noise[c[0] - base], noise[c[1] - base], noise[c[2] - base], noise[c[3] - base]);
    const F amount =
        std_max(splat(1.0f) - splat(20.0f) * magnitude(n - threshold), _mm_setzero_ps());
    const F gain = select(_mm_cmpgt_ps(n, threshold), splat(1.0f), splat(0.12f));
    return Glow{amount, gain, false};
  });
}

void radar_sweep_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                     uint32_t* styled) {
  const RowFrame r(in, y);
  const float g = std::max(2.0f * r.centre_y, 1.0f);
  const float w = g * std::abs(fx_fract(r.y / g - 0.22f * r.time) - 0.5f);
  const F near_edge = splat(std::max(1.0f - w / 30.0f, 0.0f));
  const F band = splat(std::max(1.0f - w / 5.0f, 0.0f));
  glow_row(in, y, first, end, styled, glow_colour(88), [&](const Pixels4& p) {
    return Glow{p.edge * near_edge + band, splat(1.0f), true};
  });
}

// FROST GROWTH: sin(0.24 x -+ 0.14 y) from the sines and cosines of the two products (column and
// row), instead of one sine of their rounded sum per pixel.
bool prepare_frost(uint8_t, const StyleFrame& f, float, StyleTables& tables) {
  if (f.width + 4 > static_cast<int64_t>(StyleTables::kColumns)) return false;
  const float scale = static_cast<float>(f.scale);
  for (int64_t x = 0; x < f.width + 4; ++x) {
    const double along = 0.24f * (static_cast<float>(x) / scale);
    tables.columns[x] = std::bit_cast<int32_t>(static_cast<float>(std::sin(along)));
    tables.more_columns[x] = std::bit_cast<uint32_t>(static_cast<float>(std::cos(along)));
  }
  return true;
}

void frost_growth_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                      uint32_t* styled) {
  if (unlit(in.time, first, end, styled)) return;
  const RowFrame r(in, y);
  const double across = 0.14f * r.y;
  const F sin_y = splat(static_cast<float>(std::sin(across)));
  const F cos_y = splat(static_cast<float>(std::cos(across)));
  const float v = 0.5f * std::sin(0.45f * r.time - 0.012f * r.y) + 0.5f;
  const F crest = splat(0.8f * v), rim = splat(0.5f * v);
  const SpecialFxSample colour = glow_colour(89);
  const F glow_r = splat(colour.glow_red * 255.0f), glow_g = splat(colour.glow_green * 255.0f),
          glow_b = splat(colour.glow_blue * 255.0f);
  // Off the frost's lines (about four groups in five) the glow is the edge's alone.
  const I rim_glow = glow_bytes4(rim, glow_r, glow_g, glow_b);
  const auto* sines = reinterpret_cast<const float*>(in.tables->columns.data());
  const auto* cosines = reinterpret_cast<const float*>(in.tables->more_columns.data());
  added_glow_row<true>(in, y, first, end, styled, [&](int64_t x, I edges) {
    const F sc = _mm_loadu_ps(sines + x) * cos_y;
    const F cs = _mm_loadu_ps(cosines + x) * sin_y;
    const F m = std_min(magnitude(sc - cs), magnitude(sc + cs));
    const F line = std_max(splat(1.0f) - splat(13.0f) * m, _mm_setzero_ps());
    if (_mm_movemask_ps(_mm_cmpgt_ps(line, _mm_setzero_ps())) == 0) {
      return _mm_and_si128(edges, rim_glow);
    }
    const F edge = _mm_and_ps(_mm_castsi128_ps(edges), splat(1.0f));
    return glow_bytes4(crest * line + rim * edge, glow_r, glow_g, glow_b);
  });
}

}  // namespace
#endif

StyleProgram special_fx_program(uint8_t id) {
#if defined(__SSE2__)
  const auto glow = [](StyleKernel kernel) {
    // The edge reads the luma and tags one cell right and below.
    return planes_program(kernel, nullptr, kLumaPlane, 1);
  };
  switch (static_cast<Effect>(id)) {
    case Effect::kEnergyShield:
      return glow(&energy_shield_row);
    case Effect::kArcLightning:
      return glow(&arc_lightning_row);
    case Effect::kHyperspace:
      // No edge: the pixels' classes are all it reads beyond their colours.
      return planes_program(&hyperspace_row, &prepare_hyperspace, 0, 0);
    case Effect::kDissolveRebuild:
      return planes_program(&dissolve_rebuild_row, &prepare_dissolve, kLumaPlane, 1);
    case Effect::kRadarSweep:
      return glow(&radar_sweep_row);
    case Effect::kFrostGrowth:
      return planes_program(&frost_growth_row, &prepare_frost, kLumaPlane, 1);
    default:
      break;
  }
#endif
  return displaced_fx_program(id);
}

}  // namespace zorvane::render
