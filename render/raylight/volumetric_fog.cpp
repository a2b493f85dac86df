// The fog over a frame: linear colours in, the march per participating pixel, sRGB bytes out.
#include "render/raylight/volumetric_fog.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "render/raylight/row_split.h"
#include "render/raylight/srgb.h"

namespace zorvane::render {

namespace {

using shadows::Vec3;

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

bool apply_volumetric_fog(const VolumetricMedium& medium, VolumetricProjection projection,
                          const Framebuffer& frame, const shadows::Scene& scene, const Vec3& sun,
                          const std::optional<VolumetricGround>& ground, std::vector<uint8_t>& rgba,
                          std::span<const uint8_t> excluded, RowWorkers* workers) {
  const size_t pixels = size_t{frame.width} * frame.height;
  if (!frame.tags_enabled || frame.layer_tags.size() != pixels) return false;
  if (rgba.size() != pixels * 4) return false;
  if (!excluded.empty() && excluded.size() != pixels) return false;

  std::array<float, 256> linear{};
  for (size_t v = 0; v < linear.size(); ++v) {
    linear[v] = static_cast<float>(srgb_to_linear(static_cast<uint8_t>(v)));
  }
  std::vector<uint8_t> participating(pixels);
  std::vector<LinearColour> input(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = &rgba[i * 4];
    participating[i] = frame.layer_tags[i] != static_cast<uint8_t>(PixelLayer::Overlay) &&
                       p[3] != 0 && (excluded.empty() || excluded[i] == 0);
    input[i] = {linear[p[0]], linear[p[1]], linear[p[2]], p[3] / 255.0F};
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

}  // namespace zorvane::render
