/*
 * Blends mirror reflections into an RGBA frame, one block of pixels at a time. A pixel that still
 * shows its recorded surface first looks for a matching trace in its block's small cache. On a
 * miss, a view ray is followed to the nearest caster, reflected there and traced on to another
 * caster, the receiver plane or the background. The entry point checks the inputs, turns the dirty
 * rectangle into block rows and builds both ray structures before the rows start, because the rows
 * only read them. The rows share no mutable state but the RGBA bytes, and each writes just its own
 * pixels.
 */
#include "render/raylight/software_reflections.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>

#include "render/raylight/reflection_colours.h"
#include "render/shadows/eye_ray_bins.h"
#include "render/shadows/hierarchy_walker.h"
#include "render/shadows/quad_walker.h"
#include "render/workers/row_split.h"

namespace zorvane::render {

namespace {

using shadows::Scene;
using shadows::Vec3;

constexpr double kFar = 65536;
constexpr size_t kCacheEntries = 8;

// What a trace found for one surface: the sample it was made for, its unit normal, whether a
// colour was found and its blend (the surface's index is the sample's, so the tint is too).
struct CachedTrace {
  SurfaceSample sample;
  Vec3 normal;
  // False is a result too: it is cached, so that neighbours of a surface without a reflection do
  // not trace again.
  bool found = false;
  ReflectionMix mix{};
};

class BlockCache {
 public:
  // Only the count is reset; the old entries stay in the array, but find() does not look past
  // size_.
  void clear() { size_ = 0; }

  // A trace made for the same palette index at a similar depth (3 percent, at least one unit)
  // with nearly the same normal.
  const CachedTrace* find(const SurfaceSample& sample, const Vec3& normal) const {
    const float depth = sample.attributes[3];
    for (size_t i = 0; i < size_; ++i) {
      const CachedTrace& e = entries_[i];
      if (e.sample.index != sample.index) continue;
      // The tolerance follows the depth asked for: at depth 200 it is 6 units, while at depth 20
      // the 0.6 is raised to 1.
      if (std::abs(depth - e.sample.attributes[3]) > std::max(depth * 0.03F, 1.0F)) continue;
      // A cosine above 0.999 allows about 2.5 degrees between the normals. The first entry that
      // fits wins, not the closest, and a zero normal matches nothing because its dot product is
      // 0.
      if (dot(normal, e.normal) > 0.999) return &e;
    }
    return nullptr;
  }

  // Later misses are traced without being kept.
  void keep(const CachedTrace& trace) {
    if (size_ < kCacheEntries) entries_[size_++] = trace;
  }

 private:
  std::array<CachedTrace, kCacheEntries> entries_{};
  size_t size_ = 0;
};

// The unit normal of the last sample seen: neighbouring pixels of one flat face carry the same
// normal bits, so the square root and divisions are done once a face run.
class NormalMemo {
 public:
  // The reference is to the memo's own member, so it holds only until the next call with another
  // normal. Comparing bits instead of values costs at most a needless recomputation, as between 0
  // and -0.
  const Vec3& of(const SurfaceSample& sample) {
    if (std::memcmp(bits_, sample.attributes.data(), sizeof bits_) != 0) {
      std::memcpy(bits_, sample.attributes.data(), sizeof bits_);
      normal_ =
          shadows::unit_or_zero({sample.attributes[0], sample.attributes[1], sample.attributes[2]});
    }
    return normal_;
  }

