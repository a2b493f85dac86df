/*
 * Works out on the CPU, one output pixel at a time, what a composition should give, so that the
 * GPU's result can be compared with it. Reference packs the CPU layer into words and settles the
 * grid sizes; run() then finds the margins' edge colours, which must exist before any pixel is
 * computed. steps_one_to_six() layers CPU, background and scene for a grid point and serves both
 * the edge pass and the pixels. pixel() adds margins, late overlay and topmost pixels, then
 * derives the colour either from the final word or by blending the layers again.
 */
#include "tests/render/gpu/scene/composite_reference.h"

#include <algorithm>
#include <cmath>

namespace zorvane::render::testing {

namespace {

// The meaning of a bit depends on the word. Bit 29 is topmost and bit 31 is covered in a CPU word,
// while in a scene or late word bit 31 marks a dither pair whose second index sits in bits 8 to
// 15. Bit 26 marks a drawn background or late pixel, bit 30 a CPU pixel that keeps the background
// out, and bit 25 is set only on output.
constexpr uint32_t kBit25 = 1U << 25;
constexpr uint32_t kBit26 = 1U << 26;
constexpr uint32_t kBit28 = 1U << 28;
constexpr uint32_t kBit29 = 1U << 29;
constexpr uint32_t kBit30 = 1U << 30;
constexpr uint32_t kBit31 = 1U << 31;

// Plain division rounds towards zero: -1 / 4 is 0, but here it is -1. The mosaic needs this for
// pixels left of or above its origin.
int64_t floor_div(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

uint32_t index_of(uint32_t word) {
  return word & 0xFF;
}

// A pair uses the tag's bits for its second index, so it counts as tag 0 and hud() never filters
// it.
uint32_t tag_of(uint32_t word) {
  return (word & kBit31) != 0 ? 0 : (word >> 8) & 0xFF;
}

struct Point {
  int64_t x = 0;
  int64_t y = 0;
};

// A colour as the float the picture holds before it becomes a byte.
struct Colour {
  std::array<float, 4> c{};
};

// The grid point's value after steps 1-6, and what the colour of MSAA inputs needs.
struct StepValue {
  uint32_t c = 0;
  // Index and tag of the CPU pixel after the world-only filter; the colour road starts from it
  // even when v has moved on.
  uint32_t base = 0;
  uint32_t v = 0;
  Point logical;
  Point q;
  Point sub;
  bool inside = false;
  // Scene position without mosaic; stays (0, 0) when q is outside the scene.
  Point n_at;  // N
  bool in_clip = false;
  bool background_condition = false;
  uint32_t b = 0;
  Point b_at;
  bool repaired = false;
  bool scene_condition = false;  // step 6's conditions with q' inside
  uint32_t n = 0;
  Point n_snapped_at;
};

class Reference {
 public:
  explicit Reference(const CompositeCase& in) : in_(in) {
    const Framebuffer& layer = in.cpu_layer;
    w_ = layer.width;
    h_ = layer.height;
    s_ = layer.scale == 0 ? 1 : layer.scale;
    sw_ = in.scene.width;
    sh_ = in.scene.height;
    ss_ = in.source_scale;
    m_ = mosaic_block(in.placement);
    // A zero first dimension means that the scene is its own reference size and the output is as
    // large as the CPU layer.
    if (in.dimensions[0] == 0) {
      rw_ = sw_;
      rh_ = sh_;
      ow_ = w_;
      oh_ = h_;
    } else {
      rw_ = in.dimensions[0];
      rh_ = in.dimensions[1];
      ow_ = in.dimensions[2];
      oh_ = in.dimensions[3];
    }
    for (size_t i = 0; i < size_t{w_} * h_; ++i) cpu_.push_back(reference_cpu_word(in, i));
    for (size_t i = 0; i < 256; ++i) {
      // A short palette repeats its last entry up to index 255, so it needs at least one entry.
      const Rgba8 entry = in.palette[std::min(i, in.palette.size() - 1)];
      palette_[i] = {entry.r, entry.g, entry.b, entry.a};
    }
    // Without a background margin_origin_ stays 0, so a nonzero origin also proves that
    // in_.background may be dereferenced.
    if (in.background) {
      bw_ = in.background->raster.width;
      bh_ = in.background->raster.height;
      margin_origin_ = in.background->margin_origin;
      margin_width_ = in.background->margin_width;
    }
  }

  CompositeResult run() {
    if (margin_origin_ != 0) edge_pass();
    CompositeResult out;
    out.width = ow_;
    out.height = oh_;
    const size_t pixels = size_t{ow_} * oh_;
    out.words.resize(pixels);
    out.surfaces.resize(pixels);
    if (!in_.scene.depth.empty()) out.depth.resize(pixels);
    if (!in_.scene.motion.empty()) out.motion.resize(pixels);
    out.rgba.resize(pixels * 4);
    for (uint32_t y = 0; y < oh_; ++y) {
      for (uint32_t x = 0; x < ow_; ++x) pixel(x, y, out);
    }
    return out;
  }

 private:
  // The CPU layer's word for grid point (x, y) of a (gw, gh) grid.
  uint32_t cpu_sample(int64_t x, int64_t y, uint32_t gw, uint32_t gh) const {
    // The jitter is given in CPU layer pixels and scaled to the grid. If either axis is nonzero,
    // both lose half a pixel, so small shifts change nothing: on equal 16-wide grids 0.75 becomes
    // 0.25 and column 1 samples floor(0.75) = 0, while 0.25 becomes -0.25 and gives floor(1.25) =
    // 1.
    float jx = in_.jitter[0] * static_cast<float>(gw) / static_cast<float>(w_);
    float jy = in_.jitter[1] * static_cast<float>(gh) / static_cast<float>(h_);
    if (jx != 0.0F || jy != 0.0F) {
      jx -= 0.5F;
      jy -= 0.5F;
    }
    const auto rx = static_cast<int64_t>(std::nearbyint(256.0F * jx));
    const auto ry = static_cast<int64_t>(std::nearbyint(256.0F * jy));
    const int64_t cx = std::clamp<int64_t>(floor_div(x * w_ * 256 - rx * w_, int64_t{gw} * 256), 0,
                                           int64_t{w_} - 1);
    const int64_t cy = std::clamp<int64_t>(floor_div(y * h_ * 256 - ry * h_, int64_t{gh} * 256), 0,
                                           int64_t{h_} - 1);
    return cpu_[static_cast<size_t>(cy * w_ + cx)];
  }

  bool inside(Point q) const {
    return q.x >= 0 && q.y >= 0 && q.x < int64_t{rw_ / ss_} && q.y < int64_t{rh_ / ss_};
  }

  Point scene_coordinate(Point q, Point sub, int64_t gx, int64_t gy, uint32_t gw,
                         uint32_t gh) const {
    // With mosaic the position must come from the snapped q; the float road below works from the
    // grid point and would ignore it.
    if (m_ > 1 || (rw_ == sw_ && rh_ == sh_)) {
      return {(q.x * ss_ + sub.x) * sw_ / rw_, (q.y * ss_ + sub.y) * sh_ / rh_};
    }
    const auto axis = [&](int64_t g, uint32_t size, uint32_t grid, int32_t offset, uint32_t source,
                          uint32_t reference) {
      // Maps the grid point's centre to a scene pixel. With size 16, grid 32, both scales 1, no
      // offset, source 8 and reference 16, point 5 gives 5.5 * 16 / 32 = 2.75, then 1.375, so
      // pixel 1.
      const float position = ((static_cast<float>(g) + 0.5F) * static_cast<float>(size) /
                                  static_cast<float>(grid) / static_cast<float>(s_) -
                              static_cast<float>(offset)) *
                             static_cast<float>(ss_) * static_cast<float>(source) /
                             static_cast<float>(reference);
      return std::clamp<int64_t>(static_cast<int64_t>(std::floor(position)), 0,
                                 int64_t{source} - 1);
    };
    return {axis(gx, w_, gw, in_.placement.offset_x, sw_, rw_),
            axis(gy, h_, gh, in_.placement.offset_y, sh_, rh_)};
  }

  uint32_t scene_word(Point at) const {
    return in_.scene.words[static_cast<size_t>(at.y * sw_ + at.x)];
  }
  uint32_t background_word(Point at) const {
    return in_.background->raster.words[static_cast<size_t>(at.y * bw_ + at.x)];
  }

  bool hud(uint32_t word) const {
    return in_.world_only && tag_of(word) == 1 && (word & kBit28) == 0;
  }
  bool shows(uint32_t word) const {
    // Index 0 is transparent, except for a pair when the scene scale is above 1, where its second
    // colour counts too.
    return (index_of(word) != 0 || (ss_ > 1 && (word & kBit31) != 0)) && !hud(word);
  }
  bool outside_band(int64_t column) const {
    return margin_origin_ != 0 &&
           (column < margin_origin_ || column >= int64_t{margin_origin_} + margin_width_);
  }

  // Steps 1 to 6 for grid point (gx, gy) of a (gw, gh) grid.
  StepValue steps_one_to_six(int64_t gx, int64_t gy, uint32_t gw, uint32_t gh) const {
    StepValue s;
    s.c = cpu_sample(gx, gy, gw, gh);
    const Point p{gx * w_ / gw, gy * h_ / gh};
    s.logical = {p.x / s_, p.y / s_};
    s.q = {s.logical.x - in_.placement.offset_x, s.logical.y - in_.placement.offset_y};
    // Picks the scene subpixel under the centre of the CPU subpixel. With s_ = 4 and ss_ = 2,
    // subpixels 0 to 3 give 0, 0, 1, 1; with s_ = 1 and ss_ = 2 the result is 1.
    s.sub = {std::min<int64_t>(ss_ - 1, ((p.x % s_) * 2 + 1) * ss_ / (2 * s_)),
             std::min<int64_t>(ss_ - 1, ((p.y % s_) * 2 + 1) * ss_ / (2 * s_))};
    s.inside = inside(s.q);
    if (s.inside) s.n_at = scene_coordinate(s.q, s.sub, gx, gy, gw, gh);
    const bool covered = (s.c & kBit31) != 0;
    const bool kept_out = (s.c & kBit30) != 0;

    s.base = s.c & 0xFFFF;
    if (in_.world_only && ((s.base >> 8) & 0xFF) == 1) s.base = 0;
    s.v = s.base;

    if (in_.background && !covered && !kept_out) {
      // Set even when bit 26 is clear, because an MSAA background is blended by its texel's alpha
      // and not by that bit.
      s.background_condition = true;
      s.b_at = {gx * bw_ / gw, gy * bh_ / gh};
      s.b = background_word(s.b_at);
      if ((s.b & kBit26) != 0) s.v = s.b & 0x1800FFFF;
    }

    // Runs before the scene, so a scene pixel may still cover the repaired margin. It reads edge_,
    // which is already filled: in repair mode edge_pass() returns without calling this method.
    if (margin_origin_ != 0 && in_.background->repair_margins && !covered && !kept_out &&
        outside_band(s.logical.x)) {
      const Point at{s.logical.x * s_ * bw_ / w_, s.logical.y * s_ * bh_ / h_};
      if (index_of(background_word(at)) == 0) {
        s.v = edge_[0] | 0x100;
        s.repaired = true;
      }
    }

    const LayerCompositeSettings& place = in_.placement;
    s.in_clip = s.logical.x >= place.clip_left && s.logical.x < place.clip_right &&
                s.logical.y >= place.clip_top && s.logical.y < place.clip_bottom;
    if (s.inside && s.in_clip && !covered) {
      Point snapped = s.q;
      if (m_ > 1) {
        const auto snap = [&](int64_t l, int32_t origin, int32_t offset) {
          // The remainder is never negative, so blocks keep their alignment on both sides of the
          // origin. With m_ = 4 and origin 2, l = 7 snaps to 6 and l = 1 snaps to -2, before the
          // offset is taken off.
          const int64_t remainder = l - origin - floor_div(l - origin, m_) * m_;
          return l - remainder - offset;
        };
        snapped = {snap(s.logical.x, place.origin_x, place.offset_x),
                   snap(s.logical.y, place.origin_y, place.offset_y)};
      }
      // A block whose top-left pixel falls outside the scene shows no scene at all, even where q
      // itself is inside.
      if (inside(snapped)) {
        s.scene_condition = true;
        s.n_snapped_at = m_ == 1 ? s.n_at : scene_coordinate(snapped, s.sub, gx, gy, gw, gh);
        s.n = scene_word(s.n_snapped_at);
        // Bit 31 is kept, unlike for the background, so that word_bytes() can still average a
        // scene pair.
        if (shows(s.n)) s.v = s.n & 0x9800FFFF;
      }
    }
    return s;
  }

  void edge_pass() {
    // Repairing needs no count: both sides take the background's index at the band's left edge in
    // row 0.
    if (in_.background->repair_margins) {
      const Point at{int64_t{margin_origin_} * s_ * bw_ / w_, 0};
      edge_[0] = edge_[1] = index_of(background_word(at));
      return;
    }
    std::array<std::array<uint32_t, 256>, 2> counts{};
    for (uint32_t r = 0; r < h_ / s_; ++r) {
      const int64_t y = int64_t{r} * s_;
      const int64_t left = int64_t{margin_origin_} * s_;
      // The last column inside the band: origin 4 and width 8 give logical columns 4 and 11 for
      // the two edges.
      const int64_t right = (int64_t{margin_origin_} + margin_width_ - 1) * s_;
      ++counts[0][index_of(steps_one_to_six(left, y, w_, h_).v)];
      ++counts[1][index_of(steps_one_to_six(right, y, w_, h_).v)];
    }
    for (size_t side = 0; side < 2; ++side) {
      uint32_t best = 0;
      for (uint32_t i = 1; i < 256; ++i) {
        // Strictly greater, so a tie keeps the lower index: eight rows of 9 and eight of 3 give 3.
        if (counts[side][i] > counts[side][best]) best = i;
      }
      edge_[side] = best;
    }
  }

  Colour palette_colour(uint32_t index) const {
    const auto& e = palette_[index];
    return {{e[0] / 255.0F, e[1] / 255.0F, e[2] / 255.0F, e[3] / 255.0F}};
  }

  // Step 13 as bytes.
  std::array<uint8_t, 4> word_bytes(uint32_t word) const {
    const auto& e = palette_[index_of(word)];
    std::array<uint8_t, 4> out{e[0], e[1], e[2], e[3]};
    if (ss_ > 1 && (word & kBit31) != 0) {
      const auto& second = palette_[(word >> 8) & 0xFF];
      for (size_t k = 0; k < 3; ++k)
        out[k] = static_cast<uint8_t>((uint32_t{e[k]} + second[k] + 1) / 2);
    }
    return out;
  }

  Colour word_colour(uint32_t word) const {
    const std::array<uint8_t, 4> bytes = word_bytes(word);
    return {{bytes[0] / 255.0F, bytes[1] / 255.0F, bytes[2] / 255.0F, bytes[3] / 255.0F}};
  }

  static Colour blend(const std::array<uint8_t, 4>& texel, const Colour& below) {
    Colour out;
    const float alpha = texel[3] / 255.0F;
    // The texel's colour is taken as already multiplied by its alpha. The sum may pass 1, which
    // to_bytes() clamps.
    for (size_t k = 0; k < 4; ++k) out.c[k] = texel[k] / 255.0F + below.c[k] * (1.0F - alpha);
    return out;
  }

  static std::array<uint8_t, 4> to_bytes(const Colour& colour) {
    std::array<uint8_t, 4> out{};
    for (size_t k = 0; k < 4; ++k)
      out[k] = static_cast<uint8_t>(std::lround(std::clamp(colour.c[k], 0.0F, 1.0F) * 255.0F));
    return out;
  }

  // Turns scene-pixel motion into output pixels; only the first two components are scaled. At
  // equal sizes with s_ = 1 and ss_ = 2, a motion of 4 becomes 2.
  Float4 scaled_motion(Float4 m) const {
    float fx = 0;
    float fy = 0;
    const float ratio = static_cast<float>(s_) / static_cast<float>(ss_);
    if (rw_ == sw_ && rh_ == sh_ && ow_ == w_ && oh_ == h_) {
      fx = fy = ratio;
    } else {
      fx = static_cast<float>(rw_) / static_cast<float>(sw_) * ratio *
           (static_cast<float>(ow_) / static_cast<float>(w_));
      fy = static_cast<float>(rh_) / static_cast<float>(sh_) * ratio *
           (static_cast<float>(oh_) / static_cast<float>(h_));
    }
    m[0] *= fx;
    m[1] *= fy;
    return m;
  }

  void pixel(uint32_t x, uint32_t y, CompositeResult& out) const {
    const StepValue s = steps_one_to_six(x, y, ow_, oh_);
    uint32_t v = s.v;
    const bool covered = (s.c & kBit31) != 0;
    // Outside the scene this is index 0, a harmless read as long as the scene has a word; the uses
    // of k below test s.inside.
    const size_t n_index = static_cast<size_t>(s.n_at.y * sw_ + s.n_at.x);

    // Step 7.
    const uint32_t k = in_.scene.words[n_index];
    uint32_t f = 0;
    // The scene's own bit 29 survives only while the pixel still shows that scene word's index and
    // tag.
    if (s.inside && !covered && (k & kBit29) != 0 && (k & 0xFFFF) == (v & 0xFFFF)) f = kBit29;
    if (s.inside) {
      // Bit 25 looks at the first subpixel of the logical pixel and ignores clip, coverage and
      // mosaic.
      const Point top{s.q.x * ss_ * sw_ / rw_, s.q.y * ss_ * sh_ / rh_};
      if (index_of(scene_word(top)) != 0) f |= kBit25;
    }

    // Step 8.
    float d = 0;
    Float4 m{};
    Float4 surface{};
    // Mosaic drops depth and motion, but the surface below is still taken, from the unsnapped
    // position and even where the scene word is transparent.
    if (s.inside && m_ == 1 && s.in_clip && !covered && shows(k)) {
      if (!in_.scene.depth.empty()) d = in_.scene.depth[n_index];
      if (!in_.scene.motion.empty()) m = scaled_motion(in_.scene.motion[n_index]);
    }
    if (!in_.scene.surfaces.empty() && s.inside && !covered && s.in_clip) {
      surface = in_.scene.surfaces[n_index];
      f |= k & 0x01FF0000;
    }
    const auto clear_scene_samples = [&] {
      // Bit 25 describes the scene underneath, so it outlives whatever is drawn on top.
      f &= kBit25;
      d = 0;
      m = {};
      surface = {};
    };

    // Step 9.
    const bool margin_fill =
        margin_origin_ != 0 && !in_.background->repair_margins && outside_band(s.logical.x);
    uint32_t side = 0;
    if (margin_fill) {
      // The pixel is known to be outside the band, so a column at or past the origin lies to its
      // right.
      side = in_.background->match_right_margin || s.logical.x >= margin_origin_ ? 1 : 0;
      v = edge_[side] | 0x100;
      clear_scene_samples();
    }

    // Step 10.
    uint32_t l = 0;
    Point l_at;
    if (in_.late) {
      l_at = {int64_t{x} * in_.late->width / ow_, int64_t{y} * in_.late->height / oh_};
      l = in_.late->words[static_cast<size_t>(l_at.y * in_.late->width + l_at.x)];
      if ((l & kBit26) != 0 && !hud(l)) {
        v = l & 0x9800FFFF;
        clear_scene_samples();
      }
    }

    // Step 11.
    const bool topmost = (s.c & kBit29) != 0;
    if (topmost) {
      // Taken from the unfiltered CPU word, so a topmost HUD pixel stays even in a world-only
      // composition.
      v = s.c & 0xFFFF;
      clear_scene_samples();
    }

    // Step 12.
    const size_t o = size_t{y} * ow_ + x;
    // A pair leaves only its first index: 0x80002805 is stored as 0x05, and bit 31 is never
    // written.
    out.words[o] = ((v & kBit31) != 0 ? v & 0xFF : v & 0xFFFF) | (v & 0x18000000) | f;
    out.surfaces[o] = surface;
    if (!out.depth.empty()) out.depth[o] = d;
    if (!out.motion.empty()) out.motion[o] = m;

    // Steps 13 and 14.
    const bool scene_msaa = !in_.scene.colours.empty();
    const bool late_msaa = in_.late && !in_.late->colours.empty();
    const bool background_msaa = in_.background && !in_.background->raster.colours.empty();
    std::array<uint8_t, 4> bytes{};
    if (!scene_msaa && !late_msaa && !background_msaa) {
      // Uses v and not the stored word, which has already lost the pair's second index.
      bytes = word_bytes(v);
    } else {
      // With MSAA the layers are gone through again as colours, in the same order as the words,
      // because a partly transparent texel needs the colour below it and not just the winning
      // word.
      Colour colour = word_colour(s.base);
      if (s.background_condition) {
        if (background_msaa) {
          const auto& texels = in_.background->raster.colours;
          colour = blend(texels[static_cast<size_t>(s.b_at.y * bw_ + s.b_at.x)], colour);
        } else if ((s.b & kBit26) != 0) {
          colour = palette_colour(index_of(s.b));
        }
      }
      if (s.repaired) colour = word_colour(edge_[0]);
      if (s.scene_condition && !hud(s.n)) {
        if (scene_msaa) {
          colour = blend(
              in_.scene.colours[static_cast<size_t>(s.n_snapped_at.y * sw_ + s.n_snapped_at.x)],
              colour);
        } else if (index_of(s.n) != 0 || (ss_ > 1 && (s.n & kBit31) != 0)) {
          colour = word_colour(s.n);
        }
      }
      if (margin_fill) colour = word_colour(edge_[side]);
      if (in_.late && !hud(l)) {
        if (late_msaa) {
          colour = blend(in_.late->colours[static_cast<size_t>(l_at.y * in_.late->width + l_at.x)],
                         colour);
        } else if ((l & kBit26) != 0) {
          colour = word_colour(l);
        }
      }
      if (topmost) colour = palette_colour(s.c & 0xFF);
      bytes = to_bytes(colour);
    }
    std::copy(bytes.begin(), bytes.end(), out.rgba.begin() + static_cast<ptrdiff_t>(o * 4));
  }

  // Only a reference, so the case must outlive this object; compose_reference() uses both within
  // one expression.
  const CompositeCase& in_;
  // Sizes are in physical pixels: w_ and h_ for the CPU layer, sw_ and sh_ for the scene, with s_
  // and ss_ as their scales.
  uint32_t w_ = 0, h_ = 0, s_ = 1, sw_ = 0, sh_ = 0, ss_ = 1, m_ = 1;
  uint32_t rw_ = 0, rh_ = 0, ow_ = 0, oh_ = 0, bw_ = 0, bh_ = 0;
  // In logical CPU layer columns; an origin of 0 means that there are no margins.
  uint32_t margin_origin_ = 0, margin_width_ = 0;
  std::vector<uint32_t> cpu_;
  std::array<std::array<uint8_t, 4>, 256> palette_{};
  // Palette index for the left and the right margin, written only by edge_pass().
  std::array<uint32_t, 2> edge_{};
};

}  // namespace

// An empty mask leaves its bit clear; a filled one must reach index i. Without tags bits 8 to 15
// stay 0.
uint32_t reference_cpu_word(const CompositeCase& composite, size_t i) {
  const Framebuffer& layer = composite.cpu_layer;
  uint32_t word = layer.pixels[i];
  if (layer.tags_enabled) word |= uint32_t{layer.layer_tags[i]} << 8;
  if (!composite.topmost.empty() && composite.topmost[i] != 0) word |= kBit29;
  if (composite.background && !composite.background->over_background.empty() &&
      composite.background->over_background[i] != 0) {
    word |= kBit30;
  }
  if (!composite.coverage.empty() && composite.coverage[i] != 0) word |= kBit31;
  return word;
}

CompositeResult compose_reference(const CompositeCase& composite) {
  return Reference(composite).run();
}

}  // namespace zorvane::render::testing
