/*
 * Builds one 256-entry byte table per level and maps a frame's rows through the table of the
 * chosen level. The tables are made together on the first call of hdr_curve and only read
 * afterwards, so the row workers can share one.
 */
#include "render/glow/hdr_look.h"

#include <cmath>

#include "render/glow/channel_curve.h"
#include "render/software/pixel_class.h"

namespace zorvane::render {
namespace {

std::array<uint8_t, 256> build_curve(size_t index) {
  const float k = kHdrBend[index], w = kHdrSmoothMix[index];
  std::array<uint8_t, 256> curve{};
  for (int i = 0; i < 256; ++i) {
    const float c = static_cast<float>(i) / 255.0f;
    // With k above 1 the bend lifts the middle and keeps 0 and 1 in place: for k = 1.65, level 128
    // (c about 0.502) becomes about 0.624.
    const float e = c * k / (c * (k - 1.0f) + 1.0f);
    // The smoothstep part then pushes values away from the middle: with w = 0.6 that 0.624 ends at
    // about 0.660, stored as 168.
    const float v = (e * (1.0f - w) + e * e * (3.0f - 2.0f * e) * w) * 255.0f;
    curve[i] = static_cast<uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
  }
  return curve;
}

}  // namespace

const std::array<uint8_t, 256>& hdr_curve(uint8_t level) {
  static const std::array<std::array<uint8_t, 256>, 3> curves = {build_curve(0), build_curve(1),
                                                                 build_curve(2)};
  // An out-of-range level still gets a table here (0 reads that of level 1), whereas
  // apply_hdr_effect leaves the frame alone.
  return curves[std::clamp<uint8_t>(level, 1, 3) - 1];
}

void apply_hdr_effect(const Framebuffer& frame, std::vector<uint8_t>& rgba, uint8_t level,
                      RowWorkers* workers) {
  if (level < 1 || level > 3 || !frame_matches(frame, rgba.size())) return;
  const std::array<uint8_t, 256>& curve = hdr_curve(level);
  const auto rows = [&](uint32_t first, uint32_t end) {
    apply_channel_curve_rows(curve, frame, rgba.data(), false, first, end);
  };
  const uint32_t width = frame.width;
  const size_t pixels = size_t{width} * frame.height;
  if (workers != nullptr && workers->worker_count() != 1 && pixels >= kParallelHdrPixels &&
      frame.height >= 2 * RowWorkers::kMinChunkRows) {
    workers->parallel_rows(frame.height, rows);
  } else {
    rows(0, frame.height);
  }
}

}  // namespace zorvane::render
