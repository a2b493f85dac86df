#include "render/glow/adaptive_exposure.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "render/glow/channel_curve.h"
#include "render/glow/srgb.h"
#include "render/software/pixel_class.h"

namespace zorvane::render {
namespace {

// A pixel's bin as the plain form works it out, or -1 below the darkest counted luminance.
int bin_of(float l) {
  if (l < std::exp2(kExposureFloorStops)) return -1;
  const int bin = static_cast<int>((std::log2(l) - kExposureFloorStops) * kExposureBinsPerStop);
  return std::clamp(bin, 0, kExposureBins - 1);
}

// The bins by luminance without a logarithm. log2 rises with its argument, so each bin begins at
// the least luminance whose bin is at least that bin. A positive float's bits order as its value,
// and between two consecutive values of its top 17 bits (exponent and 8 mantissa bits, a ratio of
// at most 1.004) lies at most one bin start (bins are a ratio of 1.11 apart): the bin of a
// luminance is the bin where its slice begins, plus one if it reaches the next bin's start.
struct BinFinder {
  static constexpr int kShift = 15;
  uint32_t first_slice;                         // the slice of the darkest counted luminance
  std::array<float, kExposureBins + 1> starts;  // where bins 1..63 begin; [64] past them all
  std::array<uint8_t, 11 << 8> slice_bins;      // the bin at each slice's start, up to [1, 2)

  BinFinder() {
    const float darkest = std::exp2(kExposureFloorStops);
    first_slice = std::bit_cast<uint32_t>(darkest) >> kShift;
    starts[0] = darkest;
    for (int b = 1; b < kExposureBins; ++b) {
      // Bisection over the bit patterns of positive floats.
      uint32_t low = std::bit_cast<uint32_t>(starts[b - 1]), high = std::bit_cast<uint32_t>(2.0f);
      while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (bin_of(std::bit_cast<float>(middle)) >= b) {
          high = middle;
        } else {
          low = middle + 1;
        }
      }
      starts[b] = std::bit_cast<float>(low);
    }
    starts[kExposureBins] = std::numeric_limits<float>::infinity();
    for (size_t k = 0; k < slice_bins.size(); ++k) {
      const float at = std::bit_cast<float>(static_cast<uint32_t>(first_slice + k) << kShift);
      slice_bins[k] = static_cast<uint8_t>(bin_of(std::max(at, darkest)));
    }
  }

  // The bin of a luminance from 2^-10 up to below 2 (a luminance of three weighted channels
  // stays below 1.0001); darker ones give some bin, which the caller does not count.
  uint32_t bin(float l) const {
    const uint32_t slice = std::min<uint32_t>((std::bit_cast<uint32_t>(l) >> kShift) - first_slice,
                                              static_cast<uint32_t>(slice_bins.size() - 1));
    const uint32_t b = slice_bins[slice];
    return b + (l >= starts[b + 1] ? 1 : 0);
  }
};

const BinFinder& bin_finder() {
  static const BinFinder finder;
  return finder;
}

// The three weighted channel tables: 0.2126 x decode[r] and so on, the plain form's products.
struct WeightedDecode {
  std::array<float, 256> red, green, blue;
};

const WeightedDecode& weighted_decode() {
  static const WeightedDecode tables = [] {
    const std::array<float, 256>& decode = srgb_decode_table();
    WeightedDecode w{};
    for (int i = 0; i < 256; ++i) {
      w.red[i] = 0.2126f * decode[i];
      w.green[i] = 0.7152f * decode[i];
      w.blue[i] = 0.0722f * decode[i];
    }
    return w;
  }();
  return tables;
}

// Counts rows [first, end) into `histogram`.
void count_rows(const Framebuffer& frame, const uint8_t* rgba, uint32_t first, uint32_t end,
                std::array<uint32_t, kExposureBins>& histogram) {
  const WeightedDecode& w = weighted_decode();
  const BinFinder& bins = bin_finder();
  const float darkest = bins.starts[0];
  // Four histograms filled in turn, so that successive counts do not wait on one another.
  uint32_t counts[4][kExposureBins + 1] = {};
  const uint8_t* tags = frame.layer_tags.data();
  // Slot 0 takes what is not counted: HUD, transparent and too dark pixels. No branch: which
  // pixels count follows the picture.
  const auto slot = [&](const uint8_t* p, uint8_t tag) {
    const float l = w.red[p[0]] + w.green[p[1]] + w.blue[p[2]];
    const auto counted = static_cast<uint32_t>(!is_hud_tag(tag) & (p[3] != 0) & (l >= darkest));
    return (bins.bin(l) + 1) & (0U - counted);
  };
  // A pixel like the one before it (pixels repeat across each logical pixel at scales above 1,
  // and across flat areas) takes its slot without the work.
  uint32_t last_colour = 0, last_slot = 0;
  uint8_t last_tag = 0;
  bool known = false;
  const size_t stop = size_t{end} * frame.width;
  for (size_t i = size_t{first} * frame.width; i < stop; ++i) {
    const uint8_t* p = rgba + 4 * i;
    uint32_t colour;
    std::memcpy(&colour, p, sizeof colour);
    if (!known || colour != last_colour || tags[i] != last_tag) {
      last_slot = slot(p, tags[i]);
      last_colour = colour;
      last_tag = tags[i];
      known = true;
    }
    ++counts[i & 3][last_slot];
  }
  for (const auto& c : counts) {
    for (int b = 0; b < kExposureBins; ++b) histogram[b] += c[b + 1];
  }
}

}  // namespace