 private:
  float bits_[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};  // no sample's bits at first
  Vec3 normal_;
};

// The product is taken in size_t so that large dimensions do not wrap in 32 bits. Tags are checked
// only when the frame has them enabled.
bool planes_match(const Framebuffer& frame) {
  const size_t pixels = size_t{frame.width} * frame.height;
  return frame.pixels.size() == pixels &&
         (!frame.tags_enabled || frame.layer_tags.size() == pixels);
}

bool valid_inputs(const SurfaceBuffer& surfaces, const Framebuffer& frame,
                  const Framebuffer* background, std::span<const Rgba8> palette,
                  const std::vector<uint8_t>& rgba, const SoftwareReflectionSettings& settings) {
  if (settings.quality == 0 || settings.strength == 0) return false;
  if (surfaces.dirty_x0 >= surfaces.dirty_x1 || surfaces.dirty_y0 >= surfaces.dirty_y1)
    return false;
  if (surfaces.samples.size() != size_t{surfaces.width} * surfaces.height) return false;
  if (palette.size() < 256 || !frame.tags_enabled || !planes_match(frame)) return false;
  // The background is measured against its own dimensions, so it may differ in size from the
  // frame.
  if (background != nullptr && !planes_match(*background)) return false;
  if (rgba.size() != size_t{frame.width} * frame.height * 4) return false;
  const shadows::Camera& c = settings.camera;
  // Zero is replaced before the test, so it passes as "same as focal_x", while a negative or NaN
  // focal_y is refused.
  const double fy = c.focal_y == 0 ? c.focal_x : c.focal_y;
  return c.focal_x > 0 && std::isfinite(c.focal_x) && fy > 0 && std::isfinite(fy) &&
         std::isfinite(c.center_x) && std::isfinite(c.center_y);
}

// Holds references to nearly everything it is given, so it must not outlive the caller's objects.
// block_row may run on several threads at once because different rows cover different pixels of
// rgba_.
class ReflectionJob {
 public:
  ReflectionJob(const shadows::HierarchyWalker& walker, const shadows::QuadWalker& quads,
                const shadows::EyeRayBins& eye, const SurfaceBuffer& surfaces,
                const Framebuffer& frame, std::span<const Rgba8> palette,
                std::vector<uint8_t>& rgba, const SoftwareReflectionSettings& settings,
                const BackgroundView& view)
      : walker_(walker),
        quads_(quads),
        eye_(eye),
        surfaces_(surfaces),
        frame_(frame),
        palette_(palette),
        rgba_(rgba),
        settings_(settings),
        view_(view) {}

  // Blocks of `size` pixels starting at column `left`, up to `right`, in block row `row`. The
  // block arithmetic is 64-bit so that no scale can wrap it.
  void block_row(uint64_t row, uint64_t size, uint64_t left, uint64_t right) const {
    // Both helpers are local to the call, so threads do not share them. The cache is emptied for
    // each block, but the memo can live on, as a normal depends on nothing but the sample's bits.
    BlockCache cache;
    NormalMemo normals;
    const uint64_t top = row * size;
    const uint64_t bottom = std::min<uint64_t>(top + size, frame_.height);
    for (uint64_t bx = left; bx < right; bx += size) {
      cache.clear();
      const uint64_t end_x = std::min<uint64_t>(bx + size, frame_.width);
      for (uint64_t y = top; y < bottom; ++y) {
        for (uint64_t x = bx; x < end_x; ++x) {
          pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y), cache, normals);
        }
      }
    }
  }

 private:
  void pixel(uint32_t x, uint32_t y, BlockCache& cache, NormalMemo& normals) const {
    // Signed 64-bit, because an offset may exceed the pixel's coordinate and give a negative
    // position, which contains() has to see as such.
    const int64_t sx = int64_t{x} - settings_.offset_x, sy = int64_t{y} - settings_.offset_y;
    if (!surfaces_.contains(sx, sy)) return;
    const size_t i = size_t{y} * frame_.width + x;
    const uint8_t tag = frame_.layer_tags[i];
    if (tag != static_cast<uint8_t>(PixelLayer::Model) &&
        tag != static_cast<uint8_t>(PixelLayer::Textured)) {
      return;
    }
    const SurfaceSample& sample =
        surfaces_.samples[static_cast<size_t>(sy) * surfaces_.width + static_cast<size_t>(sx)];
    // A pixel since painted over with another index no longer shows the recorded surface and keeps
    // its colour.
    if (sample.written == 0 || frame_.pixels[i] != sample.index) return;
    const float depth = sample.attributes[3];
    // Written as a negation so that a NaN depth is turned away as well.
    if (!(depth > 0) || !std::isfinite(depth)) return;

    const Vec3& normal = normals.of(sample);
    const CachedTrace* hit = cache.find(sample, normal);
    CachedTrace traced;
    if (hit == nullptr) {
      traced = {sample, normal, false, {}};
      if (const std::optional<Rgba8> found = trace(x, y)) {
        traced.found = true;
        traced.mix =
            reflection_mix(*found, palette_[sample.index], settings_.material, settings_.strength);
      }
      cache.keep(traced);
      // Points at the local copy, not into the cache, since keep() drops the trace when the cache
      // is full.
      hit = &traced;
    }
    if (hit->found) mix_reflection(&rgba_[i * 4], hit->mix);
  }

