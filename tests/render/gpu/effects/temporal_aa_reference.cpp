/*
 * Blends reprojected history into a frame, shifts the result by the jitter and picks surfaces for
 * an output grid, in plain loops over pixels. temporal_aa_accumulate marks each pixel's validity
 * and depth and sends valid ones to accumulate_pixel; its output is both the picture and the
 * history for the next call. temporal_aa_unjitter reads that picture afterwards, and its own
 * output is not meant as history. temporal_surfaces stands apart but shares bilinear_taps and the
 * world test. Nothing is kept between calls, and the vectors are indexed unchecked, so they must
 * hold one entry per pixel.
 */
#include "tests/render/gpu/effects/temporal_aa_reference.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zorvane::render::test {

namespace {

using Rgba = std::array<float, 4>;

Rgba taa_texel(const std::vector<uint8_t>& rgba, size_t i) {
  return {unorm8_value(rgba[4 * i]), unorm8_value(rgba[4 * i + 1]), unorm8_value(rgba[4 * i + 2]),
          unorm8_value(rgba[4 * i + 3])};
}

// Rounds to 8 bits, so the history carries the same storage loss into the next frame as a texture
// would.
void store_texel(std::vector<uint8_t>& rgba, size_t i, const Rgba& colour) {
  for (size_t c = 0; c < 4; ++c) rgba[4 * i + c] = unorm8_channel(colour[c]);
}

// One of the four bilinear taps of a position, row by row, clamped to the grid.
struct BilinearTap {
  int x = 0;
  int y = 0;
  size_t index = 0;
  float weight = 0;
};

// Expects a position that is not negative, since just the upper side is clamped. For (5.37, 2.79)
// the taps are (5, 2), (6, 2), (5, 3) and (6, 3) with weights of about 0.132, 0.078, 0.498 and
// 0.292, which add up to 1.
std::array<BilinearTap, 4> bilinear_taps(float px, float py, uint32_t width, uint32_t height) {
  const float base_x = std::floor(px);
  const float base_y = std::floor(py);
  const float fx = px - base_x;
  const float fy = py - base_y;
  std::array<BilinearTap, 4> taps{};
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      BilinearTap& tap = taps[size_t(2 * dy + dx)];
      // On the last column the fraction is 0, so the repeated tap has no weight.
      tap.x = std::min(int(base_x) + dx, int(width) - 1);
      tap.y = std::min(int(base_y) + dy, int(height) - 1);
      tap.index = size_t(tap.y) * width + size_t(tap.x);
      const float wx = dx == 1 ? fx : 1.0f - fx;
      const float wy = dy == 1 ? fy : 1.0f - fy;
      tap.weight = wx * wy;
    }
  }
  return taps;
}

