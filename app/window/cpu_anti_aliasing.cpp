/*
 * Smooths the expanded RGBA frame in place, either by averaging whole scale-sized blocks or by
 * blending pixels where a luma plane shows enough contrast. apply_fxaa checks the settings and
 * sizes, copies the plane into the reference buffer and hands over to one of the two methods. Both
 * take colours only from that copy and write only to rgba, so no row job sees another's results.
 * The layer tags decide which pixels may change and which may contribute, and alpha is left as it
 * was.
 */
#include "app/window/cpu_anti_aliasing.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "render/post/rgba_expansion.h"

namespace zorvane::app {
namespace {

// A pixel is blended once its local luma contrast reaches the larger of high / divisor and
// threshold; weight is the centre's share against one for each neighbour used.
struct EdgeParameters {
  int divisor;
  int weight;
  int threshold;
};

// Indexed by quality - 1. Higher quality needs less contrast and gives the centre less weight:
// with a brightest luma of 120, quality 1 needs a contrast of 20, quality 3 only 10.
constexpr std::array<EdgeParameters, 3> kParameters{{{6, 6, 20}, {8, 2, 12}, {12, 1, 6}}};

bool eligible(uint8_t tag) {
  return tag == 0 || tag == 3 || tag == 5;
}

void supersample(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                 const std::vector<uint8_t>& reference, render::RowWorkers& workers) {
  const uint32_t scale = frame.scale;
  const uint32_t width = frame.width;
  // At scale 1 each block would be a single pixel and its own average; scale 0 would divide by
  // zero below.
  if (scale <= 1) return;
  // Rounded up to include a cut-off last block: height 10 at scale 4 gives 3 blocks, the last
  // holding rows 8 and 9. Jobs are split by block, so no block is shared between two jobs.
  const uint32_t blocks = (frame.height + scale - 1) / scale;
  workers.parallel_rows(blocks, [&](uint32_t first, uint32_t end) {
    for (uint32_t block_y = first; block_y < end; ++block_y) {
      const uint32_t top = block_y * scale;
      const uint32_t bottom = std::min(top + scale, frame.height);
      for (uint32_t left = 0; left < width; left += scale) {
        const uint32_t right = std::min(left + scale, width);
        std::array<uint32_t, 3> sum{};
        uint32_t count = 0;
        for (uint32_t y = top; y < bottom; ++y) {
          for (uint32_t x = left; x < right; ++x) {
            const size_t i = size_t{y} * width + x;
            if (!eligible(frame.layer_tags[i])) continue;
            for (int c = 0; c < 3; ++c) sum[c] += reference[i * 4 + c];
            ++count;
          }
        }
        // A block without eligible pixels has nothing to average, and the division below needs a
        // count above zero.
        if (count == 0) continue;
        for (uint32_t y = top; y < bottom; ++y) {
          for (uint32_t x = left; x < right; ++x) {
            const size_t i = size_t{y} * width + x;
            if (!eligible(frame.layer_tags[i])) continue;
            for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = static_cast<uint8_t>(sum[c] / count);
          }
        }
      }
    }
  });
}

void smooth_edges(const render::Framebuffer& frame, std::span<uint8_t> rgba, CpuAntiAliasing type,
                  const EdgeParameters& parameters, const std::vector<uint8_t>& reference,
                  std::vector<uint16_t>& luma, render::RowWorkers& workers) {
  const uint32_t width = frame.width;
  const uint32_t height = frame.height;
  luma.resize(size_t{width} * height);
  // The edge pass reads luma from the rows above and below, which may belong to another job, so
  // the whole plane is filled first.
  workers.parallel_rows(height, [&](uint32_t first, uint32_t end) {
    render::luma_rows(reference, width, first, end, luma);
  });
  // Job rows 0 to height - 3 stand for frame rows 1 to height - 2, so the reads above and below
  // stay inside. The unsigned subtraction relies on the caller's check that height exceeds 2.
  workers.parallel_rows(height - 2, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first + 1; y < end + 1; ++y) {
      for (uint32_t x = 1; x + 1 < width; ++x) {
        const size_t i = size_t{y} * width + x;
        if (!eligible(frame.layer_tags[i])) continue;
        // Neighbours left, right, up, down; an ineligible one stands in as the centre.
        const std::array<size_t, 4> around{i - 1, i + 1, i - width, i + width};
        std::array<size_t, 4> source{};
        std::array<int, 4> l{};
        const int c = luma[i];
        for (int k = 0; k < 4; ++k) {
          source[k] = eligible(frame.layer_tags[around[k]]) ? around[k] : i;
          l[k] = luma[source[k]];
        }
        const int high = std::max({c, l[0], l[1], l[2], l[3]});
        const int low = std::min({c, l[0], l[1], l[2], l[3]});
        if (high - low < std::max(high / parameters.divisor, parameters.threshold)) continue;
        const int weight = parameters.weight;
        for (int channel = 0; channel < 3; ++channel) {
          const auto at = [&](size_t p) { return int{reference[p * 4 + channel]}; };
          int value = 0;
          if (type == CpuAntiAliasing::kSoftEdge) {
            value =
                (weight * at(i) + at(source[0]) + at(source[1]) + at(source[2]) + at(source[3])) /
                (weight + 4);
          } else {
            bool vertical = false;
            if (type == CpuAntiAliasing::kSharpEdge) {
              // Blends along the axis where luma bends less. With c = 100, left and right 100 and
              // 20, up and down 100 and 90, the bends are 80 and 10, so up and down are used.
              vertical = std::abs(l[2] + l[3] - 2 * c) < std::abs(l[0] + l[1] - 2 * c);
            } else {
              // A left-right difference at least as large as the up-down one means the edge runs
              // vertically, so the blend follows it up and down; ties also go that way.
              vertical = std::abs(l[1] - l[0]) >= std::abs(l[3] - l[2]);
            }
            const size_t a = vertical ? source[2] : source[0];
            const size_t b = vertical ? source[3] : source[1];
            value = (weight * at(i) + at(a) + at(b)) / (weight + 2);
          }
          rgba[i * 4 + channel] = static_cast<uint8_t>(value);
        }
      }
    }
  });
}

}  // namespace

void apply_fxaa(const render::Framebuffer& frame, std::span<uint8_t> rgba, uint8_t type,
                uint8_t quality, std::vector<uint8_t>& reference, std::vector<uint16_t>& luma,
                render::RowWorkers& workers) {
  // Quality must be 1 to 3 here because quality - 1 indexes the parameter table.
  if (quality == 0 || quality > 3 || type > static_cast<uint8_t>(CpuAntiAliasing::kSsaa)) return;
  const uint64_t pixels = uint64_t{frame.width} * frame.height;
  if (frame.width <= 2 || frame.height <= 2 || rgba.size() != pixels * 4 ||
      frame.layer_tags.size() != pixels || !frame.tags_enabled) {
    return;
  }
  reference.assign(rgba.begin(), rgba.end());
  const auto kind = static_cast<CpuAntiAliasing>(type);
  if (kind == CpuAntiAliasing::kSsaa) {
    supersample(frame, rgba, reference, workers);
  } else {
    smooth_edges(frame, rgba, kind, kParameters[quality - 1], reference, luma, workers);
  }
}

}  // namespace zorvane::app
