#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::tools {

// Appends one BPS number: 7 bits per byte, low group first, top bit marks the last byte, and
// every continuation removes one from the rest so each value has a single encoding.
void append_bps_number(std::vector<uint8_t>& out, uint64_t value);

// Appends the footer to a patch body ("BPS1", header numbers, metadata and actions): the source
// and target CRC-32s, then the CRC-32 of everything before the last four bytes.
std::vector<uint8_t> finish_bps_patch(std::vector<uint8_t> body, uint32_t source_crc,
                                      uint32_t target_crc);

// Writes a patch action by action without judging it, so tests can build patches that are
// damaged yet carry valid checksums.
class BpsPatchBuilder {
 public:
  BpsPatchBuilder(uint64_t source_size, uint64_t target_size,
                  std::span<const uint8_t> metadata = {});

  BpsPatchBuilder& source_read(uint64_t length);
  BpsPatchBuilder& target_read(std::span<const uint8_t> bytes);
  // `move` is added to the action kind's own cursor before copying.
  BpsPatchBuilder& source_copy(int64_t move, uint64_t length);
  BpsPatchBuilder& target_copy(int64_t move, uint64_t length);
  // Arbitrary bytes at the current place of the action stream.
  BpsPatchBuilder& raw(std::span<const uint8_t> bytes);

  std::vector<uint8_t> finish(uint32_t source_crc, uint32_t target_crc) const;

 private:
  void action(uint64_t length, uint8_t kind);
  void relative(int64_t move);

  std::vector<uint8_t> body_;
};

// A complete patch that turns `source` into `target`: a greedy encoder choosing at each place
// the longest of a source read, a source copy and a target copy, else literal target bytes.
std::vector<uint8_t> make_bps_patch(std::span<const uint8_t> source,
                                    std::span<const uint8_t> target,
                                    std::span<const uint8_t> metadata = {});

}  // namespace zorvane::tools
