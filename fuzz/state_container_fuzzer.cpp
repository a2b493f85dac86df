// Save-state containers: a damaged container is refused with a std::runtime_error; an accepted
// one packs back to its own bytes.
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "state/container.h"

namespace {
// Seeds and target share this number, so the seeds are packed for the cartridge that the target
// unpacks with.
constexpr uint32_t kCartridge = 0xC0FFEE11;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace zorvane::state;
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    // A CPU section of three bytes becomes the payload of a map section, which gives the target a
    // nested container; the second seed has an empty payload.
    const zorvane::fuzz::Bytes inner = pack(kCpuSection, kCartridge, zorvane::fuzz::Bytes{1, 2, 3});
    return std::vector<zorvane::fuzz::Bytes>{pack(kMapSection, kCartridge, inner),
                                             pack(kMapSection, kCartridge, {})};
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zorvane::state;
  try {
    const auto payload = unpack({data, size}, kMapSection, kCartridge);
    zorvane::fuzz::require(
        pack(kMapSection, kCartridge, payload) == zorvane::fuzz::Bytes(data, data + size),
        "an accepted container does not pack back to its own bytes");
    // The payload is then tried as a container itself. A refusal here is as ordinary as one of the
    // outer container, and the result is not used.
    unpack(payload, kCpuSection, kCartridge);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
