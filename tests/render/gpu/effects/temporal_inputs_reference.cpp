#include "tests/render/gpu/effects/temporal_inputs_reference.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "render/gpu/effects/gpu_temporal_textures.h"
#include "tests/render/gpu/effects/temporal_aa_reference.h"

namespace zorvane::render::test {

namespace {

constexpr uint32_t kCoverageBit = 1u << 25;
constexpr uint32_t kFlag27 = 1u << 27;
constexpr uint32_t kFlag28 = 1u << 28;

bool covered_world_within_two(std::span<const uint32_t> words, uint32_t width, uint32_t height,
                              int x, int y) {
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      const int qx = std::clamp(x + dx, 0, int(width) - 1);
      const int qy = std::clamp(y + dy, 0, int(height) - 1);
      const uint32_t word = words[size_t(qy) * width + size_t(qx)];
      if (world_word(word) && (word & kCoverageBit) != 0 && (word & kFlag27) == 0) return true;
    }
  }
  return false;
}

bool depth_within(float depth, float near_plane, float far_plane) {
  return std::isfinite(depth) && depth >= near_plane && depth <= far_plane;
}

}  // namespace

std::vector<uint8_t> restore_hud_reference(std::span<const uint8_t> composed,
                                           std::span<const uint8_t> reconstructed,
                                           std::span<const uint32_t> words, uint32_t width,
                                           uint32_t height, bool preserve_artwork, bool protect_hud,
                                           bool blend_artwork_edges) {
  std::vector<uint8_t> out(reconstructed.begin(), reconstructed.end());
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      const uint32_t word = words[i];
      const uint32_t tag = word_tag(word);
      const bool hud = protect_hud && tag == 1 && (word & kFlag28) == 0;
      bool art = preserve_artwork &&
                 ((tag == 2 && (word & kFlag27) == 0) || (tag == 1 && (word & kFlag28) != 0));
      if (art && tag == 2 && blend_artwork_edges &&
          covered_world_within_two(words, width, height, int(x), int(y))) {
        art = false;
      }
      if (hud || art)
        std::copy_n(composed.begin() + ptrdiff_t(4 * i), 4, out.begin() + ptrdiff_t(4 * i));
    }
  }
  return out;
}

TemporalInputsResult temporal_inputs_reference(const TemporalInputsFrame& frame) {
  const size_t pixels = size_t(frame.width) * frame.height;
  TemporalInputsResult out{std::vector<float>(pixels), std::vector<std::array<float, 2>>(pixels)};
  const float near_plane = frame.near_plane;
  const float far_plane = frame.far_plane;
  const TemporalGroundInputs* ground = frame.ground;
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const size_t i = size_t(y) * frame.width + x;
      float d = frame.depth[i];
      std::array<float, 4> m = frame.reset ? std::array<float, 4>{} : frame.motion[i];
      bool usable = depth_within(d, near_plane, far_plane);
      const bool ground_pixel =
          ground != nullptr && (ground->coverage_mode == 0 ? frame.coverage[i] == 1
                                                           : (frame.coverage[i] & kFlag27) != 0);
      if (!usable && ground_pixel) {
        const auto& plane = ground->plane;
        const auto& projection = ground->projection;
        const float cx = (float(x) + 0.5f) - ground->jitter[0];
        const float cy = (float(y) + 0.5f) - ground->jitter[1];
        const float rx = (cx - projection[2]) / projection[0];
        const float ry = (cy - projection[3]) / projection[1];
        const float rz = 1.0f;
        const float facing = plane[0] * rx + plane[1] * ry + plane[2] * rz;
        const float t = std::fabs(facing) > 1e-7f ? -plane[3] / facing : 0.0f;
        if (depth_within(t, near_plane, far_plane)) {
          d = t;
          usable = true;
          m = {0, 0, 0, 0};
          if (!frame.reset && ground->previous_valid) {
            const float px = rx * t;
            const float py = ry * t;
            const float pz = rz * t;
            const auto& rows = ground->previous_rows;
            std::array<float, 4> q{};
            for (size_t c = 0; c < 4; ++c)
              q[c] = px * rows[0][c] + py * rows[1][c] + pz * rows[2][c] + rows[3][c];
            if (depth_within(q[2], near_plane, far_plane)) {
              const auto& previous = ground->previous_projection;
              const float mx = q[0] / q[2] * previous[0] + previous[2] - cx;
              const float my = q[1] / q[2] * previous[1] + previous[3] - cy;
              m = {mx, my, t, 1.0f};
            }
          }
        }
      }
      const float normalised = (1.0f - near_plane / d) / (1.0f - near_plane / far_plane);
      out.depth[i] = usable ? std::min(std::max(normalised, 0.0f), 1.0f) : 1.0f;
      const float tolerance = std::max(0.001f, 1e-5f * std::fabs(d));
      const bool valid = usable && !frame.reset && m[3] == 1.0f && std::isfinite(m[0]) &&
                         std::isfinite(m[1]) && std::isfinite(m[2]) &&
                         std::fabs(m[2] - d) <= tolerance;
      if (frame.hold_still && !frame.reset) {
        out.motion[i] = {0.0f, 0.0f};
      } else if (valid) {
        out.motion[i] = {m[0], m[1]};
      } else {
        out.motion[i] = {kInvalidTemporalMotion, kInvalidTemporalMotion};
      }
    }
  }
  return out;
}

ResampleResult temporal_resample_reference(const ResampleSource& source, uint32_t width,
                                           uint32_t height) {
  const size_t pixels = size_t(width) * height;
  ResampleResult out{std::vector<uint8_t>(4 * pixels), std::vector<float>(pixels),
                     std::vector<std::array<float, 2>>(pixels)};
  const uint32_t sw = source.width;
  const uint32_t sh = source.height;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t ax = x * sw;
      const uint32_t ay = y * sh;
      const uint32_t bx = (x + 1) * sw;
      const uint32_t by = (y + 1) * sh;
      std::array<float, 4> colour{};
      float total = 0.0f;
      float nearest = 2.0f;
      std::array<float, 2> motion{kInvalidTemporalMotion, kInvalidTemporalMotion};
      for (uint32_t v = ay / height; v < (by + height - 1) / height; ++v) {
        const uint32_t wy = std::min(by, (v + 1) * height) - std::max(ay, v * height);
        for (uint32_t u = ax / width; u < (bx + width - 1) / width; ++u) {
          const uint32_t wx = std::min(bx, (u + 1) * width) - std::max(ax, u * width);
          const auto weight = float(wx * wy);
          const size_t k = size_t(v) * sw + u;
          for (size_t c = 0; c < 4; ++c) colour[c] += unorm8_value(source.rgba[4 * k + c]) * weight;
          total += weight;
          if (source.depth[k] < nearest) {
            nearest = source.depth[k];
            motion = source.motion[k];
          }
        }
      }
      const size_t i = size_t(y) * width + x;
      for (size_t c = 0; c < 4; ++c)
        out.rgba[4 * i + c] = unorm8_channel(colour[c] / std::max(total, 1e-8f));
      out.depth[i] = std::min(nearest, 1.0f);
      if (std::fabs(motion[0]) < 1e20f && std::fabs(motion[1]) < 1e20f) {
        const float ratio_x = float(sw) / float(width);
        const float ratio_y = float(sh) / float(height);
        out.motion[i] = {motion[0] / ratio_x, motion[1] / ratio_y};
      } else {
        out.motion[i] = {kInvalidTemporalMotion, kInvalidTemporalMotion};
      }
    }
  }
  return out;
}

}  // namespace zorvane::render::test
