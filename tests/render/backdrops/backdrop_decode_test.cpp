/*
 * Encodes pictures in memory and checks what BackdropImage::decode makes of them. Good PNG and BMP
 * input must give opaque words with the top row first, whatever the row order or extra channel in
 * the source. Bad input must throw a runtime_error whose text tells an unsupported format from
 * damaged data. PNGs come from lodepng and BMPs from the Bmp test helper, whose fields are
 * overridden one at a time to spoil a header.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/backdrops/backdrop_image.h"
#include "tests/render/backdrops/test_bmp.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Same layout as the pixel words under test: red in the low byte, alpha 255 on top. (1, 2, 3)
// becomes 0xFF030201.
uint32_t decode_word(uint8_t r, uint8_t g, uint8_t b) {
  return r | g << 8 | b << 16 | 0xFF000000U;
}

// A picture as raw 8-bit channels, row-major, top row first.
std::vector<uint8_t> encode_png(unsigned width, unsigned height, LodePNGColorType type,
                                unsigned depth, const std::vector<uint8_t>& raw,
                                bool interlaced = false) {
  lodepng::State state;
  // The raw and the stored format are set alike, so lodepng converts nothing and the file holds
  // exactly the type and depth the case asks for.
  state.info_raw.colortype = type;
  state.info_raw.bitdepth = depth;
  state.info_png.color.colortype = type;
  state.info_png.color.bitdepth = depth;
  state.info_png.interlace_method = interlaced ? 1 : 0;
  // With automatic conversion on, lodepng may pick a smaller format. The uniform pictures used
  // below could then be stored as grey or palette images, and a case would no longer test its own
  // format.
  state.encoder.auto_convert = 0;
  std::vector<uint8_t> png;
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_EQ(lodepng::encode(png, raw, width, height, state), 0U);
  return png;
}

TEST(BackdropDecode, PngOfOnePixelAndOfTheSeamWidth) {
  const BackdropImage one = BackdropImage::decode(encode_png(1, 1, LCT_RGB, 8, {10, 20, 30}));
  EXPECT_EQ(one.width, 1U);
  EXPECT_EQ(one.height, 1U);
  EXPECT_EQ(one.pixels, std::vector<uint32_t>{decode_word(10, 20, 30)});
  // Decoding leaves the picture unsealed; sealing is a separate step.
  EXPECT_EQ(one.seal, 0U);

  // 32 columns: the first width with a seam wider than one column rule applies (32 / 32 = 1).
  std::vector<uint8_t> rgba;
  // The colour depends on the column, so a shifted or swapped channel shows up: column 5 is (5,
  // 10, 7). Alpha 3 is far from 255 and would be noticed if it got through.
  for (uint8_t x = 0; x < 32; ++x) rgba.insert(rgba.end(), {x, uint8_t(2 * x), 7, 3});
  const BackdropImage wide = BackdropImage::decode(encode_png(32, 1, LCT_RGBA, 8, rgba));
  ASSERT_EQ(wide.pixels.size(), 32U);
  // The picture's own alpha is dropped: backdrops are opaque.
  EXPECT_EQ(wide.pixels[5], decode_word(5, 10, 7));
  EXPECT_EQ(wide.pixels[31], decode_word(31, 62, 7));
}

TEST(BackdropDecode, RefusedPngs) {
  const std::string unsupported = "Unsupported backdrop PNG dimensions or format";
  const std::string invalid = "Invalid or truncated backdrop PNG";
  const std::vector<uint8_t> rgb(4 * 4 * 3, 90);
  std::vector<uint8_t> truncated = encode_png(4, 4, LCT_RGB, 8, rgb);
  // Cuts the 12-byte IEND chunk and the 8 bytes before it. The header stays whole, so the format
  // is accepted and the failure comes from the data, with the other message.
  truncated.resize(truncated.size() - 20);
  // Eight bytes are just the PNG signature: enough to be taken for a PNG, with no header to read a
  // format from.
  std::vector<uint8_t> header_only(truncated.begin(), truncated.begin() + 8);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  const Case cases[] = {
      {"16 bits per channel", encode_png(2, 2, LCT_RGB, 16, std::vector<uint8_t>(24, 1)),
       unsupported},
      {"interlaced", encode_png(4, 4, LCT_RGB, 8, rgb, true), unsupported},
      {"grey", encode_png(2, 2, LCT_GREY, 8, std::vector<uint8_t>(4, 1)), unsupported},
      {"signature only", header_only, unsupported},
      {"truncated data", truncated, invalid},
  };
  for (const Case& c : cases) {
    EXPECT_THAT([&] { BackdropImage::decode(c.bytes); },
                ThrowsMessage<std::runtime_error>(StrEq(c.message)))
        << c.name;
  }
}

TEST(BackdropDecode, BottomUpTopDownAnd32BitBmpsAgree) {
  // All 18 values differ, so swapped rows, columns or channels cannot cancel out. In 24-bit form a
  // row of three pixels is 9 bytes, which BMP pads to 12, so the second row also checks the row
  // stride.
  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  const BackdropImage bottom_up =
      BackdropImage::decode(Bmp{.width = 3, .height = 2, .rgb = rgb}.bytes());
  const BackdropImage top_down =
      BackdropImage::decode(Bmp{.width = 3, .height = -2, .rgb = rgb}.bytes());
  const BackdropImage wide =
      BackdropImage::decode(Bmp{.width = 3, .height = 2, .bits = 32, .rgb = rgb}.bytes());
  const std::vector<uint32_t> expected = {decode_word(1, 2, 3),    decode_word(4, 5, 6),
                                          decode_word(7, 8, 9),    decode_word(10, 11, 12),
                                          decode_word(13, 14, 15), decode_word(16, 17, 18)};
  EXPECT_EQ(bottom_up.pixels, expected);
  EXPECT_EQ(top_down.pixels, expected);
  EXPECT_EQ(wide.pixels, expected);  // the fourth byte never reaches alpha
  EXPECT_EQ(wide.width, 3U);
  EXPECT_EQ(wide.height, 2U);
}

TEST(BackdropDecode, RefusedBmps) {
  const std::vector<uint8_t> rgb(2 * 2 * 3, 50);
  std::vector<uint8_t> one_row_short = Bmp{.width = 2, .height = 2, .rgb = rgb}.bytes();
  // A single missing byte is enough for refusal.
  one_row_short.resize(one_row_short.size() - 1);
  std::vector<uint8_t> not_bm = Bmp{.rgb = {1, 2, 3}}.bytes();
  not_bm[1] = 'X';
  std::vector<uint8_t> short_header = Bmp{.rgb = {1, 2, 3}}.bytes();
  // The width field takes bytes 18-21 of a BMP, so 20 bytes end in its middle.
  short_header.resize(20);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // The messages also fix the order of the checks. The depth and dimension cases supply no pixels,
  // yet must report dimensions, so those are tested before the pixel data. Sizes of 8193 are
  // refused in both directions, with the negative height judged by its magnitude. Offset 53 points
  // into the headers, which take 14 + 40 = 54 bytes.
  const Case cases[] = {
      {"one byte", {'B'}, "Truncated backdrop BMP"},
      {"not BM", not_bm, "Unsupported backdrop BMP"},
      {"header cut inside the width", short_header, "Truncated backdrop BMP"},
      {"core header", Bmp{.info_size = 12, .rgb = {1, 2, 3}}.bytes(), "Unsupported backdrop BMP"},
      {"two planes", Bmp{.planes = 2, .rgb = {1, 2, 3}}.bytes(), "Unsupported backdrop BMP"},
      {"compressed", Bmp{.compression = 1, .rgb = {1, 2, 3}}.bytes(), "Unsupported backdrop BMP"},
      {"16-bit", Bmp{.bits = 16}.bytes(), "Invalid backdrop BMP dimensions"},
      {"zero width", Bmp{.width = 0}.bytes(), "Invalid backdrop BMP dimensions"},
      {"zero height", Bmp{.height = 0}.bytes(), "Invalid backdrop BMP dimensions"},
      {"too tall", Bmp{.height = -8193}.bytes(), "Invalid backdrop BMP dimensions"},
      {"too wide", Bmp{.width = 8193}.bytes(), "Invalid backdrop BMP dimensions"},
      {"offset 53", Bmp{.offset = 53, .rgb = {1, 2, 3}}.bytes(), "Truncated backdrop BMP pixels"},
      {"one row short", one_row_short, "Truncated backdrop BMP pixels"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT([&] { BackdropImage::decode(c.bytes); },
                ThrowsMessage<std::runtime_error>(StrEq(c.message)))
        << c.name;
  }
}

}  // namespace
}  // namespace zorvane::render
