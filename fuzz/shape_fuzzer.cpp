// The shape decoder over a damaged bank of shapes: it returns a shape or throws a standard
// exception (a format error, or the image's own out-of-range read), within its bounds.
#include <exception>

#include "assets/rom_image.h"
#include "assets/shape_decoder.h"
#include "fuzz/fuzz_support.h"
#include "tests/assets/shape_fixtures.h"

namespace {
constexpr size_t kBank = 0x8000;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace zorvane::assets;
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    std::vector<zorvane::fuzz::Bytes> seeds;
    const std::vector<uint8_t> faces = {0x30, 1,    0,    0x14, 0x01, 0x00, 0x00,
                                        0x00, 0x7F, 0x00, 0x00, 0x00, 0xFF, 0x00};
    for (const auto& kit : {shape_kit(one_point(), {0x00}), shape_kit(one_point(), faces)}) {
      const auto& image = kit.image();
      seeds.emplace_back(image.begin() + kBank, image.begin() + 2 * kBank);
    }
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvane::assets;
  std::vector<uint8_t> image(4 * kBank, 0);
  std::copy(data, data + std::min(size, kBank), image.begin() + kBank);
  const RomImage rom(image);
  const ShapeDecoder decoder(rom);
  try {
    if (decoder.looks_like_shape_header(kHeader)) decoder.decode(kHeader);
  } catch (const std::exception&) {
  }
  return 0;
}
