// ScaleFX: only copies of near source pixels, the centre is the pixel itself, uniform images stay
// uniform, serial and parallel runs agree, and bad sizes are refused.
#include "render/filters/scalefx.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <vector>

#include "tests/support/pixel_art_kit.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

using test::blob_picture;

// Each call builds its own pool and scratch, so no state passes from one run to the next and two
// results can be compared directly. The output is row-major, width x 3 pixels a row, nine pixels
// for each source pixel.
std::vector<uint32_t> scalefx_scaled(const std::vector<uint32_t>& image, uint32_t width,
                                     uint32_t height, unsigned workers_count = 1) {
  RowWorkers workers;
  workers.set_worker_count(workers_count);
  ScaleFxScratch scratch;
  std::vector<uint32_t> out(image.size() * 9);
  scale_scalefx(image, out, width, height, scratch, workers);
  return out;
}

// All the neighbours lie outside the image here, so the result depends on the border handling
// alone.
TEST(ScaleFx, AOnePixelImageBecomesItsThreeByThreeBlock) {
  EXPECT_EQ(scalefx_scaled({0xFF123456}, 1, 1), std::vector<uint32_t>(9, 0xFF123456));
}

TEST(ScaleFx, AUniformImageIsCopiedUnchanged) {
  const std::vector<uint32_t> image(7 * 5, 0x80406080);
  EXPECT_EQ(scalefx_scaled(image, 7, 5), std::vector<uint32_t>(7 * 5 * 9, 0x80406080));
}

TEST(ScaleFx, EveryOutputPixelCopiesANearSourcePixelAndTheCentreIsItself) {
  for (const uint32_t seed : {1U, 2U, 3U, 4U}) {
    SCOPED_TRACE(seed);
    const uint32_t width = 23, height = 17;
    const std::vector<uint32_t> image = blob_picture(width, height, seed);
    const std::vector<uint32_t> out = scalefx_scaled(image, width, height);
    size_t moved = 0;
    for (uint32_t oy = 0; oy < height * 3; ++oy) {
      for (uint32_t ox = 0; ox < width * 3; ++ox) {
        // Integer division finds the source pixel and the remainder the place in its block: ox = 7
        // gives x = 2 and sub-column 1, the middle one.
        const uint32_t x = ox / 3, y = oy / 3, value = out[size_t{oy} * width * 3 + ox];
        if (ox % 3 == 1 && oy % 3 == 1) {
          ASSERT_EQ(value, image[size_t{y} * width + x]) << "centre of " << x << "," << y;
        }
        bool found = false;
        // The search covers a cross, up to two pixels along the row or the column but not
        // diagonally. Coordinates past the border clamp to the nearest edge pixel.
        for (int d = -2; d <= 2 && !found; ++d) {
          const auto at = [&](int64_t sx, int64_t sy) {
            sx = std::clamp<int64_t>(sx, 0, width - 1);
            sy = std::clamp<int64_t>(sy, 0, height - 1);
            return image[static_cast<size_t>(sy) * width + static_cast<size_t>(sx)];
          };
          found = at(x + d, y) == value || at(x, y + d) == value;
        }
        ASSERT_TRUE(found) << "output " << ox << "," << oy;
        // Counts the sub-pixels that differ from their own source pixel. Without this count a
        // plain nearest-neighbour enlargement would pass all the checks above.
        moved += value != image[size_t{y} * width + x];
      }
    }
    EXPECT_GT(moved, 0U) << "the edges of the picture must move some sub-pixels";
  }
}

TEST(ScaleFx, SerialAndParallelRunsGiveTheSameBytes) {
  const uint32_t width = 40, height = 70;
  const std::vector<uint32_t> image = blob_picture(width, height, 9);
  EXPECT_EQ(scalefx_scaled(image, width, height, 1), scalefx_scaled(image, width, height, 4));
}

