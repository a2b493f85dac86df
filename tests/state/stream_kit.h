// What the stream suites share: a record element shaped like the console's audio-port
// write, enums of two widths, and helpers that encode, decode and charge one field.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "state/stream.h"
#include "tests/support/damage.h"

namespace zorvane::state::stream_kit {

using Bytes = std::vector<uint8_t>;
using zorvane::testing::failure_message;

// Shaped like the console's audio-port write: a record element of a vector.
struct PortWrite {
  uint8_t port = 0;
  uint8_t value = 0;
  uint16_t pad = 0;
  uint32_t clock = 0;
  bool operator==(const PortWrite&) const = default;
};
template <typename Self>
auto state_fields(Self& write) {
  return std::tie(write.port, write.value, write.pad, write.clock);
}

enum class Mode8 : uint8_t { kA = 0, kB = 0xC3 };
enum class Mode32 : int32_t { kA = 0, kB = -2 };

template <typename T>
Bytes encode(const T& field) {
  Writer writer;
  writer.value(field);
  return writer.take_bytes();
}

template <typename T>
void expect_encoding(const T& field, const Bytes& expected) {
  const Bytes written = encode(field);
  EXPECT_EQ(written, expected) << ::testing::PrintToString(field);
  // The size counter takes the same fields and counts what the writer writes.
  SizeCounter size;
  size.value(field);
  EXPECT_EQ(size.size(), written.size()) << ::testing::PrintToString(field);
  T back{};
  Reader reader(written);
  reader.value(back);
  EXPECT_EQ(back, field) << ::testing::PrintToString(field);
  EXPECT_EQ(reader.remaining(), 0U);
}

inline std::string failure_of(const Bytes& input, const std::function<void(Reader&)>& read) {
  return failure_message([&] {
    Reader reader(input);
    read(reader);
  });
}

// What reading `field` back charges against a fresh reader's budget.
template <typename T>
uint64_t charge_of(const T& field) {
  const Bytes input = encode(field);
  Reader reader(input);
  T back{};
  reader.value(back);
  return kReaderBudget - reader.budget();
}

}  // namespace zorvane::state::stream_kit
