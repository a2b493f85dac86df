// Our xBRZ scaler: uniform images stay uniform, a one-pixel diagonal line becomes a smooth
// diagonal band, mirrored pictures scale to mirrored results, and row ranges compose.
#include "render/filters/xbrz.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zorvane::render {
namespace {

constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// The fill 0x12345678 marks pixels that were not written. The default end lies far past the last
// row, and the scaler is relied on to stop at the image's height.
std::vector<uint32_t> scaled(const std::vector<uint32_t>& image, uint32_t width, uint32_t height,
                             uint32_t factor, uint32_t first = 0, uint32_t end = ~0U) {
  std::vector<uint32_t> out(image.size() * factor * factor, 0x12345678);
  xbrz::scale(factor, image, out, width, height, xbrz::ColorFormat::kArgb, xbrz::ScalerCfg{}, first,
              end);
  return out;
}

// A few colours in shapes with edges at every angle, transparent pixels among them.
std::vector<uint32_t> shapes(uint32_t width, uint32_t height, uint32_t seed) {
  const uint32_t colours[] = {kBlack, kWhite, 0xFF20A040, 0xFFE03020, 0x00000000, 0xFF2040E0};
  std::mt19937 random(seed);
  std::vector<uint32_t> image(size_t{width} * height, kWhite);
  for (int shape = 0; shape < 10; ++shape) {
    const uint32_t colour = colours[random() % 6];
    // Separate declarators are evaluated from left to right, so the draws happen in a fixed order
    // and a seed gives the same picture on each run.
    const int x0 = static_cast<int>(random() % width), y0 = static_cast<int>(random() % height);
    const int size = 2 + static_cast<int>(random() % 6), slope = 1 + static_cast<int>(random() % 3);
    for (int y = 0; y < static_cast<int>(height); ++y) {
      for (int x = 0; x < static_cast<int>(width); ++x) {
        const int dx = x - x0, dy = y - y0;
        // Fills a right triangle with its square corner at (x0, y0). With size 5 and slope 2 its
        // rows are 5, 3 and 1 pixels wide. Later shapes paint over earlier ones, and parts outside
        // the image are dropped.
        if (dx >= 0 && dy >= 0 && dx + slope * dy < size) image[size_t(y) * width + x] = colour;
      }
    }
  }
  return image;
}

std::vector<uint32_t> mirrored(const std::vector<uint32_t>& image, uint32_t width, uint32_t height,
                               bool across, bool down) {
  std::vector<uint32_t> out(image.size());
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Moves each pixel to its reflected place; in a row of 14, column 0 goes to column 13. With
      // both flags set the picture is turned by 180 degrees.
      out[size_t(down ? height - 1 - y : y) * width + (across ? width - 1 - x : x)] =
          image[size_t(y) * width + x];
    }
  }
  return out;
}

TEST(Xbrz, AUniformImageStaysUniform) {
  for (uint32_t factor = xbrz::kMinFactor; factor <= xbrz::kMaxFactor; ++factor) {
    SCOPED_TRACE(factor);
    const std::vector<uint32_t> image(6 * 5, 0xFF336699);
    EXPECT_EQ(scaled(image, 6, 5, factor),
              std::vector<uint32_t>(6 * 5 * factor * factor, 0xFF336699));
  }
}

TEST(Xbrz, AOnePixelDiagonalLineBecomesASmoothDiagonal) {
  constexpr uint32_t kSize = 10;
  std::vector<uint32_t> image(kSize * kSize, kWhite);
  for (uint32_t k = 0; k < kSize; ++k) image[k * kSize + k] = kBlack;
  for (uint32_t factor = xbrz::kMinFactor; factor <= xbrz::kMaxFactor; ++factor) {
    SCOPED_TRACE(factor);
    const std::vector<uint32_t> out = scaled(image, kSize, kSize, factor);
    const uint32_t w = kSize * factor;
    const auto at = [&](uint32_t x, uint32_t y) { return out[size_t(y) * w + x]; };
    // k runs from 2 to 6. The checks reach to pixel k + 2, at most 8 of 0 to 9, so the image
    // border has no influence on the pixels compared.
    for (uint32_t k = 2; k < kSize - 3; ++k) {
      // The line's own pixels stay black at their centre.
      EXPECT_EQ(at(k * factor + factor / 2, k * factor + factor / 2), kBlack) << k;
      // The staircase's notches are filled in: the white pixel right of the line takes a
      // darker corner toward the next line pixel below it, and the one below the line
      // likewise toward the next line pixel on its right.
      const uint32_t notch_right = at((k + 1) * factor, (k + 1) * factor - 1);
      // The two notch sub-pixels touch the corner shared by line pixels k and k + 1, one from each
      // side. For factor 3 and k = 2 they are (9, 8) and (8, 9). The picture is symmetric about
      // the diagonal, so they must be equal.
      const uint32_t notch_below = at((k + 1) * factor - 1, (k + 1) * factor);
      EXPECT_NE(notch_right, kWhite) << k;
      EXPECT_EQ(notch_right, notch_below) << k;
      // Along the diagonal the band is the same picture, one source pixel on.
      for (uint32_t j = 0; j < factor; ++j) {
        // The window is two source pixels wide, taking in the line pixel and the white one to its
        // right, so the smoothed edge is compared along with the line.
        for (uint32_t i = 0; i < 2 * factor; ++i) {
          ASSERT_EQ(at(k * factor + i, k * factor + j),
                    at((k + 1) * factor + i, (k + 1) * factor + j))
              << "k " << k << " sub-pixel " << i << "," << j;
        }
      }
    }
    // Far from the line nothing changes.
    EXPECT_EQ(at(w - 1, 0), kWhite);
    EXPECT_EQ(at(0, w - 1), kWhite);
  }
}

