#include "render/raylight/shadow_mask.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "render/shadows/direction_bins.h"
#include "render/shadows/eye_visibility.h"
#include "render/shadows/hierarchy_walker.h"
#include "render/workers/row_split.h"

namespace zorvane::render::shadows {

namespace {

constexpr double kGoldenAngle = 2.399963229728653;
constexpr double kShadowRayFar = 65536;
// Receiver points farther out than this are answered by the hierarchy walk: the bins' rounding
// margins grow with the distance of the ray origins they must serve.
constexpr double kBinnedReach = 1 << 20;

bool valid_range(const PrimaryRayRange& range) {
  return std::isfinite(range.near) && std::isfinite(range.far) && range.near >= 0 &&
         range.far <= std::numeric_limits<float>::max() && range.far > range.near;
}

// Besides the positive focal lengths, a finite focal length and centre: a non-finite one would
// send every primary ray off as NaN or infinity.
bool valid_projection(const Camera& camera) {
  const double fy = camera.focal_y == 0 ? camera.focal_x : camera.focal_y;
  return camera.focal_x > 0 && std::isfinite(camera.focal_x) && fy > 0 && std::isfinite(fy) &&
         std::isfinite(camera.center_x) && std::isfinite(camera.center_y);
}

bool valid_light(const Vec3& light) {
  const double l = length(light);
  return std::isfinite(l) && l > 1e-10;
}

// The largest coordinate a receiver point of this camera and range can have: the depth times the
// widest slope of its rays.
double receiver_reach(const Camera& camera, double fy, double far) {
  const double fx = camera.focal_x;
  const double slope = std::max({std::abs((0.5 - camera.center_x) / fx),
                                 std::abs((camera.width - 0.5 - camera.center_x) / fx),
                                 std::abs((0.5 - camera.center_y) / fy),
                                 std::abs((camera.height - 0.5 - camera.center_y) / fy), 1.0});
  return std::min(far * slope, kBinnedReach);
}

// A receiver point of one pixel and where its shadow rays start; none without a receiver.
struct Receiver {
  Vec3 point;
  double bias = 0;
  bool present = false;
};

struct MaskJob {
  const Camera& camera;
  const std::optional<ReceiverPlane>& receiver;
  const EyeVisibility* eye;  // null when only the plane receives
  const std::vector<std::optional<DirectionBins>>& samples;
  PrimaryRayRange range;
  std::vector<uint8_t>& mask;

  // A band's receivers are found first, then each light sample runs over all of them, so one
  // sample's bins serve a band of neighbouring points before the next sample's are read (the
  // samples' bins together outgrow the caches).
  void rows(uint32_t first, uint32_t end) const {
    // The mask value of each count of blocked samples, without a division per pixel.
    std::array<uint8_t, kMaxLightSamples + 1> shades{};
    const auto count = static_cast<uint32_t>(samples.size());
    for (uint32_t blocked = 0; blocked <= count && blocked <= kMaxLightSamples; ++blocked) {
      shades[blocked] = static_cast<uint8_t>(kFullShadow * blocked / count);
    }
    const size_t most = size_t{camera.width} * std::min(end - first, EyeVisibility::kBandRows);
    std::vector<Vec3> points;
    std::vector<double> biases;
    std::vector<size_t> pixels;
    std::vector<uint32_t> counts;
    points.reserve(most);
    biases.reserve(most);
    pixels.reserve(most);
    counts.reserve(most);
    const auto keep = [&](uint32_t x, uint32_t y, const Receiver& found) {
      // Pixels without a receiver keep the 0 the mask starts with.
      if (found.present) {
        points.push_back(found.point);
        biases.push_back(found.bias);
        pixels.push_back(size_t{y} * camera.width + x);
      }
      if (x + 1 < camera.width || ((y + 1) % EyeVisibility::kBandRows != 0 && y + 1 < end)) {
        return;
      }
      counts.assign(points.size(), 0);
      for (const std::optional<DirectionBins>& light : samples) {
        light->count_occluded(points, biases, kShadowRayFar, counts);
      }
      for (size_t k = 0; k < pixels.size(); ++k) mask[pixels[k]] = shades[counts[k]];
      points.clear();
      biases.clear();
      pixels.clear();
    };
    if (eye == nullptr) {
      for (uint32_t y = first; y < end; ++y) {
        for (uint32_t x = 0; x < camera.width; ++x) {
          keep(x, y, find(x, y, {camera.primary_direction(x, y)}));
        }
      }
      return;
    }
    eye->rows(first, end, [&](uint32_t x, uint32_t y, const EyeVisibility::Sample& sample) {
      keep(x, y, find(x, y, sample));
    });
  }

