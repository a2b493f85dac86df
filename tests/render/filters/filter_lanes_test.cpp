// The 2D filters' fast forms against their plain forms: the soft scalers (within 1 per channel,
// alpha included: they mix in single floats where the plain form uses doubles), ScaleFX (the same
// output) and the frame operation (the same bytes, within 1 for the soft filters), at the scales
// and factors the filters use, with pixel art, empty and model pixels mixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "render/filters/row_scalers.h"
#include "render/filters/scalefx.h"
#include "render/filters/two_d_filter.h"

namespace zorvane::render {
namespace {

// An ARGB plane of blocks of a few colours, some of them empty and some half transparent at the
// blocks' edges, as a scaled source plane looks.
std::vector<uint32_t> plane(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  const uint32_t colours[] = {0,          0xFF000000, 0xFFFFFFFF, 0xFF20A040,
                              0xFFE03020, 0x802040E0, 0xFF7F8081};
  std::vector<uint32_t> p(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      p[size_t{y} * width + x] =
          random() % 5 == 0 ? colours[random() % 7] : colours[(x / 3 + y / 2) % 7];
    }
  }
  return p;
}

int largest_difference(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

TEST(FilterLanes, SoftScalersStayWithinOneOfThePlainForm) {
  for (const uint8_t filter : {uint8_t{3}, uint8_t{4}}) {
    for (uint32_t factor = 2; factor <= 10; ++factor) {
      const uint32_t width = 29, height = 13;
      const std::vector<uint32_t> source = plane(width, height, factor + filter);
      std::vector<uint32_t> plain(source.size() * factor * factor);
      std::vector<uint32_t> fast(plain.size());
      scale_soft_reference(filter, factor, source, plain, width, height, 0, height);
      scale_soft(filter, factor, source, fast, width, height, 0, height);
      int most = 0;
      for (size_t i = 0; i < plain.size(); ++i) {
        most = std::max(most, largest_difference(plain[i], fast[i]));
      }
      EXPECT_LE(most, 1) << "filter " << int{filter} << " factor " << factor;
      // A band of rows alone writes the same rows.
      std::vector<uint32_t> band(plain.size());
      scale_soft(filter, factor, source, band, width, height, 4, 9);
      EXPECT_TRUE(std::equal(band.begin() + 4 * factor * width * factor,
                             band.begin() + 9 * factor * width * factor,
                             fast.begin() + 4 * factor * width * factor))
          << "filter " << int{filter} << " factor " << factor;
    }
  }
}

TEST(FilterLanes, ScaleFxGivesThePlainFormsOutput) {
  RowWorkers workers;
  workers.set_worker_count(3);
  const struct { uint32_t width, height; } sizes[] = {{1, 1}, {2, 3}, {7, 5}, {23, 17}, {64, 48}};
  for (const auto& size : sizes) {
    for (const uint32_t seed : {1U, 2U, 3U}) {
      const std::vector<uint32_t> source = plane(size.width, size.height, seed);
      std::vector<uint32_t> plain(source.size() * 9), fast(source.size() * 9);
      ScaleFxScratch a, b;
      scale_scalefx_reference(source, plain, size.width, size.height, a, workers);
      scale_scalefx(source, fast, size.width, size.height, b, workers);
      EXPECT_EQ(fast, plain) << size.width << " x " << size.height << " seed " << seed;
    }
  }
}

// Flat picture with a few shapes in it: blocks, diagonal and straight lines, single pixels (some
// on the borders), so that most pixels lie on flat ground beside the edges the passes find.
std::vector<uint32_t> sparse_plane(uint32_t width, uint32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  const uint32_t ground = 0xFF203040;
  const uint32_t inks[] = {0xFFFFFFFF, 0xFFE03020, 0x802040E0, 0};
  std::vector<uint32_t> p(size_t{width} * height, ground);
  const auto ink = [&] { return inks[random() % 4]; };
  const auto put = [&](uint32_t x, uint32_t y, uint32_t c) {
    if (x < width && y < height) p[size_t{y} * width + x] = c;
  };
  for (int shape = 0; shape < 6; ++shape) {
    const uint32_t x0 = random() % width, y0 = random() % height, c = ink();
    const uint32_t w = 2 + random() % 6, h = 2 + random() % 5;
    switch (shape % 3) {
      case 0:
        for (uint32_t y = y0; y < y0 + h; ++y)
          for (uint32_t x = x0; x < x0 + w; ++x) put(x, y, c);
        break;
      case 1:
        for (uint32_t k = 0; k < w + h; ++k) put(x0 + k, y0 + k / 2, c);
        break;
      default:
        for (uint32_t k = 0; k < w + h; ++k) put(x0 + k, y0, c);
        break;
    }
  }
  for (int dot = 0; dot < 5; ++dot) put(random() % width, random() % height, ink());
  put(0, 0, ink());
  put(width - 1, height / 2, ink());
  put(width / 2, height - 1, ink());
  return p;
}

TEST(FilterLanes, ScaleFxOnFlatGroundGivesThePlainFormsOutput) {
  RowWorkers workers;
  workers.set_worker_count(2);
  const struct { uint32_t width, height; } sizes[] = {{9, 9}, {37, 29}, {80, 60}};
  for (const auto& size : sizes) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
      const std::vector<uint32_t> source = sparse_plane(size.width, size.height, seed);
      std::vector<uint32_t> plain(source.size() * 9), fast(source.size() * 9);
      ScaleFxScratch a, b;
      scale_scalefx_reference(source, plain, size.width, size.height, a, workers);
      scale_scalefx(source, fast, size.width, size.height, b, workers);
      EXPECT_EQ(fast, plain) << size.width << " x " << size.height << " seed " << seed;
    }
  }
}