  // The eye is the origin and d has z = 1, so the primary distance t is a depth and d * t is the
  // point hit. Returns nothing when the view ray meets no caster.
  std::optional<Rgba8> trace(uint32_t x, uint32_t y) const {
    const Vec3 d{(x + 0.5 - settings_.offset_x - view_.center_x) / view_.focal_x,
                 (y + 0.5 - settings_.offset_y - view_.center_y) / view_.focal_y, 1};
    const auto primary = eye_.nearest_hit(d, 1, kFar, true);
    if (!primary) return std::nullopt;
    const shadows::Triangle& caster = walker_.scene().triangles[primary->triangle];
    // The mirror uses the flat normal of the triangle hit, not the sample's normal, which serves
    // only to match cache entries.
    Vec3 m = shadows::unit_or_zero(cross(caster.b - caster.a, caster.c - caster.a));
    const Vec3 u = shadows::unit_or_zero(d);
    const double t = primary->distance;
    // Grows with distance to stay above rounding error: 0.2 at t = 20000, and never below 0.1. It
    // both lifts the origin off the caster and sets the shortest reflected hit.
    const double bias = std::max(t * 1e-5, 0.1);
    // The normal is turned towards the eye whatever the triangle's winding; otherwise the bias
    // would push the origin behind the surface.
    if (dot(m, u) > 0) m = m * -1;
    const Vec3 o = d * t + m * bias;
    const Vec3 r = u - m * (2 * dot(u, m));

    std::optional<double> plane;
    if (settings_.receiver) {
      const double facing = dot(r, settings_.receiver->normal);
      // A ray almost parallel to the plane counts as missing it, which also keeps the division
      // below from blowing up.
      if (std::abs(facing) > 1e-10) {
        const double tp = dot(settings_.receiver->point - o, settings_.receiver->normal) / facing;
        if (bias < tp && tp < kFar) plane = tp;
      }
    }
    // The plane's distance caps the search, so a caster beyond the ground is not taken.
    if (const auto hit = quads_.nearest_hit(o, r, bias, plane.value_or(kFar), true)) {
      const shadows::Triangle& seen = walker_.scene().triangles[hit->triangle];
      const Rgba8 a = palette_[seen.colour], b = palette_[seen.dither_colour];
      return Rgba8{static_cast<uint8_t>((a.r + b.r) / 2), static_cast<uint8_t>((a.g + b.g) / 2),
                   static_cast<uint8_t>((a.b + b.b) / 2), 255};
    }
    if (!plane) return view_.colour(r);
    // The ground's colour is looked up in the direction from the eye to the point met, not along
    // the reflected ray.
    return view_.colour(shadows::unit_or_zero(o + r * *plane));
  }

  const shadows::HierarchyWalker& walker_;
  const shadows::QuadWalker& quads_;
  const shadows::EyeRayBins& eye_;
  const SurfaceBuffer& surfaces_;
  const Framebuffer& frame_;
  std::span<const Rgba8> palette_;
  std::vector<uint8_t>& rgba_;
  const SoftwareReflectionSettings& settings_;
  const BackgroundView& view_;
};

}  // namespace

