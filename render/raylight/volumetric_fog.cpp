// The fog over a frame: linear colours in, the march per participating pixel, sRGB bytes out.
#include "render/raylight/volumetric_fog.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "render/raylight/fog_march.h"
#include "render/raylight/srgb.h"
#include "render/shadows/direction_bins.h"
#include "render/shadows/eye_visibility.h"
#include "render/shadows/hierarchy_walker.h"
#include "render/workers/row_split.h"

namespace zorvane::render {

namespace {

using shadows::Vec3;

// The linear value of a colour byte, in the single precision the stages keep colours in.
float linear_byte(uint8_t value) {
  return static_cast<float>(srgb_to_linear(value));
}

bool finite_rgb(const LinearColour& c) {
  return std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]);
}

}  // namespace

bool render_volumetric_fog(const VolumetricMedium& medium, const VolumetricProjection& projection,
                           uint32_t width, uint32_t height, std::span<const LinearColour> input,
                           std::span<const VolumetricPixel> guides, const shadows::Scene& scene,
                           const Vec3& sun, std::vector<LinearColour>& out, RowWorkers* workers) {
  out.clear();
  const size_t pixels = size_t{width} * height;
  if (pixels == 0 || input.size() != pixels || guides.size() != pixels) return false;
  if (!projection.valid()) return false;
  // The medium and the sun are checked once, by a ray that goes nowhere.
  if (!integrate_volumetric_fog(medium, {}, {0, 0, 1}, 0, sun, scene, nullptr)) return false;

  const shadows::Scene::DirectionQuery query = scene.prepare_direction(shadows::unit_or_zero(sun));
  out.assign(input.begin(), input.end());
  std::atomic<bool> failed{false};
  run_rows(workers, height, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        if (!guides[i].valid) continue;
        const double distance = guides[i].distance;
        if (!std::isfinite(distance) || distance < 0 || !finite_rgb(input[i])) {
          failed = true;
          return;
        }
        const Vec3 d = projection.direction(x, y);
        const double reach = distance == 0
                                 ? medium.max_distance
                                 : std::min(distance * shadows::length(d), medium.max_distance);
        const auto fog = integrate_volumetric_fog(medium, {}, d, reach, sun, scene, &query);
        if (!fog) {
          failed = true;
          return;
        }
        for (size_t k = 0; k < 3; ++k) {
          out[i][k] = static_cast<float>(input[i][k] * fog->transmittance + fog->inscatter[k]);
        }
      }
    }
  });
  if (failed) out.clear();
  return !failed;
}