std::vector<Rgba8> colours() {
  std::vector<Rgba8> c;
  for (int k = 0; k < 12; ++k) {
    c.push_back({static_cast<uint8_t>(21 * k), static_cast<uint8_t>(255 - 17 * k),
                 static_cast<uint8_t>(k % 3 == 0 ? 40 : 200), 255});
  }
  return c;
}

// A frame of blocks in palette colours, tags by region (pixel art, model and dust pixels), some
// blocks with one physical model pixel.
Framebuffer art_frame(uint32_t width, uint32_t height, uint32_t scale, uint32_t seed) {
  Framebuffer f(width, height, scale);
  f.enable_layer_tags(true);
  std::mt19937 random(seed);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto index = static_cast<uint8_t>((x / 3 * 3 + y / 2 * 5 + (x > y ? 1 : 0)) % 14);
      const uint32_t r = random() % 16;
      const uint8_t tag = r == 0 ? 0 : r == 1 ? 3 : y % 7 == 3 ? 2 : y % 7 == 5 ? 4 : 1;
      for (uint32_t j = 0; j < scale; ++j) {
        for (uint32_t i = 0; i < scale; ++i) {
          const size_t p = size_t{y * scale + j} * f.width + x * scale + i;
          f.pixels[p] = index;
          f.layer_tags[p] = random() % 97 == 0 ? 0 : tag;
        }
      }
    }
  }
  return f;
}

TEST(FilterLanes, FrameFilterMatchesThePlainForm) {
  RowWorkers workers;
  workers.set_worker_count(3);
  const std::vector<Rgba8> palette = colours();
  for (uint8_t filter = 1; filter <= 5; ++filter) {
    const bool soft = filter == 3 || filter == 4;
    for (const uint32_t scale : {2U, 3U, 4U, 8U}) {
      for (const bool highlight : {false, true}) {
        const Framebuffer f = art_frame(41, 23, scale, filter * 10 + scale);
        std::vector<uint8_t> plain(f.pixels.size() * 4), fast;
        for (size_t i = 0; i < f.pixels.size(); ++i) {
          const Rgba8 c = palette[std::min<size_t>(f.pixels[i], palette.size() - 1)];
          plain[4 * i] = c.b, plain[4 * i + 1] = c.r, plain[4 * i + 2] = c.g;
          plain[4 * i + 3] = static_cast<uint8_t>(i % 251);
        }
        fast = plain;
        PixelFilterScratch a, b;
        apply_two_d_filter_reference(static_cast<TwoDFilter>(filter), f, palette, plain, a, workers,
                                     highlight);
        apply_two_d_filter(static_cast<TwoDFilter>(filter), f, palette, fast, b, workers,
                           highlight);
        int most = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
          most = std::max(most, std::abs(int{plain[i]} - int{fast[i]}));
        }
        EXPECT_LE(most, soft ? 1 : 0)
            << "filter " << int{filter} << " scale " << scale << (highlight ? " highlighted" : "");
      }
    }
  }
}

}  // namespace
}  // namespace zorvane::render