  Receiver find(uint32_t x, uint32_t y, const EyeVisibility::Sample& sample) const {
    const Vec3& d = sample.direction;
    std::optional<double> plane;
    if (receiver) {
      const std::optional<double> t = receiver->distance(d);
      if (t && *t > range.near && *t < range.far) plane = t;
    }
    std::optional<double> depth = plane;
    if (eye != nullptr) {
      const auto hit = eye->resolve(x, y, sample, plane.value_or(range.far));
      if (hit) depth = hit->distance;
    }
    if (!depth) return {};
    return {d * *depth, std::max(*depth * 1e-5, 0.1), true};
  }
};

}  // namespace

LightCone light_cone(uint32_t quality, uint32_t softness) {
  if (softness == 0) return {1, 0};
  const uint32_t samples = quality == 1 ? 4 : quality == 3 ? 16 : 8;
  const double radius = softness == 1 ? 0.0075 : softness == 3 ? 0.03 : 0.015;
  return {samples, radius};
}

std::vector<Vec3> light_sample_directions(const Vec3& light, LightCone cone,
                                          bool float_directions) {
  const Vec3 l = light * (1 / length(light));
  const Vec3 reference = std::abs(l.y) < 0.9 ? Vec3{0, 1, 0} : Vec3{1, 0, 0};
  const Vec3 t = unit_or_zero(cross(l, reference));
  const Vec3 b = cross(l, t);
  std::vector<Vec3> directions;
  directions.reserve(cone.samples);
  for (uint32_t i = 0; i < cone.samples; ++i) {
    const double r = std::sqrt((i + 0.5) / cone.samples) * cone.radius;
    const double angle = i * kGoldenAngle;
    Vec3 d = unit_or_zero(l + t * (r * std::cos(angle)) + b * (r * std::sin(angle)));
    if (float_directions) {
      d = {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)};
    }
    directions.push_back(d);
  }
  return directions;
}

void render_mask(const Scene& scene, Camera camera, const Vec3& light,
                 const std::optional<ReceiverPlane>& receiver, std::vector<uint8_t>& mask,
                 RowWorkers* workers, bool float_directions, bool receiver_only,
                 const std::optional<PrimaryRayRange>& range) {
  mask.assign(size_t{camera.width} * camera.height, 0);
  const PrimaryRayRange depths = range.value_or(PrimaryRayRange{});
  if (!valid_range(depths) || (receiver_only && !receiver)) return;
  if (!valid_projection(camera) || !valid_light(light)) return;
  if (camera.width == 0 || camera.height == 0) return;

  // The walker, the eye's depth buffer and each sample's query and bins are made first (on the
  // workers), then the rows read them.
  const HierarchyWalker walker(scene);
  const double fy = camera.focal_y == 0 ? camera.focal_x : camera.focal_y;
  const PixelRays rays{
      camera.width, camera.height, camera.focal_x, fy, camera.center_x, camera.center_y, 0, 0};
  const std::vector<Vec3> directions =
      light_sample_directions(light, light_cone(camera.quality, camera.softness), float_directions);
  std::vector<Scene::DirectionQuery> queries(directions.size());
  std::vector<std::optional<DirectionBins>> samples(directions.size());
  std::optional<EyeVisibility> eye;
  const double reach = receiver_reach(camera, fy, depths.far);
  const auto count = static_cast<uint32_t>(directions.size());
  // Claimed one at a time: up to seventeen tasks of about equal size would split unevenly in
  // fixed halves.
  run_bands_claimed(workers, count + 1, 1, [&](uint32_t first, uint32_t end) {
    for (uint32_t task = first; task < end; ++task) {
      if (task == count) {
        if (!receiver_only) eye.emplace(walker, rays, depths.near, depths.far, false);
        continue;
      }
      queries[task] = scene.prepare_direction(directions[task]);
      samples[task].emplace(walker, queries[task], reach, kShadowRayFar);
    }
  });
  const MaskJob job{camera, receiver, eye ? &*eye : nullptr, samples, depths, mask};
  run_bands_claimed(workers, camera.height, EyeVisibility::kBandRows,
                    [&job](uint32_t first, uint32_t end) { job.rows(first, end); });
}

}  // namespace zorvane::render::shadows
