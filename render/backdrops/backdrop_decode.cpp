/*
 * Turns PNG or BMP bytes into an unsealed BackdropImage with opaque pixels, top row first. The PNG
 * signature picks the decoder, and everything else goes to the BMP path, which rejects what it
 * does not recognise. Both paths check format and dimensions before allocating the picture, and
 * report failure by throwing std::runtime_error.
 */
#include <lodepng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "render/backdrops/backdrop_image.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kMaxSide = 8192;
constexpr uint32_t kOpaque = 0xFF000000U;

// Alpha is forced to 255, so any transparency stored in the source is dropped.
uint32_t pack(uint8_t red, uint8_t green, uint8_t blue) {
  return red | uint32_t{green} << 8 | uint32_t{blue} << 16 | kOpaque;
}

bool is_png(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  return bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.begin());
}

// Ties the lodepng state to a scope, so the throws in the decoder still release it. Copying is
// disabled because two copies would clean up the same memory.
struct PngState {
  LodePNGState state;
  PngState() { lodepng_state_init(&state); }
  ~PngState() { lodepng_state_cleanup(&state); }
  PngState(const PngState&) = delete;
  PngState& operator=(const PngState&) = delete;
};

BackdropImage decode_backdrop_png(std::span<const uint8_t> bytes) {
  const char* kUnsupported = "Unsupported backdrop PNG dimensions or format";
  PngState png;
  unsigned width = 0;
  unsigned height = 0;
  // Reads only the header, so size and format can be refused before any pixel data is inflated.
  if (lodepng_inspect(&width, &height, &png.state, bytes.data(), bytes.size()) != 0)
    throw std::runtime_error(kUnsupported);
  const LodePNGColorMode& colour = png.state.info_png.color;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      (colour.colortype != LCT_RGB && colour.colortype != LCT_RGBA) || colour.bitdepth != 8 ||
      png.state.info_png.interlace_method != 0)
    throw std::runtime_error(kUnsupported);

  // A corrupt stream can inflate to no more than the picture itself: one filter byte per row.
  const size_t channels = colour.colortype == LCT_RGB ? 3 : 4;
  // Interlaced files were refused above, which makes this bound exact: a 1254-pixel square RGB
  // picture needs 1254 * (1254 * 3 + 1) = 4718802 bytes.
  png.state.decoder.zlibsettings.max_output_size = size_t{height} * (width * channels + 1);
  // Asks for RGBA output even from RGB files, so the copy loop can step four bytes per pixel.
  png.state.info_raw.colortype = LCT_RGBA;
  png.state.info_raw.bitdepth = 8;
  unsigned char* raw = nullptr;
  const unsigned error =
      lodepng_decode(&raw, &width, &height, &png.state, bytes.data(), bytes.size());
  // Takes ownership before the error check, so a buffer left by a failed decode is freed when the
  // throw leaves.
  const std::unique_ptr<unsigned char, decltype(&std::free)> owned(raw, &std::free);
  if (error != 0 || raw == nullptr) throw std::runtime_error("Invalid or truncated backdrop PNG");

  BackdropImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t{width} * height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const unsigned char* p = raw + i * 4;
    image.pixels[i] = pack(p[0], p[1], p[2]);
  }
  return image;
}

// Little-endian fields of the BMP headers, each checked against the input's length.
class BmpReader {
 public:
  explicit BmpReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint32_t u16(size_t offset) const { return field(offset, 2); }
  uint32_t u32(size_t offset) const { return field(offset, 4); }

 private:
  uint32_t field(size_t offset, size_t size) const {
    // Throws before touching a byte, so header reads need no length check of their own.
    if (bytes_.size() < offset + size) throw std::runtime_error("Truncated backdrop BMP");
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint32_t{bytes_[offset + i]} << (8 * i);
    return value;
  }

  std::span<const uint8_t> bytes_;
};

BackdropImage decode_backdrop_bmp(std::span<const uint8_t> bytes) {
  if (bytes.size() < 2) throw std::runtime_error("Truncated backdrop BMP");
  if (bytes[0] != 'B' || bytes[1] != 'M') throw std::runtime_error("Unsupported backdrop BMP");
  const BmpReader reader(bytes);
  if (reader.u32(14) < 40) throw std::runtime_error("Unsupported backdrop BMP");
  if (reader.u16(26) != 1 || reader.u32(30) != 0)
    throw std::runtime_error("Unsupported backdrop BMP");
  const uint32_t width = reader.u32(18);
  // The height is signed, negative meaning top row first. Widening to 64 bits lets even the lowest
  // 32-bit value be negated without overflow.
  const int64_t height = static_cast<int32_t>(reader.u32(22));
  const uint32_t bits = reader.u16(28);
  const uint32_t offset = reader.u32(10);
  const uint64_t rows = static_cast<uint64_t>(height < 0 ? -height : height);
  if (width < 1 || width > kMaxSide || height == 0 || rows > kMaxSide || (bits != 24 && bits != 32))
    throw std::runtime_error("Invalid backdrop BMP dimensions");

  // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes, stored as 16.
  const uint64_t stride = (uint64_t{width} * bits / 8 + 3) / 4 * 4;
  // Pixels cannot start inside the 14 + 40 header bytes. The offset is compared with the size
  // before the subtraction, which would otherwise wrap; the last row must include its padding too.
  if (offset < 54 || offset > bytes.size() || (bytes.size() - offset) / stride < rows)
    throw std::runtime_error("Truncated backdrop BMP pixels");

  BackdropImage image;
  image.width = width;
  image.height = static_cast<uint32_t>(rows);
  image.pixels.resize(size_t{width} * rows);
  // Pixels are stored blue, green, red; at 32 bits the fourth byte is stepped over and ignored.
  const uint32_t step = bits / 8;
  for (uint64_t row = 0; row < rows; ++row) {
    // A positive height stores the bottom row first.
    const uint64_t stored = height < 0 ? row : rows - 1 - row;
    const uint8_t* source = bytes.data() + offset + stored * stride;
    uint32_t* out = image.pixels.data() + row * width;
    for (uint32_t x = 0; x < width; ++x, source += step)
      out[x] = pack(source[2], source[1], source[0]);
  }
  return image;
}

}  // namespace

BackdropImage BackdropImage::decode(std::span<const uint8_t> bytes) {
  return is_png(bytes) ? decode_backdrop_png(bytes) : decode_backdrop_bmp(bytes);
}

}  // namespace zorvane::render
