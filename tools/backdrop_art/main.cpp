// Writes the demo set's backdrop pictures into a folder as 200.png ... 237.png.
#include <lodepng.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/backdrop_art/backdrop_painting.h"

namespace {

// zlib's deflate in place of lodepng's own: several times faster on pictures this large.
unsigned deflate_with_zlib(unsigned char** out, size_t* out_size, const unsigned char* in,
                           size_t in_size, const LodePNGCompressSettings*) {
  // compressBound gives the worst-case size of the zlib stream, so compress2 has room for any
  // input. The buffer comes from malloc because lodepng takes it over and releases it with free.
  uLongf size = compressBound(static_cast<uLong>(in_size));
  auto* buffer = static_cast<unsigned char*>(std::malloc(size));
  if (buffer == nullptr) return 83;  // lodepng's "memory allocation failed"
  // On entry size is the buffer's capacity; compress2 overwrites it with the number of bytes
  // written, which out_size then receives.
  if (compress2(buffer, &size, in, static_cast<uLong>(in_size), 6) != Z_OK) {
    std::free(buffer);
    return 111;
  }
  *out = buffer;
  *out_size = size;
  return 0;
}

std::vector<unsigned char> encode(const zorvane::tools::PaintedBackdrop& picture) {
  lodepng::State state;
  const LodePNGColorType type = picture.channels == 4 ? LCT_RGBA : LCT_RGB;
  state.info_raw.colortype = type;
  state.info_raw.bitdepth = 8;
  state.info_png.color.colortype = type;
  state.info_png.color.bitdepth = 8;
  // Raw and PNG colour types are set alike and conversion is off, so the painted layout is kept;
  // otherwise lodepng could pick a smaller one, such as a palette.
  state.encoder.auto_convert = 0;
  // This hook must return a whole zlib stream with header and checksum, which compress2 makes;
  // custom_deflate would expect bare deflate data.
  state.encoder.zlibsettings.custom_zlib = &deflate_with_zlib;
  std::vector<unsigned char> png;
  const unsigned error = lodepng::encode(png, picture.bytes, picture.width, picture.height, state);
  if (error != 0) throw std::runtime_error(lodepng_error_text(error));
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zorvane_backdrop_art <folder>\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (uint32_t i = 0; i < zorvane::tools::kBackdropCount; ++i) {
      const std::vector<unsigned char> png = encode(zorvane::tools::paint_backdrop(i));
      const std::filesystem::path path =
          folder / (std::to_string(zorvane::tools::kFirstBackdropResource + i) + ".png");
      // The first failure ends the run with code 1; pictures already written stay in the folder.
      if (lodepng::save_file(png, path.string()) != 0)
        throw std::runtime_error("cannot write " + path.string());
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zorvane_backdrop_art: %s\n", error.what());
    return 1;
  }
}
