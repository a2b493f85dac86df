/*
 * Checks that write_bmp turns a frame of palette indices into a 24-bit BMP file, and what it
 * leaves on disk when it fails. The successful cases build a frame, write it into a temporary
 * folder and compare the bytes read back with a hand-computed layout. The failing cases check the
 * exception and then the folder's contents. Together they fix an order of work: the arguments are
 * checked before folders are created, the data goes to the target name plus ".tmp", and that file
 * then takes the target's place.
 */
#include "render/post/bmp_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/post/palette.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_folder.h"

namespace zorvane::render {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A file that cannot be opened reads as empty, so a missing picture shows up as a size or content
// mismatch in the caller.
std::vector<uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Entry k is (10k, 10k + 1, 10k + 2) for the small indices the header cases use.
std::array<Rgba8, 256> counting_palette() {
  std::array<Rgba8, 256> palette{};
  for (size_t k = 0; k < palette.size(); ++k) {
    // The cast wraps from entry 26 on (260 becomes 4), so cases that need distinct colours must
    // keep to lower indices. The fourth component, 99, must not turn up in any expected file,
    // because the rows hold three bytes per pixel.
    palette[k] = {static_cast<uint8_t>(10 * k), static_cast<uint8_t>(10 * k + 1),
                  static_cast<uint8_t>(10 * k + 2), 99};
  }
  return palette;
}

Framebuffer frame_of(uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels) {
  Framebuffer frame(width, height, 1);
  // Replaces the whole plane, so the caller must pass width x height indices; at scale 1 logical
  // and physical sizes agree.
  frame.pixels = pixels;
  return frame;
}

TEST(BmpWriter, SmallImagesByteForByte) {
  const struct {
    const char* name;
    uint32_t width, height;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> file;
  } cases[] = {
      {.name = "3 wide: rows padded from 9 to 12 bytes",
       .width = 3,
       .height = 2,
       .pixels = {1, 2, 3, 4, 5, 6},
       .file = {'B',  'M',  78, 0,  0,    0,                          // file size
                0,    0,    0,  0,                                    // reserved
                54,   0,    0,  0,                                    // pixel rows offset
                40,   0,    0,  0,                                    // information header size
                3,    0,    0,  0,  2,    0,    0,  0,                // width, height
                1,    0,    24, 0,                                    // planes, bits per pixel
                0,    0,    0,  0,                                    // no compression
                24,   0,    0,  0,                                    // pixel bytes
                0x13, 0x0B, 0,  0,  0x13, 0x0B, 0,  0,                // 2835 pixels per metre
                0,    0,    0,  0,  0,    0,    0,  0,                // colours used, important
                42,   41,   40, 52, 51,   50,   62, 61, 60, 0, 0, 0,  // bottom row first, B G R
                12,   11,   10, 22, 21,   20,   32, 31, 30, 0, 0, 0}},
      {.name = "4 wide: 12-byte rows without padding",
       .width = 4,
       .height = 2,
       .pixels = {1, 2, 3, 4, 5, 6, 7, 8},
       .file = {'B', 'M', 78, 0,  0,  0,  0,    0,    0,  0,  54,   0,    0,  0,  40, 0,
                0,   0,   4,  0,  0,  0,  2,    0,    0,  0,  1,    0,    24, 0,  0,  0,
                0,   0,   24, 0,  0,  0,  0x13, 0x0B, 0,  0,  0x13, 0x0B, 0,  0,  0,  0,
                0,   0,   0,  0,  0,  0,  52,   51,   50, 62, 61,   60,   72, 71, 70, 82,
                81,  80,  12, 11, 10, 22, 21,   20,   32, 31, 30,   42,   41, 40}},
      {.name = "0 x 0: the header alone",
       .width = 0,
       .height = 0,
       .pixels = {},
       .file = {'B', 'M', 54,   0,    0, 0, 0,    0,    0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                0,   0,   0,    0,    0, 0, 0,    0,    1, 0, 24, 0, 0, 0, 0,  0, 0, 0,
                0,   0,   0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0}},
  };
  const testing::TempFolder folder;
  const std::array<Rgba8, 256> palette = counting_palette();
  for (const auto& c : cases) {
    // The cases share one path, so each write also replaces the previous picture. The last file
    // has 54 bytes after one of 78, and leftover bytes would make the comparison fail.
    const fs::path path = folder.path() / "image.bmp";
    write_bmp(frame_of(c.width, c.height, c.pixels), path, palette);
    EXPECT_THAT(read_file(path), ElementsAreArray(c.file)) << c.name;
  }
}

TEST(BmpWriter, ScaledFrameSamplesTheTopLeftOfEachLogicalPixel) {
  Framebuffer frame(256, 224, 3);
  const auto sampled = [](uint32_t x, uint32_t y) {
    // The mask keeps the corner indices at 127 or below, so they can never equal the 0xFF filler.
    return static_cast<uint8_t>((x * 7 + y * 13) & 0x7F);
  };
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      const bool corner = x % 3 == 0 && y % 3 == 0;
      // Just the top-left physical pixel of each 3 x 3 block holds the expected index. Reading any
      // other one gives palette entry 255, whose red of 255 matches no expected colour.
      frame.pixels[y * frame.width + x] = corner ? sampled(x / 3, y / 3) : 0xFF;
    }
  }
  frame.enable_dither_pairs(true);  // pairs, tags and coverage play no part
  std::fill(frame.dither_pairs.begin(), frame.dither_pairs.end(), kDitherPair | 1);
  std::array<Rgba8, 256> palette;
  for (size_t k = 0; k < palette.size(); ++k) {
    // Each channel follows its own formula, so swapped channels are noticed: entry 10 is red 10,
    // green 245, blue 5.
    palette[k] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k ^ 0xFF),
                  static_cast<uint8_t>(k / 2), 0};
  }
  const testing::TempFolder folder;
  const fs::path path = folder.path() / "scaled.bmp";
  write_bmp(frame, path, palette);
  const std::vector<uint8_t> file = read_file(path);
  // 54 header bytes plus 224 rows of 256 x 3 = 768 bytes. This has to be an assertion that stops
  // the test, since the loops below index the file without bounds checks.
  ASSERT_EQ(file.size(), 172086u);
  // Width and height are little-endian and give the logical size, 256 x 224, not the physical 768
  // x 672.
  EXPECT_THAT(std::vector<uint8_t>(file.begin() + 18, file.begin() + 26),
              ElementsAreArray({0, 1, 0, 0, 224, 0, 0, 0}));
  for (uint32_t row = 0; row < 224; ++row) {
    for (uint32_t column = 0; column < 256; ++column) {
      const Rgba8& colour = palette[sampled(column, row)];
      // Rows are stored bottom first: row 223 starts at byte 54 and row 0 at 54 + 223 x 768 =
      // 171318. 768 is a multiple of 4, so no padding enters the sum.
      const size_t at = 54 + size_t{223 - row} * 768 + 3 * size_t{column};
      ASSERT_EQ(file[at], colour.b) << column << ", " << row;
      ASSERT_EQ(file[at + 1], colour.g) << column << ", " << row;
      ASSERT_EQ(file[at + 2], colour.r) << column << ", " << row;
    }
  }
}