std::array<uint32_t, kExposureBins> exposure_histogram_reference(const Framebuffer& frame,
                                                                 const std::vector<uint8_t>& rgba) {
  const std::array<float, 256>& decode = srgb_decode_table();
  std::array<uint32_t, kExposureBins> histogram{};
  const size_t pixels = size_t{frame.width} * frame.height;
  for (size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgba.data() + 4 * i;
    if (is_hud_tag(frame.layer_tags[i]) || p[3] == 0) continue;
    const float l = 0.2126f * decode[p[0]] + 0.7152f * decode[p[1]] + 0.0722f * decode[p[2]];
    const int bin = bin_of(l);
    if (bin >= 0) ++histogram[bin];
  }
  return histogram;
}

std::array<uint32_t, kExposureBins> exposure_histogram(const Framebuffer& frame,
                                                       const std::vector<uint8_t>& rgba,
                                                       RowWorkers* workers) {
  std::array<uint32_t, kExposureBins> histogram{};
  if (workers == nullptr) {
    count_rows(frame, rgba.data(), 0, frame.height, histogram);
    return histogram;
  }
  // One histogram per chunk, summed afterwards (integer counts: any order gives the same sums).
  std::array<std::array<uint32_t, kExposureBins>, RowWorkers::kMaxWorkers> chunks{};
  std::atomic<unsigned> next{0};
  workers->parallel_rows(frame.height, [&](uint32_t first, uint32_t end) {
    count_rows(frame, rgba.data(), first, end, chunks[next.fetch_add(1)]);
  });
  for (const auto& c : chunks) {
    for (int b = 0; b < kExposureBins; ++b) histogram[b] += c[b];
  }
  return histogram;
}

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
                             double time, uint64_t epoch, bool hold, RowWorkers* workers) {
  run(frame, rgba, level, time, epoch, hold, workers, false);
}

void AdaptiveExposure::apply_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                                       uint32_t level, double time, uint64_t epoch, bool hold) {
  run(frame, rgba, level, time, epoch, hold, nullptr, true);
}

void AdaptiveExposure::run(const Framebuffer& frame, std::vector<uint8_t>& rgba, uint32_t level,
                           double time, uint64_t epoch, bool hold, RowWorkers* workers,
                           bool plain) {
  if (level < 1 || level > 3 || !frame_matches(frame, rgba.size()) || !std::isfinite(time)) {
    stamp_.valid = false;
    exposure_ = 0.0f;
    return;
  }
  const bool reset =
      !stamp_.continues(epoch, frame.width, frame.height, time, kExposureMaxGap) || level != level_;
  const float target = exposure_target(
      plain ? exposure_histogram_reference(frame, rgba) : exposure_histogram(frame, rgba, workers),
      level);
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
  if (plain) {
    const size_t pixels = size_t{frame.width} * frame.height;
    for (size_t i = 0; i < pixels; ++i) {
      uint8_t* p = rgba.data() + 4 * i;
      if (is_hud_tag(frame.layer_tags[i]) || p[3] == 0) continue;
      p[0] = table[p[0]];
      p[1] = table[p[1]];
      p[2] = table[p[2]];
    }
    return;
  }
  const auto rows = [&](uint32_t first, uint32_t end) {
    apply_channel_curve_rows(table, frame, rgba.data(), true, first, end);
  };
  if (workers != nullptr) {
    workers->parallel_rows(frame.height, rows);
  } else {
    rows(0, frame.height);
  }
}

}  // namespace zorvane::render
