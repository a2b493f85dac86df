// The light passes' fast forms against their plain forms, byte for byte, on frames of random
// colours and tags at several scales (cell and frame sizes that do not divide evenly), at every
// level combination, with and without the pool.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "render/glow/adaptive_exposure.h"
#include "render/glow/bloom.h"
#include "render/glow/chromatic_aberration.h"
#include "render/glow/frame_persistence.h"
#include "render/glow/round_lanes.h"
#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

using test::RgbaFrame;

struct Size {
  uint32_t logical_width, logical_height, scale;
};

// Scale 1 (cells of 2), 3 (cells of 6, a partial last cell) and 4; one frame large enough for
// the pool's thresholds.
constexpr Size kSizes[] = {{37, 23, 1}, {29, 17, 3}, {40, 30, 4}, {140, 130, 4}};

// A random frame with the brightness spread so that the soft threshold's knee is crossed.
RgbaFrame lit_frame(const Size& s, uint32_t seed) {
  RgbaFrame f = test::random_frame(s.logical_width, s.logical_height, s.scale, seed);
  return f;
}

TEST(GlowLanes, BloomMatchesThePlainForm) {
  RowWorkers workers;
  workers.set_worker_count(3);
  for (const Size& size : kSizes) {
    for (uint8_t model = 0; model <= 3; ++model) {
      for (uint8_t world = 0; world <= 3; ++world) {
        const RgbaFrame source = lit_frame(size, model * 4u + world + size.scale);
        RgbaFrame plain = source, fast = source, pooled = source;
        BloomPass a, b, c;
        a.apply_reference(model, world, plain.frame, plain.rgba, nullptr);
        b.apply(model, world, fast.frame, fast.rgba, nullptr);
        c.apply(model, world, pooled.frame, pooled.rgba, &workers);
        // Twice on one pass object: the kept tables and grids give the same result.
        RgbaFrame again = source;
        b.apply(model, world, again.frame, again.rgba, nullptr);
        const std::string name = std::to_string(size.logical_width) + " at scale " +
                                 std::to_string(size.scale) + " levels " + std::to_string(model) +
                                 "," + std::to_string(world);
        EXPECT_EQ(fast.rgba, plain.rgba) << name;
        EXPECT_EQ(pooled.rgba, plain.rgba) << name << " with the pool";
        EXPECT_EQ(again.rgba, plain.rgba) << name << " again";
      }
    }
  }
}

// The fast form, alone and with the pool, against the plain form on `source`; false where the
// plain form left the frame as it was.
bool expect_bloom_matches(const RgbaFrame& source, const Size& size, uint8_t model, uint8_t world,
                          RowWorkers& workers) {
  RgbaFrame plain = source, fast = source, pooled = source;
  BloomPass a, b, c;
  a.apply_reference(model, world, plain.frame, plain.rgba, nullptr);
  b.apply(model, world, fast.frame, fast.rgba, nullptr);
  c.apply(model, world, pooled.frame, pooled.rgba, &workers);
  const std::string name = std::to_string(size.logical_width) + " at scale " +
                           std::to_string(size.scale) + " levels " + std::to_string(model) + "," +
                           std::to_string(world);
  EXPECT_EQ(fast.rgba, plain.rgba) << name;
  EXPECT_EQ(pooled.rgba, plain.rgba) << name << " with the pool";
  return plain.rgba != source.rgba;
}

// Dim pixels (no light of their own, some HUD) around a few lights of one primary each: most
// channels of the glow are exactly 0 and whole runs of pixels get no glow at all.
TEST(GlowLanes, BloomMatchesThePlainFormAroundLightsOfOneChannel) {
  RowWorkers workers;
  workers.set_worker_count(3);
  const test::Colour primaries[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 200, 255}};
  for (const Size& size : kSizes) {
    RgbaFrame source = lit_frame(size, 60 + size.scale);
    for (size_t i = 0; i < source.rgba.size(); ++i) source.rgba[i] &= 0x7F;
    for (uint32_t n = 0; n < 3; ++n) {
      const uint32_t x = (n * 2 + 1) * source.width() / 7, y = (n + 1) * source.height() / 5;
      source.paint(x, y, primaries[n], n == 1 ? test::kWorldTag : test::kModelTag);
    }
    for (const auto& [model, world] : {std::pair<uint8_t, uint8_t>{3, 1}, {1, 2}, {2, 2}}) {
      EXPECT_TRUE(expect_bloom_matches(source, size, model, world, workers))
          << "no glow at " << size.logical_width << " levels " << int{model} << "," << int{world};
    }
  }
}

