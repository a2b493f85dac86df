/*
 * Writes diagnostic lines on what a composition uploaded and what it cost. trace_cpu_upload
 * derives its word statistics from the layer's form, so a uniform or striped layer is counted over
 * its full area without reading any words, and then adds the stripes or the bounds of the indexed
 * content where they apply. trace_composite_cost prints figures it is given. No state is kept
 * between calls.
 */
#include "render/gpu/scene/composite_traces.h"

#include <algorithm>
#include <string>

#include "diagnostics/trace.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kAnyCpuFlag =
    cpu_layer_word::kTopmost | cpu_layer_word::kOverBackground | cpu_layer_word::kCoverage;

struct WordStatistics {
  uint64_t pixels = 0;
  uint64_t meaningful = 0;  // words not 0
  uint64_t ink = 0;         // words with a palette index
  uint64_t coverage = 0;    // words with any CPU flag
  uint32_t min = 0;
  uint32_t max = 0;

  // `count` more words of `word`.
  void add(uint32_t word, uint64_t count) {
    // A word that covers no pixels, such as the base word under stripes that fill the layer, must
    // not affect min or max.
    if (count == 0) return;
    // Zero pixels so far marks the first word; without this test the initial 0 would stay the
    // minimum for good. It must run before pixels grows.
    min = pixels == 0 ? word : std::min(min, word);
    max = pixels == 0 ? word : std::max(max, word);
    pixels += count;
    if (word != 0) meaningful += count;
    if ((word & 0xFF) != 0) ink += count;
    if ((word & kAnyCpuFlag) != 0) coverage += count;
  }
};

WordStatistics layer_statistics(const CpuLayerDescription& layer, std::span<const uint32_t> words,
                                uint32_t width, uint32_t height) {
  WordStatistics statistics;
  const uint64_t pixels = uint64_t{width} * height;
  switch (layer.form) {
    case CpuLayerForm::kUniform:
      statistics.add(layer.uniform_word, pixels);
      break;
    case CpuLayerForm::kStripes: {
      const auto& s = layer.stripes;
      // With height 100 and stripes {0, 8, 312, 320}, (8 + 8) * 100 gives 1,600 striped words, and
      // at width 320 the other 30,400 take the base word. Overlapping ranges would be counted
      // twice.
      const uint64_t striped = uint64_t{height} * ((s[1] - s[0]) + (s[3] - s[2]));
      statistics.add(layer.uniform_word, pixels - striped);
      statistics.add(layer.stripe_word, striped);
      break;
    }
    case CpuLayerForm::kPerPixel:
      for (const uint32_t word : words) statistics.add(word, 1);
      break;
  }
  return statistics;
}

// Words run row by row, so at width 320 index 650 is column 10 of row 2. The bounds written are
// inclusive at both ends.
void trace_content_bounds(std::span<const uint32_t> words, uint32_t width) {
  uint32_t x0 = UINT32_MAX;
  uint32_t y0 = UINT32_MAX;
  uint32_t x1 = 0;
  uint32_t y1 = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    if ((words[i] & 0xFF) == 0) continue;
    const auto x = static_cast<uint32_t>(i % width);
    const auto y = static_cast<uint32_t>(i / width);
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  // x0 still at its starting value means that no word had a palette index, so there are no bounds
  // to write.
  if (x0 == UINT32_MAX) return;
  diagnostics::write_line("gpu-cpu-content-bounds: " + std::to_string(x0) + "," +
                          std::to_string(y0) + ".." + std::to_string(x1) + "," +
                          std::to_string(y1));
}

}  // namespace

void trace_cpu_upload(const CpuLayerDescription& layer, std::span<const uint32_t> words,
                      uint32_t width, uint32_t height, uint64_t cpu_bytes, uint32_t palette_bytes) {
  const WordStatistics s = layer_statistics(layer, words, width, height);
  diagnostics::write_line(
      "gpu-cpu-upload: pixels=" + std::to_string(s.pixels) +
      " meaningful=" + std::to_string(s.meaningful) + " ink=" + std::to_string(s.ink) +
      " coverage=" + std::to_string(s.coverage) + " min=" + std::to_string(s.min) +
      " max=" + std::to_string(s.max) + " bytes=" + std::to_string(cpu_bytes));
  diagnostics::write_line("gpu-palette-upload: bytes=" + std::to_string(palette_bytes));
  if (layer.form == CpuLayerForm::kStripes) {
    const auto& b = layer.stripes;
    diagnostics::write_line("gpu-cpu-stripes: " + std::to_string(b[0]) + "-" +
                            std::to_string(b[1]) + " " + std::to_string(b[2]) + "-" +
                            std::to_string(b[3]) + " value=" + std::to_string(layer.stripe_word));
  }
  // The scan visits every word, so it is limited to per-pixel layers for which bytes were counted.
  if (layer.form == CpuLayerForm::kPerPixel && cpu_bytes != 0) trace_content_bounds(words, width);
}

void trace_composite_cost(const CompositeCost& cost) {
  diagnostics::write_line("gpu-composite-cost-us wait=" + std::to_string(cost.wait_us) +
                          " prepare=" + std::to_string(cost.prepare_us) +
                          " encode-submit=" + std::to_string(cost.encode_submit_us) +
                          " upload=" + std::to_string(cost.upload_bytes) +
                          " uniform=" + std::to_string(int{cost.uniform}) +
                          " stripes=" + std::to_string(int{cost.stripes}) +
                          " shared=" + std::to_string(int{cost.shared}));
}

}  // namespace zorvane::render