namespace {

// The fog in three stages over whole-frame buffers (linear colours, guides, fogged colours), as
// the public stages define it: the road for frames the fused pass does not take.
bool apply_in_stages(const VolumetricMedium& medium, const VolumetricProjection& projection,
                     const Framebuffer& frame, const shadows::Scene& scene, const Vec3& sun,
                     const std::optional<VolumetricGround>& ground, std::vector<uint8_t>& rgba,
                     std::span<const uint8_t> excluded, RowWorkers* workers) {
  const size_t pixels = size_t{frame.width} * frame.height;
  std::vector<uint8_t> participating(pixels);
  std::vector<LinearColour> input(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &rgba[i * 4];
    participating[i] = frame.layer_tags[i] != static_cast<uint8_t>(PixelLayer::Overlay) &&
                       p[3] != 0 && (excluded.empty() || excluded[i] == 0);
    input[i] = {linear_byte(p[0]), linear_byte(p[1]), linear_byte(p[2]), p[3] / 255.0F};
  }
  std::vector<VolumetricPixel> guides;
  std::vector<LinearColour> fogged;
  if (!build_volumetric_guides(scene, projection, frame.width, frame.height, participating,
                               medium.max_distance, ground, guides, false, workers) ||
      !render_volumetric_fog(medium, projection, frame.width, frame.height, input, guides, scene,
                             sun, fogged, workers)) {
    return false;
  }
  for (size_t i = 0; i < pixels; ++i) {
    if (participating[i] == 0) continue;
    for (size_t k = 0; k < 3; ++k) rgba[i * 4 + k] = linear_to_srgb(fogged[i][k]);
  }
  return true;
}

// Whether the fused pass gives the stages' answer for this frame: every input the stages check
// is good and no view ray is too long to measure (each component below 1e150), so no stage can
// fail on the way.
bool fusable(const VolumetricMedium& medium, const VolumetricProjection& projection,
             const Framebuffer& frame, const Vec3& sun,
             const std::optional<VolumetricGround>& ground) {
  if (!projection.valid() || !medium.valid()) return false;
  if (ground && (!shadows::finite(ground->point) || !shadows::finite(ground->normal) ||
                 !(dot(ground->normal, ground->normal) >= 1e-20))) {
    return false;
  }
  const double sun_length = shadows::length(sun);
  if (!shadows::finite(sun) || !std::isfinite(sun_length) || !(sun_length >= 1e-12)) return false;
  constexpr double kLongest = 1e150;
  for (const uint32_t x : {0U, frame.width - 1}) {
    for (const uint32_t y : {0U, frame.height - 1}) {
      const Vec3 d = projection.direction(x, y);
      if (!(std::abs(d.x) < kLongest && std::abs(d.y) < kLongest)) return false;
    }
  }
  return true;
}

// Guide, march and composite of each pixel in one pass over the rows: the view rays' nearest
// casters come from the eye's depth buffer, each step's sun ray from the sun's bins.
class FusedFog {
 public:
  FusedFog(const VolumetricMedium& medium, const VolumetricProjection& projection,
           const Framebuffer& frame, const shadows::Scene& scene, const Vec3& sun,
           const std::optional<VolumetricGround>& ground, std::vector<uint8_t>& rgba,
           std::span<const uint8_t> excluded, RowWorkers* workers)
      : medium_(medium),
        frame_(frame),
        sun_(sun),
        ground_(ground),
        rgba_(rgba),
        excluded_(excluded),
        casters_(!scene.triangles.empty()),
        walker_(scene),
        query_(scene.prepare_direction(shadows::unit_or_zero(sun))) {
    const shadows::PixelRays rays{frame.width,
                                  frame.height,
                                  projection.focal_x,
                                  projection.focal_y,
                                  projection.center_x,
                                  projection.center_y,
                                  0,
                                  0};
    run_tasks(workers, 2, [&](uint32_t task) {
      if (task == 0) {
        eye_.emplace(walker_, rays, 0, medium.max_distance, false);
      } else {
        // Every pixel asks the sun's bins at each of its steps: cells finer than the masks' pay
        // for their filling many times over.
        sun_bins_.emplace(walker_, query_, medium.max_distance, fog_march::kSunFar,
                          shadows::DirectionBinDensity{3, 512, true});
      }
    });
    for (uint32_t v = 0; v < 256; ++v) linear_[v] = linear_byte(static_cast<uint8_t>(v));
    // The march's light direction is the same for every ray: whether the sun's bins answer for
    // it is decided once.
    light_ = fog_march::march_light(medium, sun);
    binned_light_ = light_.light == sun_bins_->direction();
    screen_ = sun_bins_->line_screen(fog_march::kSunNear, fog_march::kSunFar);
  }

  void rows(uint32_t first, uint32_t end) const {
    // Rays that reach equally far (all that meet nothing) share the march's length terms.
    fog_march::MarchTerms terms = fog_march::march_terms(medium_, medium_.max_distance);
    eye_->rows(first, end, [&](uint32_t x, uint32_t y, const shadows::EyeVisibility::Sample& s) {
      const size_t i = size_t{y} * frame_.width + x;
      uint8_t* p = &rgba_[i * 4];
      if (frame_.layer_tags[i] == static_cast<uint8_t>(PixelLayer::Overlay) || p[3] == 0 ||
          (!excluded_.empty() && excluded_[i] != 0)) {
        return;
      }
      const VolumetricFogSample fog = march(x, y, s, terms);
      for (size_t k = 0; k < 3; ++k) {
        const auto c = static_cast<float>(linear_[p[k]] * fog.transmittance + fog.inscatter[k]);
        p[k] = linear_to_srgb_stepped(c);
      }
    });
  }