// A frame as the renderer expands it: each logical pixel a block of scale x scale physical
// pixels of one colour and tag, with a few physical pixels given another tag only or another
// colour only, so that runs of equal pixels start and stop inside the blocks.
RgbaFrame expanded_frame(const Size& s, uint32_t seed) {
  RgbaFrame f(s.logical_width, s.logical_height, s.scale);
  std::mt19937 random(seed);
  std::vector<uint32_t> colours(size_t{s.logical_width} * s.logical_height);
  std::vector<uint8_t> tags(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    colours[i] = random();
    tags[i] = static_cast<uint8_t>(random() % 6);
  }
  for (uint32_t y = 0; y < f.height(); ++y) {
    for (uint32_t x = 0; x < f.width(); ++x) {
      const size_t logical = size_t{y / s.scale} * s.logical_width + x / s.scale;
      uint32_t colour = colours[logical];
      uint8_t tag = tags[logical];
      const uint32_t change = random() % 32;
      if (change == 0) tag = static_cast<uint8_t>((tag + 1 + random() % 5) % 6);
      if (change == 1) colour ^= 1u << (random() % 24);
      f.paint(x, y,
              {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
               static_cast<uint8_t>(colour >> 16), 255},
              tag);
    }
  }
  return f;
}

TEST(GlowLanes, BloomMatchesThePlainFormOnExpandedPixels) {
  RowWorkers workers;
  workers.set_worker_count(3);
  constexpr Size kExpanded[] = {{37, 23, 2}, {29, 17, 3}, {40, 30, 4}, {140, 130, 4}};
  for (const Size& size : kExpanded) {
    for (const auto& [model, world] : {std::pair<uint8_t, uint8_t>{3, 2}, {1, 3}, {2, 0}}) {
      expect_bloom_matches(expanded_frame(size, model * 4u + world + size.scale), size, model,
                           world, workers);
    }
  }
}

TEST(GlowLanes, ChromaticAberrationMatchesThePlainForm) {
  RowWorkers workers;
  workers.set_worker_count(3);
  for (const Size& size : kSizes) {
    for (uint8_t level = 1; level <= 3; ++level) {
      const RgbaFrame source = lit_frame(size, level + 7 * size.scale);
      RgbaFrame plain = source, fast = source, pooled = source;
      std::vector<uint8_t> scratch;
      apply_chromatic_aberration_reference(plain.frame, plain.rgba, scratch, level, nullptr);
      apply_chromatic_aberration(fast.frame, fast.rgba, scratch, level, nullptr);
      apply_chromatic_aberration(pooled.frame, pooled.rgba, scratch, level, &workers);
      const std::string name = std::to_string(size.logical_width) + " at scale " +
                               std::to_string(size.scale) + " level " + std::to_string(level);
      EXPECT_EQ(fast.rgba, plain.rgba) << name;
      EXPECT_EQ(pooled.rgba, plain.rgba) << name << " with the pool";
    }
  }
}

// The lanes' rounding against std::round: the values around every half from 0.5 to 254.5, a
// run of every float around 0.5 (where adding a half and truncating goes wrong) and the ends.
TEST(GlowLanes, RoundLanesRoundAsTheLibrary) {
  std::vector<float> values{0.0F,      0.5F - 0x1p-25F, std::nextafter(0.5F - 0x1p-25F, 0.0F),
                            0x1p-149F, 254.5F,          255.0F};
  for (int k = 0; k < 255; ++k) {
    float v = static_cast<float>(k) + 0.5F;
    for (int step = 0; step < 4; ++step) v = std::nextafter(v, 0.0F);
    for (int step = 0; step < 9; ++step, v = std::nextafter(v, 256.0F)) values.push_back(v);
  }
  for (float v = 0.25F; v < 0.75F; v = std::nextafter(v, 1.0F)) values.push_back(v);
  while (values.size() % 4 != 0) values.push_back(0.0F);
  size_t wrong = 0;
  for (size_t i = 0; i < values.size(); i += 4) {
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes),
                    round_unsigned_lanes(_mm_loadu_ps(values.data() + i)));
    for (size_t l = 0; l < 4; ++l) {
      const float v = values[i + l];
      if (lanes[l] == static_cast<int32_t>(std::round(v))) continue;
      if (++wrong <= 4) ADD_FAILURE() << std::hexfloat << v << " gives " << lanes[l];
    }
  }
  EXPECT_EQ(wrong, 0U) << "of " << values.size();
}

