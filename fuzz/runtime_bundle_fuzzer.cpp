// The asset companion file: every damaged file is refused with a std::runtime_error.
#include <stdexcept>
#include <string>

#include "assets/runtime_bundle.h"
#include "fuzz/fuzz_support.h"

namespace {
// Seeds are encoded and inputs decoded with this same number, so the seeds carry the manifest that
// the target asks for.
constexpr uint32_t kManifest = 0x1234ABCD;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    zorvane::assets::RuntimeBundlePayload payload;
    payload.retail_rom = {1, 2, 3, 4};
    payload.retail_symbols = "MAPP $018000\n";
    payload.ov_rom = {5, 6, 7};
    payload.ov_symbols = "BOOT $008000\nGAMEFRAME $7e0010\n";
    // One seed has all four fields filled, with the two images of different lengths (4 and 3
    // bytes); the other has a default payload.
    return std::vector<zorvane::fuzz::Bytes>{
        zorvane::assets::encode_runtime_bundle(payload, kManifest),
        zorvane::assets::encode_runtime_bundle({}, kManifest)};
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const auto payload = zorvane::assets::decode_runtime_bundle({data, size}, kManifest);
    // Decoding has to account for the whole input: if a trailing byte were ignored, the file
    // encoded again would be one byte shorter and the comparison would fail.
    zorvane::fuzz::require(zorvane::assets::encode_runtime_bundle(payload, kManifest) ==
                               zorvane::fuzz::Bytes(data, data + size),
                           "an accepted file does not encode back to its own bytes");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
