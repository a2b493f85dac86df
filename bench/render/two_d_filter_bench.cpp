// The 2D filters on a 256 x 224 source (a whole frame of pixel art) on 2 row workers: each
// filter through the frame operation at the frame scale it is used at, and each scaler alone
// at its working factor.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "render/filters/row_scalers.h"
#include "render/filters/two_d_filter.h"
#include "render/filters/xbrz.h"

namespace {

using zorvane::render::Framebuffer;
using zorvane::render::PixelFilterScratch;
using zorvane::render::Rgba8;
using zorvane::render::RowWorkers;
using zorvane::render::TwoDFilter;

constexpr uint32_t kWidth = 256, kHeight = 224;
constexpr unsigned kWorkers = 2;

// Palette indices of rectangles and diagonal wedges, as HUD and background art look.
std::vector<uint8_t> art() {
  std::vector<uint8_t> indices(size_t{kWidth} * kHeight, 0);
  // The fixed seed and the plain modulo give the same shapes on every run, so timings stay
  // comparable. The standard library's distributions could draw differently from one
  // implementation to another.
  std::mt19937 random(103);
  for (int shape = 0; shape < 400; ++shape) {
    const auto colour = static_cast<uint8_t>(random() % 16);
    // Sizes run from 2 to 25, and a shape may start next to the right or bottom edge; the min() in
    // both loops clips it there, so no write leaves the index plane.
    const uint32_t x0 = random() % kWidth, y0 = random() % kHeight, size = 2 + random() % 24;
    const bool wedge = random() % 2 == 0;
    for (uint32_t y = y0; y < std::min(kHeight, y0 + size); ++y) {
      for (uint32_t x = x0; x < std::min(kWidth, x0 + size); ++x) {
        // A wedge keeps the upper right triangle: its first row is full and each row below loses
        // one more pixel on the left. Neither unsigned difference can wrap, since x and y start at
        // x0 and y0.
        if (!wedge || x - x0 >= y - y0) indices[size_t{y} * kWidth + x] = colour;
      }
    }
  }
  return indices;
}

std::array<Rgba8, 16> palette() {
  std::array<Rgba8, 16> colours;
  for (size_t k = 0; k < colours.size(); ++k) {
    // Blue wraps past 255 in the cast: k = 7 gives 259, stored as 3. Red peaks at 240 and green
    // falls no lower than 90, so neither wraps.
    colours[k] = {static_cast<uint8_t>(k * 16), static_cast<uint8_t>(255 - k * 11),
                  static_cast<uint8_t>(k * 37), 255};
  }
  return colours;
}

// The frame at `scale`, every pixel tagged as HUD art.
Framebuffer frame(uint32_t scale) {
  const std::vector<uint8_t> indices = art();
  Framebuffer f(kWidth, kHeight, scale);
  f.enable_layer_tags(true);
  // The fill takes its length from the tag plane itself, so it has to follow enable_layer_tags.
  f.layer_tags.assign(f.layer_tags.size(), 1);
  for (uint32_t y = 0; y < f.height; ++y) {
    for (uint32_t x = 0; x < f.width; ++x) {
      // Integer division repeats each source pixel as a scale x scale block: at scale 4, columns
      // 0-3 all read source column 0. The values stay palette indices; the colours are passed to
      // the filter separately.
      f.pixels[size_t{y} * f.width + x] = indices[size_t{y / scale} * kWidth + x / scale];
    }
  }
  return f;
}

// Args: filter, frame scale.
void filter_frame(benchmark::State& state) {
  const auto filter = static_cast<TwoDFilter>(state.range(0));
  const auto scale = static_cast<uint32_t>(state.range(1));
  const Framebuffer f = frame(scale);
  const std::array<Rgba8, 16> colours = palette();
  // Four bytes for each frame pixel. This buffer, the scratch and the workers are made before the
  // loop, so their setup is not timed.
  std::vector<uint8_t> rgba(f.pixels.size() * 4, 255);
  PixelFilterScratch scratch;
  RowWorkers workers;
  workers.set_worker_count(kWorkers);
  for (auto _ : state) {
    zorvane::render::apply_two_d_filter(filter, f, colours, rgba, scratch, workers, false);
    benchmark::DoNotOptimize(rgba.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(zorvane::render::two_d_filter_name(filter)) + " scale " +
                 std::to_string(scale));
}

// Wall time is reported because CPU time of the benchmark thread alone would miss work done on the
// row workers. Filter 2 is the one run at several frame scales.
BENCHMARK(filter_frame)
    ->Args({1, 4})
    ->Args({2, 2})
    ->Args({2, 4})
    ->Args({2, 6})
    ->Args({3, 4})
    ->Args({4, 4})
    ->Args({5, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::vector<uint32_t> source_plane() {
  const std::vector<uint8_t> indices = art();
  const std::array<Rgba8, 16> colours = palette();
  std::vector<uint32_t> plane(indices.size());
  for (size_t i = 0; i < plane.size(); ++i) {
    const Rgba8 c = colours[indices[i]];
    // Packs alpha, red, green and blue from the top byte down, with alpha always opaque. Index 1
    // has the colour 16, 244, 37 and becomes 0xFF10F425.
    plane[i] = 0xFF000000U | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
  }
  return plane;
}

// The scaling step alone. Args: filter, working factor.
void scale_plane(benchmark::State& state) {
  const auto filter = static_cast<TwoDFilter>(state.range(0));
  const auto factor = static_cast<uint32_t>(state.range(1));
  const std::vector<uint32_t> source = source_plane();
  // Both sides grow by the factor, hence its square: factor 3 needs nine target pixels for each
  // source pixel.
  std::vector<uint32_t> target(source.size() * factor * factor);
  zorvane::render::ScaleFxScratch scalefx;
  RowWorkers workers;
  workers.set_worker_count(kWorkers);
  for (auto _ : state) {
    if (filter == TwoDFilter::kScaleFx) {
      // This scaler takes the workers itself and is called once for the whole plane. It receives
      // no factor, so the factor argument must match its own enlargement; here it only sizes the
      // target and fills the label.
      zorvane::render::scale_scalefx(source, target, kWidth, kHeight, scalefx, workers);
    } else {
      // The range counts source rows, not target rows. The bands share one source and one target,
      // and each call is told which rows are its own.
      workers.parallel_rows(kHeight, [&](uint32_t first, uint32_t end) {
        if (filter == TwoDFilter::kXbrz) {
          zorvane::render::xbrz::scale(factor, source, target, kWidth, kHeight,
                                       zorvane::render::xbrz::ColorFormat::kArgb, {}, first, end);
        } else if (filter == TwoDFilter::kEdge) {
          zorvane::render::scale_edge(factor, source, target, kWidth, kHeight, first, end);
        } else {
          zorvane::render::scale_soft(static_cast<uint8_t>(filter), factor, source, target, kWidth,
                                      kHeight, first, end);
        }
      });
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(zorvane::render::two_d_filter_name(filter)) + " x" +
                 std::to_string(factor));
}

BENCHMARK(scale_plane)
    ->Args({1, 4})
    ->Args({2, 2})
    ->Args({2, 3})
    ->Args({2, 4})
    ->Args({2, 5})
    ->Args({2, 6})
    ->Args({3, 4})
    ->Args({4, 4})
    ->Args({5, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
