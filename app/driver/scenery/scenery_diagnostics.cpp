/*
 * Measures a test run's shadow mask and words the results as log lines, plus a grey picture of the
 * mask. One function sorts shadowed pixels by what their camera ray meets, another compares two
 * masks texel by texel; each returns a small record that a line function then formats. Nothing
 * here prints or keeps state, so the functions depend on no order of calls beyond passing those
 * records on.
 */
#include "app/driver/scenery/scenery_diagnostics.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include "render/post/bmp_writer.h"
#include "render/shadows/scene.h"
#include "render/software/framebuffer.h"

namespace zorvane::app {

ShadowReceivers classify_shadow_receivers(const render::shadows::Scene& scene,
                                          const render::shadows::Camera& camera,
                                          std::span<const uint8_t> mask) {
  ShadowReceivers out;
  // The shorter of mask and image sets the bound: texels past the camera's image have no ray, and
  // a short mask is not read past its end. An empty mask gives two zero counts.
  const size_t pixels = std::min(mask.size(), size_t{camera.width} * camera.height);
  for (size_t i = 0; i < pixels; ++i) {
    if (mask[i] == 0) continue;
    const render::shadows::Vec3 direction = camera.primary_direction(
        static_cast<double>(i % camera.width), static_cast<double>(i / camera.width));
    if (scene.nearest_hit({}, direction, 1, 65536, false)) {
      ++out.model;
    } else {
      ++out.ground;
    }
  }
  return out;
}

std::string shadow_receivers_line(const ShadowReceivers& receivers) {
  return "shadow-receivers: ground=" + std::to_string(receivers.ground) +
         " model=" + std::to_string(receivers.model);
}

void write_shadow_mask(std::span<const uint8_t> mask, uint32_t width, uint32_t height,
                       const std::filesystem::path& path) {
  render::Framebuffer picture(width, height, 1);
  // A short mask fills just the start of the picture; a long one is cut at the picture's end.
  std::copy_n(mask.begin(), std::min(mask.size(), picture.pixels.size()), picture.pixels.begin());
  std::array<render::Rgba8, 256> greys{};
  for (size_t i = 0; i < greys.size(); ++i) {
    const auto level = static_cast<uint8_t>(i);
    greys[i] = {level, level, level, 255};
  }
  render::write_bmp(picture, path, greys);
}

MaskComparison compare_shadow_masks(std::span<const uint8_t> reference,
                                    std::span<const uint8_t> other) {
  MaskComparison out{.total = reference.size()};
  for (size_t i = 0; i < reference.size(); ++i) {
    // With reference {10, 0} and other {7} the result is differing 2 of 2, largest difference 3:
    // the missing second texel counts although its difference is 0. Texels of `other` past the
    // reference are ignored.
    const int32_t theirs = i < other.size() ? other[i] : 0;
    const auto delta = static_cast<uint32_t>(std::abs(int32_t{reference[i]} - theirs));
    if (i >= other.size() || delta != 0) ++out.differing;
    out.max_delta = std::max(out.max_delta, delta);
  }
  return out;
}

namespace {

std::string differing_fields(const MaskComparison& c) {
  return "differing=" + std::to_string(c.differing) + "/" + std::to_string(c.total) +
         " max_delta=" + std::to_string(c.max_delta);
}

}  // namespace

std::string shadow_reference_line(const MaskComparison& comparison,
                                  const render::shadows::Vec3& light) {
  std::ostringstream out;
  out << "shadow-reference: " << differing_fields(comparison) << " light=" << light.x << ","
      << light.y << "," << light.z;
  return out.str();
}

std::string shadow_reference_line(std::string_view topic, const MaskComparison& comparison) {
  return std::string(topic) + ": " + differing_fields(comparison);
}

std::string enhanced_terrain_line(const TerrainRecord& record) {
  return "enhanced-terrain: material=" + std::to_string(record.material) +
         " patches=" + std::to_string(record.patches) +
         " submissions=" + std::to_string(record.submissions) + " actual triangle geometry";
}

}  // namespace zorvane::app
