// Small helpers of the simulation tests: the message of an expected failure, and little-endian
// patches of saved records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::simulation::test {

// The message of the `Exception` that `action` throws; any other exception escapes the test.
template <typename Exception, typename Action>
std::string failure_of(Action&& action) {
  try {
    action();
  } catch (const Exception& error) {
    return error.what();
  }
  return "<no exception>";
}

inline void put_le(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace zorvane::simulation::test
