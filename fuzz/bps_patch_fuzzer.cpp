// BPS patches: a refusal is a std::runtime_error, never a crash or a huge allocation. The input's
// first byte chooses how much of the rest is the source image.
#include <stdexcept>

#include "assets/bps_patch.h"
#include "fuzz/fuzz_support.h"
#include "tools/bps/bps_writer.h"

using zorvane::fuzz::Bytes;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  zorvane::fuzz::write_seeds(*argc, *argv, [] {
    std::vector<Bytes> seeds;
    const Bytes source = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Bytes target = source;
    target.insert(target.begin() + 4, {9, 9, 9, 9, 9, 9});
    target.push_back(42);
    for (const Bytes& to : {source, target, Bytes{}}) {
      Bytes seed = {static_cast<uint8_t>(source.size())};
      seed.insert(seed.end(), source.begin(), source.end());
      const Bytes patch = zorvane::tools::make_bps_patch(source, to);
      seed.insert(seed.end(), patch.begin(), patch.end());
      seeds.push_back(seed);
    }
    return seeds;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t source_size = std::min<size_t>(data[0], size - 1);
  const std::span<const uint8_t> source(data + 1, source_size);
  const std::span<const uint8_t> patch(data + 1 + source_size, size - 1 - source_size);
  try {
    const Bytes target = zorvane::assets::apply_bps_patch(source, patch);
    zorvane::fuzz::require(target.size() <= (size_t{64} << 20), "a target beyond 64 MiB");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
