/*
 * Holds the parts of the stream code that need not be templates: the count check for the encoder,
 * the throwing helpers that the header's readers call on damaged input, and the Reader's set-up
 * and end check.
 */
#include "state/stream.h"

#include <algorithm>
#include <stdexcept>

namespace zorvane::state {
namespace detail {

uint32_t checked_count(size_t count, const char* message) {
  if (count > UINT32_MAX) {
    throw std::runtime_error(message);
  }
  return static_cast<uint32_t>(count);
}

void throw_truncated() {
  throw std::runtime_error("truncated save state");
}
void throw_invalid_boolean() {
  throw std::runtime_error("invalid save-state boolean");
}
void throw_vector_length() {
  throw std::runtime_error("invalid save-state vector length");
}
void throw_map_length() {
  throw std::runtime_error("invalid save-state map length");
}
void throw_noncanonical_map() {
  throw std::runtime_error("noncanonical save-state map");
}

}  // namespace detail

Reader::Reader(std::span<const uint8_t> input, uint64_t budget)
    : position_(input.data()), remaining_(input.size()), budget_(std::min(budget, kReaderBudget)) {
  // The input's length is held to the fixed limit even when a smaller budget was given; the budget
  // itself governs allocations.
  if (input.size() > kReaderBudget) {
    throw std::runtime_error("save state is too large");
  }
}

void Reader::expect_end() const {
  if (remaining_ != 0) {
    throw std::runtime_error("save state has trailing fields");
  }
}

namespace detail {
// The header declares these instances extern, so code including it relies on the definitions here;
// the two lists must match.
template void Encoder<ByteSink>::value(const std::vector<uint16_t>&);
template void Encoder<ByteSink>::value(const std::optional<bool>&);
template void Encoder<ByteSink>::value(const std::array<int8_t, 6>&);
}  // namespace detail
template void Reader::value(std::vector<uint16_t>&);

}  // namespace zorvane::state