TEST(BmpWriter, PreviewPaletteClampsLargeIndices) {
  const testing::TempFolder folder;
  const fs::path path = folder.path() / "preview.bmp";
  write_bmp(frame_of(2, 1, {200, 4}), path);
  const std::vector<uint8_t> file = read_file(path);
  // Two pixels take 6 bytes, padded to 8, after the 54-byte header.
  ASSERT_EQ(file.size(), 62u);
  EXPECT_THAT(std::vector<uint8_t>(file.begin() + 54, file.end()),
              ElementsAreArray({255, 255, 255, 24, 72, 188, 0, 0}));
}

TEST(BmpWriter, CreatesMissingFoldersAndReplacesAnOldFile) {
  const testing::TempFolder folder;
  const fs::path path = folder.path() / "a" / "b" / "shot.bmp";
  write_bmp(frame_of(1, 1, {1}), path);
  write_bmp(frame_of(2, 1, {1, 2}), path);
  // The first picture would be 58 bytes long, so 62 proves that the second one took its place.
  EXPECT_EQ(read_file(path).size(), 62u);
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(path.parent_path()), {}),
              ElementsAreArray({path}));
}

TEST(BmpWriter, EmptyPaletteIsRefusedBeforeTheDiskIsTouched) {
  const testing::TempFolder folder;
  const fs::path path = folder.path() / "never" / "shot.bmp";
  EXPECT_THAT([&] { write_bmp(frame_of(1, 1, {1}), path, {}); },
              ThrowsMessage<std::invalid_argument>(StrEq("bitmap palette is empty")));
  // The missing parent folder shows that the palette check runs before any folder is created.
  EXPECT_FALSE(fs::exists(path.parent_path()));
}

