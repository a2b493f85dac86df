/*
 * Converts an indexed framebuffer to a complete bitmap in memory and then hands the bytes over to
 * be put in place at the path. Encoding comes before any folder is created, so a rejected size or
 * pixel plane leaves the disk untouched.
 */
#include "render/post/bmp_writer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "assets/replace_file.h"
#include "render/post/palette.h"

namespace zorvane::render {
namespace fs = std::filesystem;

namespace {

// The 14-byte file header plus the 40-byte info header; the pixel rows start right after them.
constexpr uint32_t kHeaderBytes = 54;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch

// Low byte first, as the format requires; put32 relies on this by writing its low half first.
void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  put16(out, static_cast<uint16_t>(value));
  put16(out, static_cast<uint16_t>(value >> 16));
}

std::vector<uint8_t> encode_bitmap(const Framebuffer& frame, std::span<const Rgba8> palette) {
  const uint32_t scale = std::max<uint32_t>(frame.scale, 1);
  const uint32_t width = frame.width / scale;
  const uint32_t height = frame.height / scale;
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16. The 64-bit
  // arithmetic lets the size check below see the true total.
  const uint64_t row_bytes = (3 * uint64_t{width} + 3) / 4 * 4;
  const uint64_t image_bytes = row_bytes * height;
  // The header stores both sizes in 32 bits.
  constexpr uint32_t kLargestSide = std::numeric_limits<int32_t>::max();
  if (image_bytes + kHeaderBytes > std::numeric_limits<uint32_t>::max() || width > kLargestSide ||
      height > kLargestSide) {
    throw std::invalid_argument("bitmap is too large");
  }
  if (frame.pixels.size() < size_t{frame.width} * frame.height) {
    throw std::invalid_argument("framebuffer pixel plane is smaller than its size");
  }

  std::vector<uint8_t> out;
  out.reserve(kHeaderBytes + image_bytes);
  out.push_back('B');
  out.push_back('M');
  put32(out, static_cast<uint32_t>(image_bytes) + kHeaderBytes);
  put32(out, 0);  // two reserved words
  put32(out, kHeaderBytes);
  put32(out, kInfoHeaderBytes);
  put32(out, width);
  put32(out, height);  // positive: rows are stored bottom-up
  put16(out, 1);       // colour planes
  put16(out, 24);      // bits per pixel
  put32(out, 0);       // no compression
  put32(out, static_cast<uint32_t>(image_bytes));
  put32(out, kPixelsPerMetre);
  put32(out, kPixelsPerMetre);
  put32(out, 0);  // palette colours used
  put32(out, 0);  // important colours

  // Needs a non-empty palette, or the subtraction wraps around; write_bmp checks that first.
  const size_t last = palette.size() - 1;
  const size_t padding = row_bytes - 3 * size_t{width};
  // The test decrements the unsigned counter, so the loop runs from height - 1 down to 0 and is
  // skipped when height is 0.
  for (uint32_t row = height; row-- > 0;) {
    // Steps in physical rows: at scale 2, logical row 3 starts at physical row 6.
    const uint8_t* line = frame.pixels.data() + size_t{row} * scale * frame.width;
    for (uint32_t column = 0; column < width; ++column) {
      const Rgba8& colour = palette[std::min<size_t>(line[size_t{column} * scale], last)];
      out.push_back(colour.b);
      out.push_back(colour.g);
      out.push_back(colour.r);
    }
    out.insert(out.end(), padding, 0);
  }
  return out;
}

}  // namespace

void write_bmp(const Framebuffer& frame, const fs::path& path, std::span<const Rgba8> palette) {
  if (palette.empty()) throw std::invalid_argument("bitmap palette is empty");
  const std::vector<uint8_t> bytes = encode_bitmap(frame, palette);

  // A bare file name has an empty parent, for which there is no folder to create.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  assets::replace_file(path, bytes, "bitmap");
}

void write_bmp(const Framebuffer& frame, const fs::path& path) {
  write_bmp(frame, path, preview_palette());
}

}  // namespace zorvane::render