// Scaling and mirroring must give the same result in either order. A corner rule that favoured one
// direction, or settled a tie by scan order, would break the equality for some shape.
TEST(Xbrz, MirroredPicturesScaleToMirroredResults) {
  constexpr uint32_t kWidth = 14, kHeight = 11;
  for (const uint32_t seed : {1U, 2U, 3U}) {
    const std::vector<uint32_t> image = shapes(kWidth, kHeight, seed);
    for (uint32_t factor = xbrz::kMinFactor; factor <= xbrz::kMaxFactor; ++factor) {
      const std::vector<uint32_t> out = scaled(image, kWidth, kHeight, factor);
      for (const auto& [across, down] : {std::pair{true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " factor " + std::to_string(factor) +
                     (across ? " across" : "") + (down ? " down" : ""));
        // The source is mirrored at its own size and the result at factor times that size, so that
        // both sides describe the same picture.
        const std::vector<uint32_t> mirror =
            scaled(mirrored(image, kWidth, kHeight, across, down), kWidth, kHeight, factor);
        EXPECT_EQ(mirror, mirrored(out, kWidth * factor, kHeight * factor, across, down));
      }
    }
  }
}

TEST(Xbrz, RowRangesWriteExactlyTheirRows) {
  constexpr uint32_t kWidth = 9, kHeight = 12, kFactor = 3;
  const std::vector<uint32_t> image = shapes(kWidth, kHeight, 5);
  const std::vector<uint32_t> whole = scaled(image, kWidth, kHeight, kFactor);
  std::vector<uint32_t> pieces(whole.size(), 0x12345678);
  // The ranges count source rows, with the end excluded. Together they cover rows 0 to 11 once
  // each, and the middle one is a single row. Each call gets the whole image, so rows next to a
  // cut must come out as in one run, with no seam.
  for (const auto& [first, end] : {std::pair{0U, 5U}, {5U, 6U}, {6U, 12U}}) {
    xbrz::scale(kFactor, image, pieces, kWidth, kHeight, xbrz::ColorFormat::kArgb, {}, first, end);
  }
  EXPECT_EQ(pieces, whole);
  // Source rows 4 and 5 become output rows 12 to 17 at factor 3; the rows around them must keep
  // the fill value.
  const std::vector<uint32_t> band = scaled(image, kWidth, kHeight, kFactor, 4, 6);
  const size_t row = size_t{kWidth} * kFactor;
  for (size_t i = 0; i < band.size(); ++i) {
    const size_t y = i / row;
    if (y >= 4 * kFactor && y < 6 * kFactor) {
      ASSERT_EQ(band[i], whole[i]) << i;
    } else {
      ASSERT_EQ(band[i], 0x12345678U) << "row " << y << " written";
    }
  }
}

TEST(Xbrz, FactorsOutOfRangeWriteNothing) {
  const std::vector<uint32_t> image(4, kBlack);
  for (const uint32_t factor : {0U, 1U, 7U}) {
    // The target has room for factor 7, 4 x 49 pixels, so in these three cases it is large enough
    // and the factor alone decides.
    std::vector<uint32_t> out(4 * 49, 5);
    xbrz::scale(factor, image, out, 2, 2, xbrz::ColorFormat::kArgb, {}, 0, 2);
    EXPECT_EQ(out, std::vector<uint32_t>(4 * 49, 5)) << factor;
  }
  // Factor 2 needs 4 x 4 = 16 pixels. With one missing, nothing may be written, not even the rows
  // that would fit.
  std::vector<uint32_t> short_target(15, 5);
  xbrz::scale(2, image, short_target, 2, 2, xbrz::ColorFormat::kArgb, {}, 0, 2);
  EXPECT_EQ(short_target, std::vector<uint32_t>(15, 5));
}

}  // namespace
}  // namespace zorvane::render
