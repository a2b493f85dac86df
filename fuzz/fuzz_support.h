// What every fuzz target shares: its seed corpus, written by the project's own writers into an
// empty corpus folder before the first run, and the checks of a reader's promises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <vector>

namespace zorvane::fuzz {

using Bytes = std::vector<uint8_t>;

// Called from LLVMFuzzerInitialize: when the first folder argument is empty, fills it with
// `seeds` so that a run starts from inputs the writers really produce.
void write_seeds(int argc, char** argv, const std::function<std::vector<Bytes>()>& seeds);

// Stops the run with a message when a promise is broken (libFuzzer keeps the input).
void require(bool holds, const char* promise);

// The promise of a saved-state loader: refused input (std::runtime_error, the one type for it)
// leaves the object as it was, and what loads saves back to its own bytes. Any other exception
// escapes, which the fuzzer reports as a crash.
template <typename Target>
void check_state_load(Target& target, std::span<const uint8_t> input) {
  const Bytes before = target.save_state();
  try {
    target.load_state(input);
  } catch (const std::runtime_error&) {
    require(target.save_state() == before, "a refused load changed the object");
    return;
  }
  require(target.save_state() == Bytes(input.begin(), input.end()),
          "a loaded state does not save back to its own bytes");
}

}  // namespace zorvane::fuzz
