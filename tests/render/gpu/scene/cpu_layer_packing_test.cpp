// The CPU layer's packing without a device: which layers go as one word or as stripes, and which
// word ranges a per-pixel layer sends frame after frame.
#include "render/gpu/scene/cpu_layer_packing.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvane::render {
namespace {

// A layer's planes, held by the test.
struct LayerPlanes {
  uint32_t width = 0;
  uint32_t height = 0;
  // Row by row, one byte per pixel. The tag and coverage planes start empty, and an empty plane
  // packs as zero bits.
  std::vector<uint8_t> indices;
  std::vector<uint8_t> tags;
  std::vector<uint8_t> coverage;

  // Widening before the multiplication keeps the pixel count from wrapping in 32 bits.
  LayerPlanes(uint32_t w, uint32_t h, uint8_t index = 0)
      : width(w), height(h), indices(size_t{w} * h, index) {}

  uint8_t& at(uint32_t x, uint32_t y) { return indices[size_t{y} * width + x]; }

  // Columns [left, right) of every row take `index`.
  LayerPlanes& bar(uint32_t left, uint32_t right, uint8_t index) {
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = left; x < right; ++x) at(x, y) = index;
    }
    return *this;
  }

  // The topmost and over_background planes are left unset, so words packed through this helper
  // vary in index, tag and coverage alone.
  CpuLayerPlanes planes() const {
    CpuLayerPlanes planes;
    planes.width = width;
    planes.height = height;
    planes.indices = indices;
    planes.tags = tags;
    planes.coverage = coverage;
    return planes;
  }
  // One 32-bit word per pixel: a 16 by 4 layer takes 256 bytes.
  uint64_t bytes() const { return uint64_t{width} * height * 4; }
};

// Packs into a GPU buffer that holds the layer (as the compositor's does after the first frame).
CpuLayerDescription pack(CpuLayerCache& cache, const LayerPlanes& layer,
                         CpuLayerCache::Options options = {}) {
  return cache.pack(layer.planes(), layer.bytes(), options);
}

TEST(CpuLayerWord, CarriesIndexTagAndTheThreeFlags) {
  const std::vector<uint8_t> index{7}, tag{3}, on{1}, off{0};
  CpuLayerPlanes planes{1, 1, index, tag, on, off, on};
  // The index fills the low byte and the tag the next one, so 7 and 3 give 775 before the flags.
  // Bit 29 is topmost and bit 31 is coverage; bit 30 stays clear because its plane holds zero.
  EXPECT_EQ(cpu_layer_word_at(planes, 0), 7U | 3U << 8 | 1U << 29 | 1U << 31);
  planes.tags = {};
  planes.topmost = {};
  planes.over_background = on;
  planes.coverage = {};
  // With the other planes removed, over_background alone remains and sets bit 30.
  EXPECT_EQ(cpu_layer_word_at(planes, 0), 7U | 1U << 30);
}

TEST(CpuLayerPacking, OneIndexEverywhereIsUniformAndStaysSoWithoutBuildingWords) {
  CpuLayerCache cache;
  LayerPlanes layer(64, 8, 12);
  // The coverage plane has to be constant as well, since its flag is part of the word that must be
  // the same everywhere.
  layer.coverage.assign(64 * 8, 1);
  const CpuLayerDescription first = pack(cache, layer);
  EXPECT_EQ(first.form, CpuLayerForm::kUniform);
  EXPECT_EQ(first.uniform_word, 12U | 1U << 31);
  EXPECT_TRUE(cache.dirty_ranges().empty());
  EXPECT_TRUE(cache.words().empty()) << "no word was built";
  EXPECT_EQ(pack(cache, layer), first);
  EXPECT_TRUE(cache.last_uniform());
  // Coverage values other than 1 are the same flag on the fast road.
  layer.coverage.assign(64 * 8, 2);
  EXPECT_EQ(pack(cache, layer), first);
  EXPECT_TRUE(cache.words().empty());
}

// One layer to pack and its expected description. The bars are painted over index 1; there are no
// tags or flags, so the expected words equal plain indices. The stripes hold two [left, right)
// pairs, with 0, 0 for an unused second one, and stripes, base and stripe are checked for striped
// rows alone.
struct StripeRow {
  const char* name;
  std::vector<std::array<uint32_t, 3>> bars;  // left, right, index
  uint32_t width = 64;
  bool striped = false;
  std::array<uint32_t, 4> stripes{};
  uint32_t base = 1;
  uint32_t stripe = 5;
};

