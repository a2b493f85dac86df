/*
 * Unpacks a backward-coded stream of literal runs and back-references from the ROM image.
 * decrunch_reverse takes a window of at most 64 KiB below the end address, reads the output length
 * and the first bit word from its last eight bytes, then alternates between the two kinds of item
 * until the output is full. The helpers share one BackwardBitReader by reference, so the order of
 * their calls is the stream's format. Malformed data throws std::runtime_error, and the reader's
 * final position becomes the returned stop address.
 */
#include "assets/decrunch.h"

#include <algorithm>
#include <span>
#include <stdexcept>

namespace zorvane::assets {
namespace {

constexpr size_t kWindowSize = 0x10000;
constexpr size_t kSuffixSize = 8;

uint32_t read_be32(std::span<const uint8_t> bytes, size_t offset) {
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
         (uint32_t{bytes[offset + 2]} << 8) | uint32_t{bytes[offset + 3]};
}

[[noreturn]] void fail_decrunch(const char* message) {
  throw std::runtime_error(message);
}

// Pulls bits from 32-bit words stored below one another, each word's bits from bit 0 upward.
class BackwardBitReader {
 public:
  // Needs a window of at least kSuffixSize bytes and a non-zero first word. decrunch_reverse
  // checks both, since otherwise the subtraction would wrap and the marker search would run past
  // bit 0. With first_word 0x5 the marker is bit 2, which leaves two stream bits: 1, then 0.
  BackwardBitReader(std::span<const uint8_t> window, uint32_t first_word)
      : window_(window), position_(window.size() - kSuffixSize) {
    // The highest set bit only marks how many stream bits lie below it.
    int marker = 31;
    while ((first_word & (1U << marker)) == 0) {
      --marker;
    }
    word_ = first_word & ((1U << marker) - 1U);
    bits_left_ = marker;
  }

  uint32_t bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      // The first bit read becomes the highest one: 1, 1, 0 gives 6.
      value = (value << 1) | bit();
    }
    return value;
  }

  // Index in the window of the lowest byte consumed so far.
  size_t position() const { return position_; }

 private:
  uint32_t bit() {
    // A word is loaded only when a bit is needed, so a stream may end at the window's start.
    if (bits_left_ == 0) {
      if (position_ < 4) {
        fail_decrunch("crunched stream underflow");
      }
      position_ -= 4;
      word_ = read_be32(window_, position_);
      bits_left_ = 32;
    }
    const uint32_t value = word_ & 1U;
    word_ >>= 1;
    --bits_left_;
    return value;
  }

  std::span<const uint8_t> window_;
  size_t position_;
  uint32_t word_ = 0;
  int bits_left_ = 0;
};

// Runs of 0 to 6 fit in three bits and 7 to 22 in eight. After 111 and a 1 come ten bits of count,
// and ten zero bits there announce an 18-bit count. A count of zero lets two back-references
// follow each other.
size_t literal_count(BackwardBitReader& reader) {
  const uint32_t count = reader.bits(3);
  if (count < 7) {
    return count;
  }
  if (reader.bits(1) == 0) {
    return 7 + reader.bits(4);
  }
  const uint32_t long_count = reader.bits(10);
  return long_count != 0 ? long_count : reader.bits(18);
}

// Prefix 0 selects 16 bits, 10 selects 12 and 11 selects 8. An offset of zero can be coded, and
// the caller refuses it.
uint32_t coded_offset(BackwardBitReader& reader) {
  if (reader.bits(1) == 0) {
    return reader.bits(16);
  }
  return reader.bits(reader.bits(1) == 1 ? 8 : 12);
}

struct BackReference {
  size_t length;
  size_t offset;
};

BackReference back_reference(BackwardBitReader& reader) {
  switch (reader.bits(2)) {
    case 0:
      return {2, reader.bits(8)};
    case 1: {
      const int offset_bits = reader.bits(1) == 1 ? 8 : 14;
      return {3, reader.bits(offset_bits)};
    }
    case 2:
      return {4, coded_offset(reader)};
    default:
      break;
  }
  size_t length = 0;
  switch (reader.bits(2)) {
    case 0:
      length = 5;
      break;
    case 1:
      length = 6;
      break;
    case 2:
      length = 7 + reader.bits(2);
      break;
    default:
      length = reader.bits(8);
      if (length < 4) {
        fail_decrunch("invalid decrunch back-reference");
      }
      break;
  }
  return {length, coded_offset(reader)};
}

// Maps 32 KiB of image to the upper half of each bank: offset 0x12345 lies in bank 2 and gives
// 0x02A345.
uint32_t lorom_address_of(size_t offset) {
  return static_cast<uint32_t>(((offset >> 15) << 16) | 0x8000U | (offset & 0x7FFFU));
}

}  // namespace

DecrunchResult decrunch_reverse(const RomImage& rom, uint32_t end_address) {
  const size_t end = rom.lorom_offset(end_address);
  const size_t start = end > kWindowSize ? end - kWindowSize : 0;
  const std::span<const uint8_t> window = rom.bytes().subspan(start, end - start);
  if (window.size() < kSuffixSize) {
    fail_decrunch("crunched stream is too short");
  }

  const size_t output_length = (size_t{window[window.size() - 2]} << 8) | window[window.size() - 1];
  const uint32_t first_word = read_be32(window, window.size() - kSuffixSize);
  if (first_word == 0) {
    fail_decrunch("crunched stream has no suffix marker");
  }
  if (output_length == 0) {
    fail_decrunch("invalid decrunched length");
  }

  BackwardBitReader reader(window, first_word);
  std::vector<uint8_t> output(output_length, 0);
  size_t remaining = output_length;
  while (remaining > 0) {
    const size_t literals = literal_count(reader);
    if (literals > remaining) {
      fail_decrunch("raw decrunch run exceeds output");
    }
    for (size_t i = 0; i < literals; ++i) {
      output[--remaining] = static_cast<uint8_t>(reader.bits(8));
    }
    if (remaining == 0) {
      break;
    }
    const BackReference reference = back_reference(reader);
    // Copies read above the write position. With an output of 10 bytes and 6 still to fill, four
    // are written, so offsets 1 to 4 are valid.
    if (reference.offset == 0 || reference.length > remaining ||
        remaining + reference.offset > output_length) {
      fail_decrunch("invalid decrunch back-reference");
    }
    // Byte by byte: an offset below the length repeats the bytes just written.
    for (size_t i = 0; i < reference.length; ++i) {
      --remaining;
      output[remaining] = output[remaining + reference.offset];
    }
  }
  return {std::move(output), lorom_address_of(start + reader.position())};
}

}  // namespace zorvane::assets