// A run of frames, each a little different, through both forms of a temporal pass.
template <typename Plain, typename Fast>
void run_frames(const Size& size, Plain plain, Fast fast, const std::string& name) {
  for (int frame = 0; frame < 4; ++frame) {
    RgbaFrame a = lit_frame(size, 40 + frame);
    RgbaFrame b = a;
    const double time = 0.5 + frame / 30.0;
    plain(a, time);
    fast(b, time);
    ASSERT_EQ(b.rgba, a.rgba) << name << " frame " << frame;
  }
}

TEST(GlowLanes, PersistenceMatchesThePlainForm) {
  RowWorkers workers;
  workers.set_worker_count(3);
  const struct {
    PersistenceMode mode;
    bool model, world;
    uint32_t strength, level;
  } cases[] = {
      {PersistenceMode::kTrails, true, false, 100, 2},
      {PersistenceMode::kLongExposure, true, true, 37, 2},
      {PersistenceMode::kPhosphor, true, true, 100, 3},
      {PersistenceMode::kPhosphor, false, true, 1, 0},
      {PersistenceMode::kTrails, true, true, 250, 1},
  };
  for (const Size& size : kSizes) {
    for (const auto& c : cases) {
      for (RowWorkers* pool : {static_cast<RowWorkers*>(nullptr), &workers}) {
        FramePersistence plain, fast;
        run_frames(
            size,
            [&](RgbaFrame& f, double t) {
              plain.apply_reference(f.frame, f.rgba, c.mode, c.model, c.world, t, 7, c.strength,
                                    c.level);
            },
            [&](RgbaFrame& f, double t) {
              fast.apply(f.frame, f.rgba, c.mode, c.model, c.world, t, 7, c.strength, c.level,
                         pool);
            },
            "persistence mode " + std::to_string(static_cast<int>(c.mode)) + " at scale " +
                std::to_string(size.scale));
      }
    }
  }
}

TEST(GlowLanes, ExposureMatchesThePlainForm) {
  RowWorkers workers;
  workers.set_worker_count(3);
  for (const Size& size : kSizes) {
    for (uint32_t level = 1; level <= 3; ++level) {
      for (RowWorkers* pool : {static_cast<RowWorkers*>(nullptr), &workers}) {
        AdaptiveExposure plain, fast;
        run_frames(
            size,
            [&](RgbaFrame& f, double t) {
              plain.apply_reference(f.frame, f.rgba, level, t, 3, false);
            },
            [&](RgbaFrame& f, double t) { fast.apply(f.frame, f.rgba, level, t, 3, false, pool); },
            "exposure level " + std::to_string(level) + " at scale " + std::to_string(size.scale));
        EXPECT_EQ(fast.exposure(), plain.exposure());
      }
    }
  }
}

// Every luminance the three channels can make falls into the bin the plain form's log2 gives.
TEST(GlowLanes, ExposureBinsMatchTheLogarithmForEveryGrey) {
  RgbaFrame f(256, 64, 1);
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 256; ++x) {
      f.paint(x, y,
              {static_cast<uint8_t>(x), static_cast<uint8_t>((x * 7 + y * 3) & 0xFF),
               static_cast<uint8_t>(y * 4), 255});
    }
  }
  EXPECT_EQ(exposure_histogram(f.frame, f.rgba, nullptr),
            exposure_histogram_reference(f.frame, f.rgba));
}

}  // namespace
}  // namespace zorvane::render