TEST(CpuLayerPacking, StripesAreOneOrTwoBarsOfOneOtherWord) {
  const StripeRow rows[] = {
      {"one bar", {{10, 20, 5}}, 64, true, {10, 20, 0, 0}},
      // Word 0 is the base: bars at both edges make the middle the stripe.
      {"bars at both edges", {{0, 3, 5}, {60, 64, 5}}, 64, true, {3, 60, 0, 0}, 5, 1},
      {"two inner bars", {{4, 8, 5}, {30, 31, 5}}, 64, true, {4, 8, 30, 31}},
      {"three bars", {{4, 8, 5}, {30, 31, 5}, {40, 41, 5}}},
      {"a bar of a second value", {{4, 8, 5}, {30, 31, 6}}},
      {"two values side by side", {{4, 8, 5}, {8, 10, 6}}},
      {"one pixel wide", {{0, 1, 5}}, 1},
  };
  for (const StripeRow& row : rows) {
    SCOPED_TRACE(row.name);
    LayerPlanes layer(row.width, 8, 1);
    for (const auto& [left, right, index] : row.bars) layer.bar(left, right, uint8_t(index));
    // The bar covers the whole one-pixel width, so without this pixel the layer would be uniform.
    if (row.width == 1) layer.at(0, 3) = 9;  // rows differ: neither uniform nor striped
    CpuLayerCache cache;
    const CpuLayerDescription description = pack(cache, layer);
    if (!row.striped) {
      EXPECT_EQ(description.form, CpuLayerForm::kPerPixel);
      // The cache is new for each row of the table, so a per-pixel layer has nothing to be
      // compared with and goes whole.
      EXPECT_EQ(cache.dirty_bytes(), layer.bytes());
      continue;
    }
    EXPECT_EQ(description.form, CpuLayerForm::kStripes);
    EXPECT_EQ(description.stripes, row.stripes);
    EXPECT_EQ(description.stripe_word, row.stripe);
    EXPECT_EQ(description.uniform_word, row.base);
    EXPECT_TRUE(cache.dirty_ranges().empty());
  }
}

TEST(CpuLayerPacking, StripesMustRepeatOnEveryRow) {
  LayerPlanes layer(64, 8, 1);
  layer.bar(10, 20, 5);
  // The last row alone breaks the bar, so comparing just the first few rows would wrongly accept
  // the layer as striped.
  layer.at(15, 7) = 1;
  CpuLayerCache cache;
  EXPECT_EQ(pack(cache, layer).form, CpuLayerForm::kPerPixel);
}

TEST(CpuLayerPacking, PerPixelLayerSendsOnlyTheRowSpansThatChanged) {
  LayerPlanes layer(256, 224, 0);
  // A dot on every third row, at a column that moves with the row (0, 21, 42 and so on), keeps the
  // layer from being uniform or striped.
  for (uint32_t y = 0; y < 224; y += 3) layer.at((y * 7) % 256, y) = 40;
  CpuLayerCache cache;
  ASSERT_EQ(pack(cache, layer).form, CpuLayerForm::kPerPixel);
  EXPECT_EQ(cache.dirty_ranges().size(), 1U);
  EXPECT_EQ(cache.dirty_bytes(), layer.bytes()) << "the first frame goes whole";

  pack(cache, layer);
  EXPECT_TRUE(cache.dirty_ranges().empty()) << "an unchanged layer sends nothing";

  layer.at(100, 50) = 41;
  pack(cache, layer);
  ASSERT_EQ(cache.dirty_ranges().size(), 1U);
  // Word 50 * 256 + 100 = 12900 alone changed, and range ends are exclusive, so the range is 12900
  // to 12901.
  EXPECT_EQ(cache.dirty_ranges()[0], (WordRange{50 * 256 + 100, 50 * 256 + 101}));
  EXPECT_EQ(cache.dirty_bytes(), 4U);

  // The ends of every row: one range, merged across rows.
  for (uint32_t y = 0; y < 224; ++y) {
    layer.at(0, y) = 60;
    layer.at(255, y) = 61;
  }
  pack(cache, layer);
  ASSERT_EQ(cache.dirty_ranges().size(), 1U);
  // Two words changed per row, but a row's span runs from its first to its last change and so
  // takes all 256. Neighbouring spans then touch and join into one range.
  EXPECT_EQ(cache.dirty_ranges()[0], (WordRange{0, 256 * 224}));

  // 64 separate spans go as 64 ranges; 65 as the whole layer.
  for (const uint32_t spans : {64U, 65U}) {
    // Every other row is used, so neighbouring spans lie 511 words apart and cannot merge. The XOR
    // gives a new value on each pass, so the second pass changes the first 64 pixels again and
    // adds one more.
    for (uint32_t k = 0; k < spans; ++k) layer.at(128, 2 * k) ^= 1;
    pack(cache, layer);
    if (spans == 64) {
      EXPECT_EQ(cache.dirty_ranges().size(), 64U);
      EXPECT_EQ(cache.dirty_bytes(), 64U * 4);
    } else {
      ASSERT_EQ(cache.dirty_ranges().size(), 1U);
      EXPECT_EQ(cache.dirty_bytes(), layer.bytes());
    }
  }
}

