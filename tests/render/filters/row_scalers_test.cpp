// The edge and soft row scalers: corner rules, factors out of range, row ranges and the CRT's
// scanlines.
#include "render/filters/row_scalers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::render {
namespace {

constexpr uint32_t kX = 0xFF0000FF, kY = 0xFFFF0000, kZ = 0xFF00FFFF, kP = 0xFF00FF00;

std::vector<uint32_t> edge(const std::vector<uint32_t>& image, uint32_t width, uint32_t height,
                           uint32_t factor) {
  std::vector<uint32_t> out(image.size() * factor * factor, 7);
  scale_edge(factor, image, out, width, height, 0, height);
  return out;
}

// The 2x block of the centre pixel of a 3 x 3 image, as "tl tr bl br" with X, P letters.
std::string centre_block(const std::vector<uint32_t>& image) {
  const std::vector<uint32_t> out = edge(image, 3, 3, 2);
  const auto letter = [](uint32_t v) {
    return v == kX ? "X" : v == kY ? "Y" : v == kP ? "P" : v == 0 ? "0" : "?";
  };
  return std::string(letter(out[2 * 6 + 2])) + letter(out[2 * 6 + 3]) + letter(out[3 * 6 + 2]) +
         letter(out[3 * 6 + 3]);
}

TEST(EdgeScaler, CornersTakeTheColourWhereTwoNeighboursMeet) {
  struct Case {
    const char* name;
    std::vector<uint32_t> image;  // 3 x 3, P in the centre
    const char* block;
  };
  const Case cases[] = {
      {"above and left meet", {kP, kX, kP, kX, kP, kY, kP, kZ, kP}, "XPPP"},
      {"above and right meet", {kP, kX, kP, kY, kP, kX, kP, kZ, kP}, "PXPP"},
      {"below and left meet", {kP, kY, kP, kX, kP, kZ, kP, kX, kP}, "PPXP"},
      {"below and right meet", {kP, kY, kP, kZ, kP, kX, kP, kX, kP}, "PPPX"},
      {"a line through: no corner", {kP, kX, kP, kY, kP, kZ, kP, kX, kP}, "PPPP"},
      {"all four alike: no corner", {kP, kX, kP, kX, kP, kX, kP, kX, kP}, "PPPP"},
      {"an empty neighbour never fills a pixel", {kP, 0, kP, 0, kP, kY, kP, kZ, kP}, "PPPP"},
      {"an empty pixel takes a corner", {kP, kX, kP, kX, 0, kY, kP, kZ, kP}, "X000"},
  };
  for (const Case& c : cases) EXPECT_EQ(centre_block(c.image), c.block) << c.name;
}

TEST(EdgeScaler, LargerFactorsCutOnlyTheCornerTriangles) {
  // Above and left meet: at factor 4 only the sub-pixels with u + v <= 0.5 take X.
  const std::vector<uint32_t> image = {kP, kX, kP, kX, kP, kY, kP, kZ, kP};
  const std::vector<uint32_t> out = edge(image, 3, 3, 4);
  std::string block;
  for (uint32_t j = 0; j < 4; ++j) {
    for (uint32_t i = 0; i < 4; ++i) block += out[(4 + j) * 12 + 4 + i] == kX ? 'X' : '.';
    block += '/';
  }
  EXPECT_EQ(block, "XX../X.../..../..../");
}

TEST(EdgeScaler, FactorsOutOfRangeWriteNothing) {
  const std::vector<uint32_t> image(4, kP);
  for (const uint32_t factor : {1U, 11U}) {
    std::vector<uint32_t> out(4 * 121, 7);
    scale_edge(factor, image, out, 2, 2, 0, 2);
    EXPECT_EQ(out, std::vector<uint32_t>(4 * 121, 7)) << factor;
  }
}

TEST(EdgeScaler, WritesOnlyTheRowsOfItsRange) {
  const std::vector<uint32_t> image(2 * 4, kP);
  std::vector<uint32_t> out(image.size() * 4, 7);
  scale_edge(2, image, out, 2, 4, 1, 3);
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t row = i / 4;
    EXPECT_EQ(out[i], row >= 2 && row < 6 ? kP : 7U) << "row " << row;
  }
}

TEST(SoftScaler, UniformOpaqueImagesKeepTheirColourExceptTheCrtScanlines) {
  const std::vector<uint32_t> image(3 * 2, 0xFFC8C8C8);  // grey 200
  for (const uint32_t factor : {2U, 3U}) {
    std::vector<uint32_t> sharp(image.size() * factor * factor);
    scale_soft(3, factor, image, sharp, 3, 2, 0, 2);
    EXPECT_EQ(sharp, std::vector<uint32_t>(sharp.size(), 0xFFC8C8C8)) << factor;

    // CRT: 200 + 72 x 0.08 = 205.76 on the bright rows, x 0.76 = 156.38 on the dim ones; the
    // first (factor + 1) / 2 rows of each pixel are bright.
    std::vector<uint32_t> crt(image.size() * factor * factor);
    scale_soft(4, factor, image, crt, 3, 2, 0, 2);
    for (uint32_t row = 0; row < 2 * factor; ++row) {
      const uint32_t expected = row % factor < (factor + 1) / 2 ? 0xFFCECECE : 0xFF9C9C9C;
      EXPECT_EQ(crt[size_t{row} * 3 * factor], expected) << "factor " << factor << " row " << row;
    }
  }
}

TEST(SoftScaler, EmptyPixelsStayEmptyAndEdgesFadeByAlpha) {
  // One opaque pixel beside an empty one: the sharpened blend keeps the colour, fades the alpha.
  const std::vector<uint32_t> image = {0xFF102030, 0x00000000};
  std::vector<uint32_t> out(2 * 4);
  scale_soft(3, 2, image, out, 2, 1, 0, 1);
  EXPECT_EQ(out[0], 0xFF102030U);
  EXPECT_EQ(out[3], 0U);
  EXPECT_EQ(out[1] & 0x00FFFFFF, 0x102030U);
  EXPECT_GT(out[1] >> 24, 0U);
  EXPECT_LT(out[1] >> 24, 255U);
}

}  // namespace
}  // namespace zorvane::render