// The history blend of one valid world pixel; `current` when the history is not taken.
Rgba accumulate_pixel(const TaaFrame& frame, const TaaHistory& history,
                      const TaaParameters& parameters, int x, int y, const Rgba& current, float z) {
  const size_t i = size_t(y) * frame.width + size_t(x);
  const std::array<float, 4>& m = frame.motion[i];
  if (m[3] < 0.5f || !std::isfinite(m[0]) || !std::isfinite(m[1])) return current;
  const auto& jitter = parameters.jitter;
  // Added in separate steps to fix the order of rounding. The previous jitter goes on and the
  // current one comes off: x = 10 with motion 0.37 and jitters -0.25 and 0.25 gives 10.37, 10.12,
  // then 9.87.
  float px = float(x) + m[0];
  px = px + jitter[2];
  px = px - jitter[0];
  float py = float(y) + m[1];
  py = py + jitter[3];
  py = py - jitter[1];
  const auto last_x = float(frame.width - 1);
  const auto last_y = float(frame.height - 1);
  // A position outside the grid has no history and is not pulled to the edge, which also keeps
  // bilinear_taps within its range.
  if (px < 0.0f || py < 0.0f || px > last_x || py > last_y) return current;

  const auto& projection = parameters.projection;
  // Turns the pixel centre back into view space. With x = 25, no jitter, centre 16, focal length
  // 40 and z = 20 this is 9.5 / 40 * 20 = 4.75.
  const float vx = (float(x) + 0.5f - jitter[0] - projection[2]) / projection[0] * z;
  const float vy = (float(y) + 0.5f - jitter[1] - projection[3]) / projection[1] * z;
  const auto& previous_z = parameters.previous_z;
  // The depth this point should have had in the previous frame, to be compared with the stored
  // one.
  const float zp = vx * previous_z[0] + vy * previous_z[1] + z * previous_z[2] + previous_z[3];
  if (zp <= 0.0f || !std::isfinite(zp)) return current;

  // One percent of the depth, but at least 0.01: 0.2 at a depth of 20, and the floor takes over
  // below 1.
  const float tolerance = std::max(0.01f, 0.01f * zp);
  float accepted = 0.0f;
  std::array<float, 3> sum{};
  for (const BilinearTap& tap : bilinear_taps(px, py, frame.width, frame.height)) {
    const auto& meta = history.meta[tap.index];
    // HUD, background and pixels without geometry were stored with a valid flag of 0, so the
    // history's tags need no second look.
    if (meta[1] < 0.5f || !std::isfinite(meta[0]) || std::fabs(meta[0] - zp) > tolerance) continue;
    accepted += tap.weight;
    const Rgba colour = taa_texel(history.rgba, tap.index);
    for (size_t c = 0; c < 3; ++c) sum[c] += colour[c] * tap.weight;
  }
  // With the weights 0.132, 0.078, 0.498 and 0.292, losing the last tap leaves 0.708 and the
  // history is dropped. The limit also keeps the later division away from zero.
  if (accepted < 0.75f) return current;

  // Starts inverted so that the first neighbour sets both ends. The pixel itself is a world pixel,
  // so the range is never left empty.
  std::array<float, 3> low{1.0f, 1.0f, 1.0f};
  std::array<float, 3> high{0.0f, 0.0f, 0.0f};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int qx = std::clamp(x + dx, 0, int(frame.width) - 1);
      const int qy = std::clamp(y + dy, 0, int(frame.height) - 1);
      const size_t q = size_t(qy) * frame.width + size_t(qx);
      // HUD and background colours would widen the range and let stale history through.
      if (!world_word(frame.words[q])) continue;
      const Rgba colour = taa_texel(frame.rgba, q);
      for (size_t c = 0; c < 3; ++c) {
        low[c] = std::min(low[c], colour[c]);
        high[c] = std::max(high[c], colour[c]);
      }
    }
  }
  const float weight = std::clamp(parameters.history_weight, 0.0f, 0.95f);
  Rgba blended = current;
  for (size_t c = 0; c < 3; ++c) {
    // Dividing by the accepted weight makes up for rejected taps. With a current 0.4, a range of
    // 0.3 to 0.5, history 0.9 and weight 0.85, the history is cut to 0.5 and the result is 0.06 +
    // 0.425 = 0.485. Alpha stays the current one.
    const float clamped = std::min(std::max(sum[c] / accepted, low[c]), high[c]);
    blended[c] = current[c] * (1.0f - weight) + clamped * weight;
  }
  return blended;
}

}  // namespace

float unorm8_value(uint8_t channel) {
  return float(channel) / 255.0f;
}

// NaN becomes 0 because clamping would let it through to the rounding. Halves round up: 0.5 gives
// 127.5 and is stored as 128.
uint8_t unorm8_channel(float value) {
  const float clamped = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  return static_cast<uint8_t>(std::lround(clamped * 255.0f));
}

TaaHistory temporal_aa_accumulate(const TaaFrame& frame, const TaaHistory& history,
                                  const TaaParameters& parameters) {
  const size_t pixels = size_t(frame.width) * frame.height;
  TaaHistory out{std::vector<uint8_t>(4 * pixels), std::vector<std::array<float, 2>>(pixels)};
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const size_t i = size_t(y) * frame.width + x;
      const Rgba current = taa_texel(frame.rgba, i);
      const float z = frame.depth[i];
      const bool valid = world_word(frame.words[i]) && z > 0.0f && std::isfinite(z);
      // Written on a reset as well, so that the following frame can already use this one as
      // history.
      out.meta[i] = {valid ? z : 0.0f, valid ? 1.0f : 0.0f};
      // On a reset or an invalid pixel the history is not touched, so it may be empty on the first
      // frame.
      const Rgba result = valid && !parameters.reset ? accumulate_pixel(frame, history, parameters,
                                                                        int(x), int(y), current, z)
                                                     : current;
      store_texel(out.rgba, i, result);
    }
  }
  return out;
}

std::vector<uint8_t> temporal_aa_unjitter(const TaaFrame& frame,
                                          const std::vector<uint8_t>& accumulated,
                                          const std::array<float, 4>& jitter) {
  std::vector<uint8_t> out(accumulated.size());
  const auto last_x = float(frame.width - 1);
  const auto last_y = float(frame.height - 1);
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const size_t i = size_t(y) * frame.width + x;
      const Rgba centre = taa_texel(accumulated, i);
      if (!world_word(frame.words[i])) {
        store_texel(out, i, centre);
        continue;
      }
      // Clamped to the grid, unlike the history lookup: x = 31 with jitter 0.25 in a 32-wide frame
      // samples 31.
      const float sx = std::min(std::max(float(x) + jitter[0], 0.0f), last_x);
      const float sy = std::min(std::max(float(y) + jitter[1], 0.0f), last_y);
      Rgba sum{};
      bool usable = false;
      for (const BilinearTap& tap : bilinear_taps(sx, sy, frame.width, frame.height)) {
        const bool world = world_word(frame.words[tap.index]);
        // The pixel's own colour stands in for a HUD or background tap, so the weights still add
        // up to 1 and no overlay colour bleeds into the world.
        const Rgba colour = world ? taa_texel(accumulated, tap.index) : centre;
        for (size_t c = 0; c < 4; ++c) sum[c] += colour[c] * tap.weight;
        // One world tap with weight and geometry is enough; without any, the pixel keeps its
        // accumulated colour.
        if (tap.weight > 0.0f && world && frame.depth[tap.index] > 0.0f) usable = true;
      }
      store_texel(out, i, usable ? sum : centre);
    }
  }
  return out;
}

