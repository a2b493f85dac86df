/*
 * Resamples a frame as if the view had turned by a small rotation. For an output pixel the code
 * casts a ray through a pinhole camera, turns it by the matrix and projects it back to a source
 * position, so the turned picture has no holes. The crop search runs the same mapping on the four
 * corners and settles the zoom before any pixel is computed. Rows are independent of one another,
 * which lets workers share them.
 */
#include "render/presentation/camera_warp.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zorvane::render {
namespace {

constexpr double kMinDepth = 1e-6;
constexpr int kCropSteps = 24;

struct View {
  double centre_x;
  double centre_y;
  double focal_x;
  double focal_y;
  double zoom;
  // Held by reference, so the matrix must outlive the view.
  const CameraMatrix& m;

  // The source position seen by output pixel (x, y); none when the ray does not reach it.
  std::optional<std::array<double, 2>> source_of(double x, double y) const {
    // Dividing by the zoom pulls the ray towards the centre: at 1.25, a pixel 100 from the centre
    // reads as one 80 from it.
    const double e = (x - centre_x) / zoom / focal_x;
    const double f = (y - centre_y) / zoom / focal_y;
    const double X = m[0] * e + m[1] * f + m[2];
    const double Y = m[3] * e + m[4] * f + m[5];
    const double Z = m[6] * e + m[7] * f + m[8];
    // A point at or behind the eye would divide by zero or project mirrored, so it counts as not
    // reached.
    if (!std::isfinite(X) || !std::isfinite(Y) || !std::isfinite(Z) || Z <= kMinDepth) {
      return std::nullopt;
    }
    return std::array<double, 2>{X * focal_x / Z + centre_x, Y * focal_y / Z + centre_y};
  }
};

bool usable_focal(double focal) {
  return std::isfinite(focal) && focal > 0;
}

bool zoom_fits(uint32_t width, uint32_t height, double focal_x, double focal_y,
               const CameraMatrix& matrix, double zoom) {
  if (!usable_focal(focal_x) || !usable_focal(focal_y)) return false;
  const double right = width - 1.0;
  const double bottom = height - 1.0;
  const View view{right / 2, bottom / 2, focal_x, focal_y, zoom, matrix};
  // Four corners are enough: with positive depths the mapping keeps lines straight, so the rest of
  // the output lands inside the quadrilateral they span.
  const double corners[4][2] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};
  for (const auto& [x, y] : corners) {
    const auto source = view.source_of(x, y);
    if (!source || (*source)[0] < 0 || (*source)[0] > right || (*source)[1] < 0 ||
        (*source)[1] > bottom) {
      return false;
    }
  }
  return true;
}

}  // namespace

CameraMatrix camera_response_matrix(const CameraResponsePose& pose) {
  const double sa = std::sin(pose.x), ca = std::cos(pose.x);
  const double sb = std::sin(pose.y), cb = std::cos(pose.y);
  const double sc = std::sin(pose.z), cc = std::cos(pose.z);
  return {cb * cc,
          cb * sc,
          -sb,
          sa * sb * cc - ca * sc,
          sa * sb * sc + ca * cc,
          sa * cb,
          ca * sb * cc + sa * sc,
          ca * sb * sc - sa * cc,
          ca * cb};
}

std::optional<double> camera_response_crop(uint32_t width, uint32_t height, double focal_x,
                                           double focal_y, const CameraMatrix& matrix) {
  if (width <= 1 || height <= 1) return std::nullopt;
  const auto fits = [&](double zoom) {
    return zoom_fits(width, height, focal_x, focal_y, matrix, zoom);
  };
  // Testing the largest zoom first gives the search an upper end that is known to fit; an unusable
  // focal length also ends here.
  if (!fits(kMaxCameraZoom)) return std::nullopt;
  if (fits(1.0)) return 1.0;
  double low = 1.0;
  double high = kMaxCameraZoom;
  // Throughout, `low` does not fit and `high` does, so returning `high` gives a zoom that passed
  // the test. The remaining interval is 0.25 / 2^24, about 1.5e-8.
  for (int step = 0; step < kCropSteps; ++step) {
    const double mid = (low + high) / 2;
    (fits(mid) ? high : low) = mid;
  }
  return high;
}

bool apply_camera_response(std::span<const uint8_t> source, std::vector<uint8_t>& output,
                           uint32_t width, uint32_t height, double focal_x, double focal_y,
                           const CameraResponsePose& pose, RowWorkers* workers) {
  if (width <= 1 || height <= 1 || source.size() != size_t{width} * height * 4 ||
      !std::isfinite(pose.x) || !std::isfinite(pose.y) || !std::isfinite(pose.z) ||
      !usable_focal(focal_x) || !usable_focal(focal_y)) {
    return false;
  }
  if (pose == CameraResponsePose{}) {
    // When both share storage the pixels are already in place, and a vector must not be assigned
    // from its own range.
    if (output.data() != source.data()) output.assign(source.begin(), source.end());
    return true;
  }
  const CameraMatrix matrix = camera_response_matrix(pose);
  const std::optional<double> zoom = camera_response_crop(width, height, focal_x, focal_y, matrix);
  if (!zoom) return false;

  const double right = width - 1.0;
  const double bottom = height - 1.0;
  const View view{right / 2, bottom / 2, focal_x, focal_y, *zoom, matrix};
  // A separate image is needed because sampling reads unwarped neighbours while rows are written,
  // and because a failure must leave `output` as it was.
  std::vector<uint8_t> image(source.size());
  // Shared by the row jobs: once one fails, the others stop at their next row.
  std::atomic<bool> failed = false;
  const auto rows = [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end && !failed; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const auto point = view.source_of(x, y);
        if (!point) {
          failed = true;
          return;
        }
        // Absorbs rounding that lands a hair outside the frame. At the right edge x0 and x1 are
        // both width - 1 and fx is 0, so nothing is read past the row.
        const double sx = std::clamp((*point)[0], 0.0, right);
        const double sy = std::clamp((*point)[1], 0.0, bottom);
        const auto x0 = static_cast<uint32_t>(sx);
        const auto y0 = static_cast<uint32_t>(sy);
        const uint32_t x1 = std::min(x0 + 1, width - 1);
        const uint32_t y1 = std::min(y0 + 1, height - 1);
        const double fx = sx - x0;
        const double fy = sy - y0;
        const uint8_t* p00 = &source[4 * (size_t{y0} * width + x0)];
        const uint8_t* p10 = &source[4 * (size_t{y0} * width + x1)];
        const uint8_t* p01 = &source[4 * (size_t{y1} * width + x0)];
        const uint8_t* p11 = &source[4 * (size_t{y1} * width + x1)];
        uint8_t* out = &image[4 * (size_t{y} * width + x)];
        for (int k = 0; k < 4; ++k) {
          // The four weights are not negative and sum to 1, so the result fits a byte: 100 and 200
          // at fx 0.25, fy 0 give 125. Alpha is blended as well.
          const double value =
              (p00[k] * (1 - fx) + p10[k] * fx) * (1 - fy) + (p01[k] * (1 - fx) + p11[k] * fx) * fy;
          out[k] = static_cast<uint8_t>(std::round(value));
        }
      }
    }
  };
  if (workers != nullptr) {
    workers->parallel_rows(height, rows);
  } else {
    rows(0, height);
  }
  if (failed) return false;
  // This replaces the buffer of `output`, so a `source` span over the old one must not be read
  // afterwards.
  output = std::move(image);
  return true;
}

}  // namespace zorvane::render
