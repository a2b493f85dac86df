/*
 * Distorts a frame by choosing, for each pixel, the positions in that same frame from which its
 * three colour channels are read. Small mapping functions turn a position into a source position
 * with integer arithmetic, and one switch picks among them by effect id. A row template blends the
 * colours found there into a target, while a pixel template packs them unblended. Both are
 * instantiated per id into tables, and the lookups at the end hand out the matching function
 * pointer.
 */
#include "render/styles/distortions.h"

#include <cstdlib>
#include <utility>

#include "catalogue/effect_catalogue.h"

namespace zorvane::render {
namespace {

using std::abs;

// A triangle wave of period 64 shaped into a smooth bump: 0 at the ends, 256 in the middle.
int64_t ripple_wave(int64_t v) {
  const int64_t m = v % 64;
  const int64_t t = m <= 32 ? m - 32 : 32 - m;
  // Two parabolas meet here: t = -32 gives -256, t = -16 gives 0 and t = 0 gives 256, so callers
  // get negative values too.
  return t < -15 ? (t + 48) * (t + 16) : 256 - t * t;
}

// Folds both axes about the centre and doubles the step: with width 8, x = 3 and x = 4 both read
// column 1, while x = 0 and x = 7 read column 7.
SourcePixel kaleidoscope(const StyleFrame& f, int64_t x, int64_t y) {
  return {abs(2 * x + 1 - f.width), abs(2 * y + 1 - f.height)};
}

// Turns each square tile by a quarter, a half or three quarters, or leaves it alone. At scale 1,
// (3, 5) lies in tile (0, 0), selector 0, and reads (5, 12). A tile cut off by the frame's edge
// can yield positions outside the frame.
SourcePixel shatter(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t t = 16 * f.scale;
  const int64_t bx = x / t, by = y / t;
  switch ((3 * bx + 5 * by) % 4) {
    case 0:
      return {bx * t + y % t, (by + 1) * t - 1 - x % t};
    case 1:
      return {(bx + 1) * t - 1 - x % t, (by + 1) * t - 1 - y % t};
    case 2:
      return {(bx + 1) * t - 1 - y % t, by * t + x % t};
    default:
      return {x, y};
  }
}

SourcePixel melt(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t q = x / (3 * f.scale);
  // Scrambles the column index into a drop of 0 to 31 cells, so neighbouring columns differ: q =
  // 1, 2, 3 give 13, 27, 6.
  const int64_t n = ((13 * q) ^ (q >> 1)) & 31;
  // The drop grows linearly from nothing in the top row to its full length in the last; the floor
  // of 1 avoids dividing by zero when the height is 1.
  const int64_t d = f.height < 3 ? 1 : f.height - 1;
  return {x, y - (y * f.scale * n) / d};
}

// Rows shift sideways by up to 16 cells and columns vertically by up to 4, each driven by the
// other coordinate.
SourcePixel ripple_warp(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t s = f.scale;
  return {x + s * (ripple_wave(y / s) / 16), y + (s * (ripple_wave(x / s) / 16)) / 4};
}

SourcePixel barrel_warp(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t hw = f.width / 2, hh = f.height / 2;
  const int64_t w = f.width < 2 ? 1 : f.width, h = f.height < 2 ? 1 : f.height;
  const int64_t tx = ((x - hw) * 128) / w, ty = ((y - hh) * 128) / h;
  // A zoom factor in 256ths: 192 at the centre magnifies, about 256 at the middle of an edge
  // changes nothing, and about 320 in the corners reads beyond the frame.
  const int64_t r = ((tx * tx + ty * ty) >> 6) + 192;
  return {hw + ((x - hw) * r) / 256, hh + ((y - hh) * r) / 256};
}

SourcePixel venetian(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t s = f.scale, h = 12 * s;
  const int64_t slat = y / h;
  // Each slat shows the middle half of itself at double height, with alternate slats shifted in
  // opposite directions. At scale 1, y = 14 is in slat 1 and reads row 16.
  return {slat % 2 != 0 ? x + 6 * s : x - 6 * s, (y % h) / 2 + 3 * s + h * slat};
}

// Odd squares are mirrored left to right, even ones top to bottom. At scale 1, (30, 5) is in an
// odd square and reads column 41.
SourcePixel checker_fold(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t c = 24 * f.scale;
  if ((x / c + y / c) % 2 != 0) return {(x / c + 1) * c - x % c - 1, y};
  return {x, (y / c + 1) * c - y % c - 1};
}

SourcePixel twist(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t dx = x - f.width / 2, dy = y - f.height / 2;
  const int64_t d = (abs(dx) + abs(dy)) / f.scale;
  const int64_t a = d <= 96 ? 96 - d : 0;
  // The offset is perpendicular to the line from the centre and fades to zero at 96 cells. At
  // scale 1, dx = 32 and dy = 0 give a = 64 and move the source 16 rows down.
  return {x - (dy * a) / 128, y + (dx * a) / 128};
}

SourcePixel ring_ripple(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t s = f.scale;
  const int64_t dx = x - f.width / 2, dy = y - f.height / 2;
  const int64_t ax = abs(dx), ay = abs(dy);
  // Approximates the straight-line distance from the centre without a square root.
  const int64_t u = std::max(ax, ay) + 3 * std::min(ax, ay) / 8;
  const int64_t m = (u / s) % 64;
  const int64_t w = s * ((m <= 32 ? m - 32 : 32 - m) + 16);
  // Dividing by the distance makes the push about w pixels long in any direction; the floor of s
  // prevents a zero divisor at the centre.
  const int64_t divisor = std::max(u, s);
  return {x + (dx * w) / divisor, y + (dy * w) / divisor};
}

SourcePixel shard_split(const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t t = 32 * f.scale;
  const int64_t g = x % t + y % t < t ? f.scale : -f.scale;
  return {x + 12 * g, y - 8 * g};
}

// The row is cut into runs of eight logical cells; each run shows its cells sorted by luma
// (stable, so equal lumas keep their order).
struct SortedRun {
  // No run starts at -1, so a fresh value never matches a real one.
  int64_t start = -1;
  bool shared = false;  // every sample may lend its colour: the order holds for the whole run
  // order[k] is the index of the cell whose colour is shown in slot k.
  std::array<int64_t, 8> order{};
};

// The order of the run holding x; samples that are HUD or of class `own` count with the current
// pixel's luma.
SortedRun sort_run(const StyleFrame& f, int64_t x, int64_t y, PixelClass own) {
  const int64_t s = f.scale;
  SortedRun run;
  run.start = x / (8 * s) * (8 * s);
  run.shared = true;
  const uint32_t own_luma = luma(f.at(x, y));
  uint32_t keys[8];
  for (int64_t i = 0; i < 8; ++i) {
    // The last run may extend past the right edge, so its sample columns are clamped before being
    // read.
    const int64_t sx = f.clamp_x(run.start + i * s);
    const bool lends = f.same_class(sx, y, own);
    run.shared = run.shared && lends;
    keys[i] = lends ? luma(f.at(sx, y)) : own_luma;
  }
  // Insertion sort of the indices: stable, and quick for eight entries.
  for (int64_t i = 0; i < 8; ++i) {
    int64_t j = i;
    // The strict comparison is what keeps equal keys in order: keys 9, 4, 4 give 1, 2, 0.
    while (j > 0 && keys[run.order[j - 1]] > keys[i]) {
      run.order[j] = run.order[j - 1];
      --j;
    }
    run.order[j] = i;
  }
  return run;
}

SourcePixel sorted_source(const SortedRun& run, const StyleFrame& f, int64_t x, int64_t y) {
  const int64_t s = f.scale;
  // Swaps whole cells but keeps the offset within the cell. At scale 2, x = 21 is slot 2 of the
  // run starting at 16; if order[2] is 5, it reads 27.
  return {s * run.order[(x / s) % 8] + run.start + x % s, y};
}

SourcePixel pixel_sort(const StyleFrame& f, int64_t x, int64_t y, PixelClass own) {
  return sorted_source(sort_run(f, x, y, own), f, x, y);
}

// Returns one source per colour channel. Inlining with a constant id lets the compiler reduce the
// switch to a single case in the templates below; ids without a case map to the pixel itself.
[[gnu::always_inline]] inline std::array<SourcePixel, 3> sources(uint8_t effect,
                                                                 const StyleFrame& frame, int64_t x,
                                                                 int64_t y, PixelClass own) {
  const auto same = [](SourcePixel p) { return std::array<SourcePixel, 3>{p, p, p}; };
  switch (static_cast<Effect>(effect)) {
    case Effect::kKaleidoscope:
      return same(kaleidoscope(frame, x, y));
    case Effect::kPrismSplit: {
      const int64_t shift = 6 * frame.scale;
      // Only the outer channels move, in opposite directions, so edges gain coloured fringes.
      return {SourcePixel{x - shift, y}, SourcePixel{x, y}, SourcePixel{x + shift, y}};
    }
    case Effect::kPixelSort:
      return same(pixel_sort(frame, x, y, own));
    case Effect::kShatter:
      return same(shatter(frame, x, y));
    case Effect::kMelt:
      return same(melt(frame, x, y));
    case Effect::kRippleWarp:
      return same(ripple_warp(frame, x, y));
    case Effect::kBarrelWarp:
      return same(barrel_warp(frame, x, y));
    case Effect::kVenetian:
      return same(venetian(frame, x, y));
    case Effect::kCheckerFold:
      return same(checker_fold(frame, x, y));
    case Effect::kTwist:
      return same(twist(frame, x, y));
    case Effect::kRingRipple:
      return same(ring_ripple(frame, x, y));
    case Effect::kShardSplit:
      return same(shard_split(frame, x, y));
    default:
      return same({x, y});
  }
}

// Handles the half-open span from first to end in row y. Input is read through the frame and only
// bytes 0 to 2 of each four-byte target pixel are written, leaving the fourth as it was.
template <uint8_t Id>
void distortion_run_of(const StyleFrame& frame, int64_t y, int64_t first, int64_t end,
                       PixelClass own, int p, float, uint8_t* target) {
  for (int64_t x = first; x < end; ++x) {
    const std::array<SourcePixel, 3> from = sources(Id, frame, x, y, own);
    const uint8_t* self = frame.at(x, y);
    uint8_t* out = target + 4 * frame.index(x, y);
    for (int k = 0; k < 3; ++k) {
      const uint8_t* source = frame.sample(from[k].x, from[k].y, x, y, own);
      out[k] = blend_strength(self[k], source[k], p);
    }
  }
}

// PIXEL SORT sorts each run of eight cells once, not once per pixel, where every sample may lend
// its colour; otherwise the order depends on the pixel's own luma and is sorted per pixel.
template <>
void distortion_run_of<effect_id(Effect::kPixelSort)>(const StyleFrame& frame, int64_t y,
                                                      int64_t first, int64_t end, PixelClass own,
                                                      int p, float, uint8_t* target) {
  SortedRun run;
  const int64_t run_width = 8 * frame.scale;
  for (int64_t x = first; x < end; ++x) {
    // A default run is not shared, so the first pixel always sorts, even if first falls mid-run.
    // At scale 1 with first = 5, a shared run starting at 0 is reused up to x = 7 and x = 8 sorts
    // anew.
    if (!run.shared || x / run_width * run_width != run.start) run = sort_run(frame, x, y, own);
    const SourcePixel from = sorted_source(run, frame, x, y);
    const uint8_t* self = frame.at(x, y);
    const uint8_t* source = frame.sample(from.x, from.y, x, y, own);
    uint8_t* out = target + 4 * frame.index(x, y);
    for (int k = 0; k < 3; ++k) out[k] = blend_strength(self[k], source[k], p);
  }
}

// Gives the effect's full colour for one pixel; any mixing with the original is left to the
// caller.
template <uint8_t Id>
uint32_t distortion_styled(const StyleFrame& frame, int64_t x, int64_t y, PixelClass own, float) {
  const std::array<SourcePixel, 3> from = sources(Id, frame, x, y, own);
  int channels[3];
  for (int k = 0; k < 3; ++k) channels[k] = frame.sample(from[k].x, from[k].y, x, y, own)[k];
  return pack_rgb(channels[0], channels[1], channels[2]);
}

// Index 0 stands for id 43, an offset the lookups must subtract again. The pixel sort
// specialisation has to be declared before this instantiates it.
template <size_t... Ids>
constexpr std::array<StyleRun, sizeof...(Ids)> distortion_runs(std::index_sequence<Ids...>) {
  return {&distortion_run_of<static_cast<uint8_t>(Ids + 43)>...};
}

template <size_t... Ids>
constexpr std::array<StyledPixel, sizeof...(Ids)> distortion_pixels(std::index_sequence<Ids...>) {
  return {&distortion_styled<static_cast<uint8_t>(Ids + 43)>...};
}

// 43 to 60, the remapping distortions among them.
constexpr auto kDistortionRuns = distortion_runs(std::make_index_sequence<18>{});
// Both tables must cover the same ids, so extending the range means changing both counts.
constexpr auto kDistortionPixels = distortion_pixels(std::make_index_sequence<18>{});

}  // namespace

std::array<SourcePixel, 3> distortion_sources(uint8_t effect, const StyleFrame& frame, int64_t x,
                                              int64_t y, PixelClass own) {
  return sources(effect, frame, x, y, own);
}

StyleRun distortion_run(uint8_t effect) {
  // The lower bound matters as much as the upper: id 10 would otherwise index -33. Ids outside the
  // table get the instantiation for 0, so the result is never null.
  return effect >= 43 && effect < 43 + kDistortionRuns.size() ? kDistortionRuns[effect - 43]
                                                              : &distortion_run_of<0>;
}

StyledPixel distortion_styled_pixel(uint8_t effect) {
  return effect >= 43 && effect < 43 + kDistortionPixels.size() ? kDistortionPixels[effect - 43]
                                                                : &distortion_styled<0>;
}

}  // namespace zorvane::render
