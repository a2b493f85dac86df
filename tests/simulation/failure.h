// Small helpers of the simulation tests: the message of an expected failure, little-endian
// patches of saved records, and the check that damaged records are refused.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <stdexcept>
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

// One way of damaging a saved record, and the message its load must fail with.
struct RecordDamage {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> apply;
  const char* message;
};

// Loads each damaged copy of `good` into `target` (and one input above the reader's limit): each
// must fail with its message, as the one exception type of refused input (std::runtime_error),
// and leave the target's own record as it was.
template <typename Target>
void expect_rejected(Target& target, const std::vector<uint8_t>& good,
                     std::span<const RecordDamage> cases) {
  const std::vector<uint8_t> before = target.save_state();
  ASSERT_NE(before, good) << "the target must differ from the record to show a partial load";
  for (const RecordDamage& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.apply(bytes);
    EXPECT_EQ(failure_of<std::runtime_error>([&] { target.load_state(bytes); }), c.message)
        << c.name;
    EXPECT_EQ(target.save_state(), before) << c.name;
  }
  const std::vector<uint8_t> huge(67'108'865, 0);
  EXPECT_EQ(failure_of<std::runtime_error>([&] { target.load_state(huge); }),
            "save state is too large");
  EXPECT_EQ(target.save_state(), before);
}

}  // namespace zorvane::simulation::test