TEST(BmpWriter, FramesThatCannotBeEncodedAreRefused) {
  // Sizes set by hand: no plane that large is ever allocated.
  Framebuffer huge;
  huge.width = 40000;
  huge.height = 40000;
  Framebuffer hollow;
  hollow.width = 4;
  hollow.height = 4;
  const testing::TempFolder folder;
  // 40000 x 40000 pixels at 3 bytes each are 4,800,000,000 bytes, more than a 32-bit size field
  // can hold. The pixel plane is too small here as well, so this message also shows that the size
  // limit is checked first.
  EXPECT_THAT([&] { write_bmp(huge, folder.path() / "huge.bmp"); },
              ThrowsMessage<std::invalid_argument>(StrEq("bitmap is too large")));
  EXPECT_THAT([&] { write_bmp(hollow, folder.path() / "hollow.bmp"); },
              ThrowsMessage<std::invalid_argument>(
                  StrEq("framebuffer pixel plane is smaller than its size")));
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(BmpWriter, FolderThatCannotBeCreatedPropagatesTheFilesystemError) {
  const testing::TempFolder folder;
  const std::vector<uint8_t> text = {'x'};
  // A regular file stands where the path needs a folder, so creating "sub" beneath it must fail.
  const fs::path file = folder.write("file", text);
  EXPECT_THROW(write_bmp(frame_of(1, 1, {1}), file / "sub" / "shot.bmp"), fs::filesystem_error);
}

TEST(BmpWriter, TemporaryFileThatCannotBeCreated) {
  const testing::TempFolder folder;
  const fs::path path = folder.path() / "shot.bmp";
  // A folder occupying the temporary name makes opening that file fail. The test depends on the
  // ".tmp" suffix and must change along with it.
  fs::create_directory(path.string() + ".tmp");
  EXPECT_THAT(
      [&] { write_bmp(frame_of(1, 1, {1}), path); },
      ThrowsMessage<std::runtime_error>(StrEq("unable to create bitmap: " + path.string())));
  EXPECT_FALSE(fs::exists(path));
}

TEST(BmpWriter, TargetThatIsAFolderFailsAndLeavesNoTemporaryFile) {
  const testing::TempFolder folder;
  const fs::path path = folder.path() / "shot.bmp";
  fs::create_directory(path);
  const std::vector<uint8_t> text = {'x'};
  // The file inside keeps the folder from being empty, so a plain remove could not clear the way
  // for the picture.
  folder.write("shot.bmp/keep", text);
  // Only the start is compared, because the text after the last colon describes the system's error
  // and varies by platform.
  EXPECT_THAT([&] { write_bmp(frame_of(1, 1, {1}), path); },
              ThrowsMessage<std::runtime_error>(
                  StartsWith("unable to install bitmap: " + path.string() + ": ")));
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(folder.path()), {}),
              ElementsAreArray({path}));
}

TEST(BmpWriter, FailedWriteKeepsTheOldFileAndReportsTheFailure) {
  const testing::TempFolder folder;
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  const fs::path path = folder.write("shot.bmp", old);
  const Framebuffer frame(256, 224, 1);
  {
    // The picture needs 172086 bytes, so the limit is hit partway through the data, after the
    // temporary file has been created. The block ends the limit before the final write.
    const testing::FileSizeLimit limit(4096);
    EXPECT_THAT(
        [&] { write_bmp(frame, path); },
        ThrowsMessage<std::runtime_error>(StrEq("unable to write bitmap: " + path.string())));
  }
  // The old bytes survive because the target is not touched until the new data is complete; the
  // listing below shows that the partial file was removed.
  EXPECT_THAT(read_file(path), ElementsAreArray(old));
  EXPECT_THAT(std::vector<fs::path>(fs::directory_iterator(folder.path()), {}),
              ElementsAreArray({path}));
  // Without the limit the same frame is written.
  write_bmp(frame, path);
  EXPECT_EQ(read_file(path).size(), 54u + 768u * 224u);
}

}  // namespace
}  // namespace zorvane::render
