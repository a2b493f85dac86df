#include "render/glow/adaptive_exposure.h"

#include <algorithm>
#include <cmath>

#include "render/glow/srgb.h"
#include "render/software/pixel_class.h"

namespace zorvane::render {
namespace {

std::array<uint32_t, kExposureBins> luminance_histogram(const Framebuffer& frame,
                                                        const std::vector<uint8_t>& rgba) {
  const std::array<float, 256>& decode = srgb_decode_table();
  const float darkest = std::exp2(kExposureFloorStops);
  std::array<uint32_t, kExposureBins> histogram{};
  const size_t pixels = size_t{frame.width} * frame.height;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgba.data() + 4 * i;
    if (is_hud_tag(frame.layer_tags[i]) || p[3] == 0) continue;
    const float l = 0.2126f * decode[p[0]] + 0.7152f * decode[p[1]] + 0.0722f * decode[p[2]];
    if (l < darkest) continue;
    const int bin = static_cast<int>((std::log2(l) - kExposureFloorStops) * kExposureBinsPerStop);
    ++histogram[std::clamp(bin, 0, kExposureBins - 1)];
  }
  return histogram;
}

}  // namespace

float exposure_target(const std::array<uint32_t, kExposureBins>& histogram, uint32_t level) {
  uint64_t n = 0;
  for (const uint32_t count : histogram) n += count;
  if (n == 0) return 0.0f;
  // Only the pixels ranked from the t-th to the (n - t)-th count: the darkest and brightest
  // twentieth are left out.
  const uint64_t trim = n / 20;
  double sum = 0.0, weight = 0.0;
  uint64_t start = 0;
  for (int i = 0; i < kExposureBins; ++i) {
    const uint64_t low = std::max(start, trim);
    const uint64_t high = std::min(start + histogram[i], n - trim);
    if (high > low) {
      const double centre =
          (i + 0.5) / static_cast<double>(kExposureBinsPerStop) + kExposureFloorStops;
      sum += static_cast<double>(high - low) * centre;
      weight += static_cast<double>(high - low);
    }
    start += histogram[i];
  }
  const double mean = sum / weight;
  const double limit = static_cast<double>(level) / 2.0;
  return static_cast<float>(std::clamp(std::log2(0.18) - mean, -limit, limit));
}

void AdaptiveExposure::apply(const Framebuffer& frame, std::vector<uint8_t>& rgba, uint32_t level,
                             double time, uint64_t epoch, bool hold) {
  if (level < 1 || level > 3 || !frame_matches(frame, rgba.size()) || !std::isfinite(time)) {
    stamp_.valid = false;
    exposure_ = 0.0f;
    return;
  }
  const bool reset =
      !stamp_.continues(epoch, frame.width, frame.height, time, kExposureMaxGap) || level != level_;
  const float target = exposure_target(luminance_histogram(frame, rgba), level);
  if (reset) {
    exposure_ = 0.0f;
  } else if (!hold) {
    const double tau = exposure_ > target ? kExposureBrighteningTau : kExposureDarkeningTau;
    const double follow = 1.0 - std::exp(-(time - stamp_.time) / tau);
    exposure_ += static_cast<float>(follow * (target - exposure_));
  }
  stamp_.stamp(epoch, frame.width, frame.height, time);
  level_ = level;
  if (exposure_ == 0.0f) return;

  const std::array<float, 256>& decode = srgb_decode_table();
  const float gain = std::exp2(exposure_);
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const float v = std::min(decode[i] * gain, 1.0f);
    table[i] = static_cast<uint8_t>(std::clamp(std::round(srgb_encode(v) * 255.0f), 0.0f, 255.0f));
  }
  const size_t pixels = size_t{frame.width} * frame.height;
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* p = rgba.data() + 4 * i;
    if (is_hud_tag(frame.layer_tags[i]) || p[3] == 0) continue;
    p[0] = table[p[0]];
    p[1] = table[p[1]];
    p[2] = table[p[2]];
  }
}

}  // namespace zorvane::render
