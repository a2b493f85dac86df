// The graphics decompressor reads backwards from an end address: the input is the end of a bank,
// and every damaged stream is refused with a std::runtime_error.
#include <stdexcept>

#include "assets/decrunch.h"
#include "assets/rom_image.h"
#include "fuzz/fuzz_support.h"
#include "tests/assets/decrunch_test_encoder.h"

namespace {
// Five banks; the input ends where bank 4 begins ($04:8000), so streams up to 64 KiB fit.
constexpr size_t kImageSize = 5 * 0x8000;
constexpr size_t kStreamEnd = 4 * 0x8000;
constexpr uint32_t kEndAddress = 0x048000;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    std::vector<zorvane::fuzz::Bytes> seeds;
    const std::vector<std::vector<uint8_t>> samples = {
        {1, 2, 3},
        {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 1, 2, 1, 2, 1, 2, 1, 2, 3, 3, 3, 3, 9},
        std::vector<uint8_t>(300, 0x5A)};
    for (const auto& sample : samples) {
      seeds.push_back(
          zorvane::testing::crunch(sample).lay_out(static_cast<uint16_t>(sample.size())));
    }
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  std::vector<uint8_t> image(kImageSize, 0);
  std::copy(data, data + size, image.begin() + static_cast<std::ptrdiff_t>(kStreamEnd - size));
  const zorvane::assets::RomImage rom(image);
  try {
    const auto result = zorvane::assets::decrunch_reverse(rom, kEndAddress);
    zorvane::fuzz::require(!result.bytes.empty(), "an empty decrunch result");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
