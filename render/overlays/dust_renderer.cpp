/*
 * Projects a cloud of points around the eye onto the framebuffer as one or two coloured pixels
 * each. draw() does this at once, while prepare_dust() copies points, colours, transform and
 * camera into a frame that draw_dust_frame() passes to the same draw_points(). pack_dust_points()
 * stops at the wrapped eye-relative offsets, before any camera matrix or projection. The
 * constructor keeps a pointer to the ROM image, so that image has to outlive the renderer's use of
 * it.
 */
#include "render/overlays/dust_renderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"

namespace zorvane::render {

namespace {

constexpr double kDustNearestDepth = 256.0;
constexpr double kFarthestDepth = 4095.0;
constexpr double kTwoPixelDepth = 1024.0;  // nearer points are drawn two pixels large
constexpr uint8_t kStarColourBase = 112;

// The offset from the eye along one axis, wrapped into [-32768, 32768) as the 16-bit world
// wraps, but kept fractional.
double wrapped_offset(double point, double eye) {
  // A point at 32000 seen from -32000 lies 64000 away, which folds to -1536. Removing whole turns
  // first leaves less than one turn, so a single correction is enough even for an eye far outside
  // the 16-bit range.
  double d = point - eye;
  d -= 65536.0 * std::trunc(d / 65536.0);
  if (d >= 32768.0) {
    d -= 65536.0;
  } else if (d < -32768.0) {
    d += 65536.0;
  }
  return d;
}

std::array<double, 3> relative_offset(const simulation::DustPoint& point,
                                      const timing::RenderTransform& transform) {
  return {wrapped_offset(point.x, transform.position[0]),
          wrapped_offset(point.y, transform.position[1]),
          wrapped_offset(point.z, transform.position[2])};
}

bool excluded(int64_t x, int32_t left, int32_t right) {
  return x >= left && x < right;
}

void draw_points(std::span<const simulation::DustPoint> points,
                 const std::array<uint8_t, 64>& colours, const timing::RenderTransform& transform,
                 const simulation::MatrixQ15& m, Framebuffer& target, int32_t offset_x,
                 int32_t offset_y, int32_t exclude_left, int32_t exclude_right) {
  const ScopedPixelLayer layer(target, PixelLayer::Dust);
  const int64_t width = target.logical_width(), height = target.logical_height();
  const size_t n = points.size();
  for (size_t i = 0; i < n; ++i) {
    const auto [rx, ry, rz] = relative_offset(points[i], transform);
    // Each camera axis uses every third element of m, in which 32768 stands for 1.
    const double depth = (m[2] * rx + m[5] * ry + m[8] * rz) / 32768.0;
    if (!(depth >= kDustNearestDepth)) continue;  // also drops a NaN from a non-finite eye
    // Capping at 4095 keeps the band below at 15 or less, so the colour index stays within the 64
    // entries; farther points are projected as if at this depth.
    const double w = std::min(depth, kFarthestDepth);
    const double cx = (m[0] * rx + m[3] * ry + m[6] * rz) / 32768.0;
    const double cy = (m[1] * rx + m[4] * ry + m[7] * rz) / 32768.0;
    // Casting a non-finite double to an integer is undefined, so such points are dropped first.
    if (!std::isfinite(cx) || !std::isfinite(cy)) continue;
    // With cx 100, w 512, no offset and a width of 256, the column is 50 + 128 = 178.
    const int64_t x = static_cast<int64_t>(std::trunc(cx * 256.0 / w)) + offset_x + width / 2;
    const int64_t y = static_cast<int64_t>(std::trunc(cy * 256.0 / w)) + offset_y + height / 2;
    if (x < 0 || y < 0 || x >= width || y >= height) continue;
    // Four twinkle phases cycle through the points, sixteen bands darken with depth.
    const size_t band = static_cast<size_t>(w / 256.0);
    // With n = 5, point 0 has phase 1, and at depth 600 it falls in band 2, so it takes entry 18.
    // The phase counts back from n, so a change in the number of points can shift the colours.
    const auto colour = static_cast<uint8_t>(colours[((n - i) % 4) * 16 + band] + kStarColourBase);
    if (!excluded(x, exclude_left, exclude_right)) {
      target.set(static_cast<int32_t>(x), static_cast<int32_t>(y), colour);
    }
    // Each pixel is tested by its own column: a point exactly at exclude_left loses its first
    // pixel but can keep the second, one column to the left.
    if (depth < kTwoPixelDepth && !excluded(x - 1, exclude_left, exclude_right)) {
      target.set(static_cast<int32_t>(x - 1), static_cast<int32_t>(y + 1), colour);
    }
  }
}

}  // namespace

DustRenderer::DustRenderer(const assets::RomImage& rom, const assets::SymbolMap& symbols)
    : rom_(&rom),
      star_colours_(
          symbols.require("STAR_COLS", assets::SymbolSpace::kRom, "missing dust ROM symbol: ")) {}

std::array<uint8_t, 64> DustRenderer::read_colours() const {
  std::array<uint8_t, 64> colours{};
  for (uint32_t i = 0; i < colours.size(); ++i) colours[i] = rom_->read8(star_colours_ + i);
  return colours;
}

DustRenderer::DustFrame DustRenderer::prepare_dust(std::span<const simulation::DustPoint> dust,
                                                   uint64_t count,
                                                   const timing::RenderTransform& transform,
                                                   const simulation::MatrixQ15& camera) const {
  // The smallest of the three limits wins, so a count larger than the span reads nothing past its
  // end.
  const size_t used = std::min<uint64_t>({count, kMaxDustPoints, dust.size()});
  DustFrame frame;
  frame.points.assign(dust.begin(), dust.begin() + static_cast<ptrdiff_t>(used));
  frame.colours = read_colours();
  frame.transform = transform;
  frame.camera = camera;
  return frame;
}

void DustRenderer::draw_dust_frame(const DustFrame& frame, Framebuffer& target) {
  // A hand-made frame may hold more points than the field has; the field's cap holds here too.
  const auto points = std::span(frame.points).first(std::min(frame.points.size(), kMaxDustPoints));
  draw_points(points, frame.colours, frame.transform, frame.camera, target, frame.offset_x,
              frame.offset_y, frame.exclude_left, frame.exclude_right);
}

void DustRenderer::draw(std::span<const simulation::DustPoint> dust, uint64_t count,
                        const timing::RenderTransform& transform,
                        const simulation::MatrixQ15& camera, Framebuffer& target, int32_t offset_x,
                        int32_t offset_y, int32_t exclude_left, int32_t exclude_right) const {
  const size_t used = std::min<uint64_t>({count, kMaxDustPoints, dust.size()});
  draw_points(dust.first(used), read_colours(), transform, camera, target, offset_x, offset_y,
              exclude_left, exclude_right);
}

std::vector<std::array<double, 4>> DustRenderer::pack_dust_points(const DustFrame& frame) {
  const auto& eye = frame.transform.position;
  // Drawing drops points it cannot project and shortens an overlong frame; packing instead throws
  // for a non-finite eye or a frame above the cap.
  if (frame.points.size() > kMaxDustPoints ||
      !std::all_of(eye.begin(), eye.end(), [](double v) { return std::isfinite(v); })) {
    throw std::invalid_argument("Invalid dust snapshot");
  }
  std::vector<std::array<double, 4>> packed;
  packed.reserve(frame.points.size());
  for (const simulation::DustPoint& point : frame.points) {
    const auto [x, y, z] = relative_offset(point, frame.transform);
    packed.push_back({x, y, z, 0.0});
  }
  return packed;
}

}  // namespace zorvane::render