TEST(CpuLayerPacking, RangesMergeAcrossOneRowWhenAtMost64WordsApart) {
  LayerPlanes layer(100, 4, 0);
  layer.at(50, 0) = 1;
  CpuLayerCache cache;
  pack(cache, layer);
  layer.at(90, 0) = 2;  // row 0 ends at word 91
  layer.at(55, 1) = 2;  // 64 words on: merged
  layer.at(99, 3) = 2;  // two rows on: a new range
  pack(cache, layer);
  // Word 155 lies 64 after the end at 91, so both changes become 90 to 156. Word 399 lies 243
  // after that end and starts its own range.
  EXPECT_EQ(std::vector<WordRange>(cache.dirty_ranges().begin(), cache.dirty_ranges().end()),
            (std::vector<WordRange>{{90, 156}, {399, 400}}));
  layer.at(90, 0) = 3;
  // This is word 156, and 156 - 91 = 65 is one more than a merge allows. Column 55 keeps its value
  // and so does not bridge the gap.
  layer.at(56, 1) = 3;  // 65 words on: apart
  pack(cache, layer);
  EXPECT_EQ(cache.dirty_ranges().size(), 2U);
}

TEST(CpuLayerPacking, ALayerThatBecomesOneWordIsUniformForItsFrame) {
  LayerPlanes layer(32, 4, 3);
  layer.at(5, 2) = 4;
  CpuLayerCache cache;
  ASSERT_EQ(pack(cache, layer).form, CpuLayerForm::kPerPixel);
  layer.at(5, 2) = 3;
  const CpuLayerDescription uniform = pack(cache, layer);
  EXPECT_EQ(uniform.form, CpuLayerForm::kUniform);
  EXPECT_EQ(uniform.uniform_word, 3U);
  EXPECT_TRUE(cache.dirty_ranges().empty());
  // Back to per-pixel: the GPU words are stale, so everything goes.
  layer.at(6, 2) = 4;
  pack(cache, layer);
  // Only words 69 and 70 differ from the last per-pixel frame, yet all 512 bytes go, because the
  // uniform frame in between ended the comparison.
  EXPECT_EQ(cache.dirty_bytes(), layer.bytes());
}

TEST(CpuLayerPacking, ChangesOnlyInTagsOrFlagsAreSent) {
  LayerPlanes layer(16, 4, 0);
  // One differing pixel keeps the layer per-pixel; a uniform layer would send no words and hide
  // the change under test.
  layer.at(1, 1) = 7;
  layer.tags.assign(64, 0);
  CpuLayerCache cache;
  pack(cache, layer);
  // Pixel 20 is column 4 of row 1. Its index stays 0, so the tag alone turns its word from 0 into
  // 512.
  layer.tags[20] = 2;
  pack(cache, layer);
  EXPECT_EQ(cache.dirty_bytes(), 4U);
  layer.tags.clear();  // the tag plane goes: tag 2 of word 20 goes with it
  pack(cache, layer);
  EXPECT_EQ(cache.dirty_bytes(), 4U);
  // A plane of zeros packs like a missing one, so adding it changes no word; the flag set on the
  // last pixel accounts for the four bytes.
  layer.coverage.assign(64, 0);
  layer.coverage[63] = 1;
  pack(cache, layer);
  EXPECT_EQ(cache.dirty_bytes(), 4U);
}

TEST(CpuLayerPacking, ASmallerGpuBufferTakesTheWholeLayer) {
  LayerPlanes layer(16, 4, 0);
  layer.at(1, 1) = 7;
  CpuLayerCache cache;
  pack(cache, layer);
  layer.at(2, 1) = 7;
  // One word changed, which would normally send four bytes. The buffer is given as 252 bytes for a
  // 256-byte layer, so what it holds cannot be built upon and everything goes.
  cache.pack(layer.planes(), layer.bytes() - 4, {});
  EXPECT_EQ(cache.dirty_bytes(), layer.bytes());
}

TEST(CpuLayerPacking, RepackingAStaticLayerComparesItsWords) {
  LayerPlanes layer(16, 4, 0);
  layer.at(1, 1) = 7;
  CpuLayerCache cache;
  pack(cache, layer);
  // The option asks for the words to be packed again although the layer is unchanged; comparing
  // them finds no difference, so nothing is sent.
  EXPECT_EQ(pack(cache, layer, {.repack_static = true}).form, CpuLayerForm::kPerPixel);
  EXPECT_TRUE(cache.dirty_ranges().empty());
}

TEST(CpuLayerPacking, WithoutCachesEveryFrameSendsTheWholeLayer) {
  // All 64 pixels are 9, which would pack as uniform with the caches on. Switching them off must
  // give the per-pixel form, with its words built.
  LayerPlanes layer(16, 4, 9);
  CpuLayerCache cache;
  // The second frame matters: its layer is unchanged and must still go whole.
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_EQ(pack(cache, layer, {.caches = false}).form, CpuLayerForm::kPerPixel);
    EXPECT_EQ(cache.dirty_bytes(), layer.bytes());
    EXPECT_EQ(cache.words(), std::vector<uint32_t>(64, 9));
  }
}

TEST(CpuLayerPacking, InvalidatedCacheSendsTheWholeLayerAgain) {
  LayerPlanes layer(16, 4, 0);
  layer.at(1, 1) = 7;
  CpuLayerCache cache;
  pack(cache, layer);
  // Without this call the unchanged layer would send nothing on the next pack.
  cache.invalidate();
  pack(cache, layer);
  EXPECT_EQ(cache.dirty_bytes(), layer.bytes());
}

}  // namespace
}  // namespace zorvane::render