AlignedSurfaces temporal_surfaces(const SurfaceFrame& source,
                                  const std::vector<uint32_t>& protected_words,
                                  const std::array<float, 2>& jitter, uint32_t width,
                                  uint32_t height) {
  // Bits 16 to 24: the byte and the flag that are tested below before a surface is kept.
  constexpr uint32_t kSurfaceBits = 0x01FF0000u;
  const size_t pixels = size_t(width) * height;
  AlignedSurfaces out{std::vector<uint32_t>(pixels),
                      std::vector<std::array<float, 4>>(pixels, {0, 0, 0, 0})};
  const bool resized = source.width != width || source.height != height;
  const auto source_w = float(source.width);
  const auto source_h = float(source.height);
  const int last_x = int(source.width) - 1;
  const int last_y = int(source.height) - 1;
  const auto index = [&](int x, int y) { return size_t(y) * source.width + size_t(x); };
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      const uint32_t q = protected_words[i];
      const uint32_t tag = word_tag(q);
      // These pixels keep the final frame's word and a zero surface. Tag 2 takes this way only
      // when the sizes differ and bit 27 is clear.
      if (tag == 1 || (resized && tag == 2 && (q & (1u << 27)) == 0)) {
        out.words[i] = q & ~kSurfaceBits;
        continue;
      }
      // Maps the output pixel's centre into the source. From 16 to 32 pixels wide, x = 5 gives 5.5
      // * 16 / 32 = 2.75, which falls in source pixel 2.
      const float sx = (float(x) + 0.5f) * source_w / float(width);
      const float sy = (float(y) + 0.5f) * source_h / float(height);
      int nx = int(std::min(std::max(sx, 0.0f), float(last_x)));
      int ny = int(std::min(std::max(sy, 0.0f), float(last_y)));
      // Taking off 0.5 moves to the coordinates of bilinear_taps, where whole numbers are texel
      // centres: 2.75 becomes 2.25 before the jitter.
      const float jx = std::min(std::max(sx - 0.5f + jitter[0], 0.0f), float(last_x));
      const float jy = std::min(std::max(sy - 0.5f + jitter[1], 0.0f), float(last_y));
      if (world_word(source.words[index(nx, ny)])) {
        float best_depth = 3.402823e38f;
        float best_weight = -1.0f;
        int winner_x = nx;
        int winner_y = ny;
        for (const BilinearTap& tap : bilinear_taps(jx, jy, source.width, source.height)) {
          if (!(tap.weight > 0.0f) || !world_word(source.words[tap.index])) continue;
          const float depth = source.depth[tap.index];
          if (!std::isfinite(depth) || !(depth > 0.0f)) continue;
          // The nearest surface wins whatever its weight: depth 12 at weight 0.1 beats depth 20 at
          // 0.6. Weight decides between equal depths, and if no tap qualifies the pixel found
          // without jitter stays.
          if (depth < best_depth || (depth == best_depth && tap.weight > best_weight)) {
            best_depth = depth;
            best_weight = tap.weight;
            winner_x = tap.x;
            winner_y = tap.y;
          }
        }
        nx = winner_x;
        ny = winner_y;
      }
      const uint32_t word = source.words[index(nx, ny)];
      const std::array<float, 4>& surface = source.surfaces[index(nx, ny)];
      // The surface must belong to the visible pixel: bit 24 is set and bits 16 to 23 repeat the
      // low byte. With tag 3, 0x012A032A passes and 0x012B032A does not.
      const bool kept =
          world_word(word) && (word & (1u << 24)) != 0 && ((word >> 16) & 0xFF) == (word & 0xFF) &&
          std::all_of(surface.begin(), surface.end(), [](float v) { return std::isfinite(v); }) &&
          surface[3] > 0.0f;
      // Word and surface agree: where the surface stays zero, its bits are cleared too.
      out.words[i] = kept ? word : word & ~kSurfaceBits;
      if (kept) out.surfaces[i] = surface;
    }
  }
  return out;
}

}  // namespace zorvane::render::test