 private:
  VolumetricFogSample march(uint32_t x, uint32_t y, const shadows::EyeVisibility::Sample& s,
                            fog_march::MarchTerms& terms) const {
    const Vec3& d = s.direction;
    const double reach = shadows::length(d);
    // Where the view ray ends, as the guides find it.
    std::optional<double> surface;
    if (const auto hit = eye_->resolve(x, y, s, medium_.max_distance / reach)) {
      surface = hit->distance;
    }
    if (ground_) {
      const double facing = dot(d, ground_->normal);
      if (std::abs(facing) > 1e-12) {
        const double t = dot(ground_->point, ground_->normal) / facing;
        if (t > 0 && std::isfinite(t) && t * reach <= medium_.max_distance &&
            (!surface || t < *surface)) {
          surface = t;
        }
      }
    }
    const double distance = surface.value_or(0);
    const double length =
        distance == 0 ? medium_.max_distance : std::min(distance * reach, medium_.max_distance);
    if (length != terms.length) terms = fog_march::march_terms(medium_, length);
    const Vec3 ray = fog_march::unit(d);
    if (!binned_light_) {
      return fog_march::march(medium_, terms, light_, {}, ray, casters_,
                              [&](const Vec3& point, double) {
                                return !walker_.occluded(point, light_.light, fog_march::kSunNear,
                                                         fog_march::kSunFar, &query_);
                              });
    }
    // Most steps of a ray lie where no caster can shade them (outside the casters' shadow, or
    // above them): the screen answers those without a query.
    const shadows::DirectionBins::LineScreen::Line line =
        screen_.line(ray, (medium_.steps - 0.5) * terms.step);
    return fog_march::march(
        medium_, terms, light_, {}, ray, casters_, [&](const Vec3& point, double along) {
          return screen_.clear(line, along) ||
                 !sun_bins_->occluded(line, point, fog_march::kSunNear, fog_march::kSunFar);
        });
  }

  const VolumetricMedium& medium_;
  const Framebuffer& frame_;
  Vec3 sun_;
  const std::optional<VolumetricGround>& ground_;
  std::vector<uint8_t>& rgba_;
  std::span<const uint8_t> excluded_;
  bool casters_;
  shadows::HierarchyWalker walker_;
  shadows::Scene::DirectionQuery query_;
  std::optional<shadows::EyeVisibility> eye_;
  std::optional<shadows::DirectionBins> sun_bins_;
  std::array<double, 256> linear_{};
  bool binned_light_ = false;
  fog_march::MarchLight light_;
  shadows::DirectionBins::LineScreen screen_;
};

}  // namespace

bool apply_volumetric_fog(const VolumetricMedium& medium, VolumetricProjection projection,
                          const Framebuffer& frame, const shadows::Scene& scene, const Vec3& sun,
                          const std::optional<VolumetricGround>& ground, std::vector<uint8_t>& rgba,
                          std::span<const uint8_t> excluded, RowWorkers* workers) {
  const size_t pixels = size_t{frame.width} * frame.height;
  if (!frame.tags_enabled || frame.layer_tags.size() != pixels) return false;
  if (rgba.size() != pixels * 4) return false;
  if (!excluded.empty() && excluded.size() != pixels) return false;
  if (pixels == 0 || !fusable(medium, projection, frame, sun, ground)) {
    return apply_in_stages(medium, projection, frame, scene, sun, ground, rgba, excluded, workers);
  }
  const FusedFog fog(medium, projection, frame, scene, sun, ground, rgba, excluded, workers);
  run_bands_claimed(workers, frame.height, shadows::EyeVisibility::kBandRows,
                    [&fog](uint32_t first, uint32_t end) { fog.rows(first, end); });
  return true;
}

}  // namespace zorvane::render