TEST(ScaleFx, RefusesBadSizesWritingNothing) {
  RowWorkers workers;
  ScaleFxScratch scratch;
  const std::vector<uint32_t> image(12, 0xFFFFFFFF);
  struct Case {
    const char* name;
    uint32_t width, height;
    size_t source, output;
  };
  // The shared image holds 4 x 3 = 12 pixels, so a right output holds 108. In the two zero cases
  // the empty buffers agree with the product 0, which leaves the zero dimension as the sole reason
  // to refuse. 65536 x 65536 is 2^32, one more than a uint32_t can hold.
  const Case cases[] = {
      {"source one pixel short", 4, 3, 11, 108},
      {"output of 8 x the pixels", 4, 3, 12, 96},
      {"zero width", 0, 3, 0, 0},
      {"zero height", 4, 0, 0, 0},
      {"too many pixels", 65536, 65536, 12, 108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fill value 7 shows any write made before the exception.
    std::vector<uint32_t> out(c.output, 7);
    EXPECT_THAT(
        [&] {
          scale_scalefx(std::span(image).first(c.source), out, c.width, c.height, scratch, workers);
        },
        ThrowsMessage<std::invalid_argument>(StrEq("Invalid ScaleFX image dimensions")));
    EXPECT_EQ(out, std::vector<uint32_t>(c.output, 7));
  }
}

TEST(ScaleFxFormulas, CodesAndFlagsDecodeAsTheyWereEncoded) {
  // The code is k / 15 with one flag in each bit of k. For k = 5 that is 1/3, and the vertex and
  // vertical flags are set.
  for (int k = 0; k < 16; ++k) {
    const scalefx::Flags f = scalefx::flags_of(static_cast<float>(k) / 15.0f);
    EXPECT_EQ((std::vector{f.vertex, f.horizontal, f.vertical, f.orientation}),
              (std::vector{(k & 1) != 0, (k & 2) != 0, (k & 4) != 0, (k & 8) != 0}))
        << k;
  }
  // The one-floor decoding equals the four modulo formulas, also between the codes.
  const auto flag = [](float v, float factor, float offset) {
    // Yields the parity of floor(v x factor + offset). For v = 5/15 the vertex formula gives 5.5,
    // which is odd, so set; the horizontal one gives 2.75, which is even, so clear.
    return std::floor(scalefx::floored_mod(v * factor + offset, 2.0f)) != 0.0f;
  };
  for (int step = 0; step <= 3000; ++step) {
    // Runs from -0.25 to 1.25 in steps of 0.0005, so values outside the 0 to 1 code range are
    // compared too. Below zero the modulo must round down: -3.25 has to become 0.75, not -1.25.
    const float v = static_cast<float>(step) / 2000.0f - 0.25f;
    const scalefx::Flags f = scalefx::flags_of(v);
    EXPECT_EQ((std::vector{f.vertex, f.horizontal, f.vertical, f.orientation}),
              (std::vector{flag(v, 15.0f, 0.5f), flag(v, 7.5f, 0.25f), flag(v, 3.75f, 0.125f),
                           flag(v, 1.875f, 0.0625f)}))
        << v;
  }
  for (int crn = 0; crn < 9; ++crn) {
    for (int mid = 0; mid < 9; ++mid) {
      // Two base-9 digits share one value: crn = 2 and mid = 3 give 29 / 80. The largest pair, 8
      // and 8, gives 80 / 80 = 1.
      const float s = static_cast<float>(crn + 9 * mid) / 80.0f;
      EXPECT_EQ(scalefx::vertex_code(s), crn) << crn << "," << mid;
      EXPECT_EQ(scalefx::middle_code(s), mid) << crn << "," << mid;
    }
  }
  // Equal colours have no distance; black to white the greatest.
  EXPECT_EQ(scalefx::colour_metric(0xFF336699, 0x00336699), 0.0f);
  EXPECT_NEAR(scalefx::colour_metric(0xFF000000, 0xFFFFFFFF), 1.0f, 1e-6);
}

}  // namespace
}  // namespace zorvane::render