void apply_software_reflections(const Scene& scene, const SurfaceBuffer& surfaces,
                                const Framebuffer& frame, const Framebuffer* background,
                                std::span<const Rgba8> palette, std::vector<uint8_t>& rgba,
                                SoftwareReflectionSettings settings, RowWorkers* workers) {
  if (!valid_inputs(surfaces, frame, background, palette, rgba, settings)) return;
  const SkyGradient sky = make_sky_gradient(background, palette);
  const shadows::Camera& c = settings.camera;
  const BackgroundView view{background,
                            palette,
                            sky,
                            c.focal_x,
                            c.focal_y == 0 ? c.focal_x : c.focal_y,
                            c.center_x,
                            c.center_y,
                            settings.offset_x,
                            settings.offset_y};

  const uint32_t shift = settings.quality == 1 ? 2 : settings.quality == 2 ? 1 : 0;
  // With scale 3, qualities 1, 2 and 3 give blocks of 12, 6 and 3 pixels. Scale 0 counts as 1,
  // since size is a divisor below.
  const uint64_t size = uint64_t{std::max(frame.scale, 1U)} << shift;
  const auto clamped = [](int64_t v, uint32_t limit) {
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, limit));
  };
  const uint32_t left = clamped(int64_t{surfaces.dirty_x0} + settings.offset_x, frame.width);
  const uint32_t right = clamped(int64_t{surfaces.dirty_x1} + settings.offset_x, frame.width);
  const uint32_t top = clamped(int64_t{surfaces.dirty_y0} + settings.offset_y, frame.height);
  const uint32_t bottom = clamped(int64_t{surfaces.dirty_y1} + settings.offset_y, frame.height);
  const uint64_t first_row = top / size;
  const uint64_t end_row = (bottom + size - 1) / size;
  if (end_row <= first_row) return;

  // Blocks stay on a grid fixed to the frame's origin, so a moving dirty rectangle does not shift
  // them: left 10 with size 4 starts at 8.
  const uint64_t block_left = left - left % size;
  // The eye's bins cover the rays of every pixel of the blocks.
  const shadows::HierarchyWalker walker(scene);
  // Must stay the same formula as the ray direction in trace(), or rays could fall outside the
  // window the bins were built for.
  const auto slope = [&](double pixel, int32_t offset, double centre, double focal) {
    return (pixel + 0.5 - offset - centre) / focal;
  };
  const shadows::SlopeWindow window{
      slope(block_left, settings.offset_x, view.center_x, view.focal_x),
      slope(static_cast<double>(first_row * size), settings.offset_y, view.center_y, view.focal_y),
      slope(static_cast<double>(frame.width) - 1, settings.offset_x, view.center_x, view.focal_x),
      slope(static_cast<double>(frame.height) - 1, settings.offset_y, view.center_y, view.focal_y)};
  // The primary rays' bins and the reflected rays' four-wide hierarchy are independent: each
  // goes to whichever thread is free, the bins (the larger) first.
  std::optional<shadows::EyeRayBins> eye;
  std::optional<shadows::QuadWalker> quads;
  // Each task fills its own optional, and both must be filled before the job dereferences them.
  run_bands_claimed(workers, 2, 1, [&](uint32_t first, uint32_t end) {
    for (uint32_t task = first; task < end; ++task) {
      if (task == 0) {
        eye.emplace(walker, window, 1);
      } else {
        quads.emplace(walker);
      }
    }
  });
  const ReflectionJob job(walker, *quads, *eye, surfaces, frame, palette, rgba, settings, view);
  const auto rows = [&](uint32_t first, uint32_t end) {
    for (uint64_t row = first; row < end; ++row) {
      job.block_row(first_row + row, size, block_left, right);
    }
  };
  // Bands count from 0, so the lambda adds first_row back. The cast loses nothing, as there are no
  // more block rows than frame lines.
  run_bands_claimed(workers, static_cast<uint32_t>(end_row - first_row), 1, rows);
}

}  // namespace zorvane::render
