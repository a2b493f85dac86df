#pragma once

// An encoder of the crunched graphics format: a bit writer for hand-made streams and a greedy
// compressor, both written from the format's description (read backwards, output filled from
// its end, words of 32 bits taken from bit 0 upward, the first word under a marker bit). The
// demo cartridge's build crunches its screen art with it; the tests write streams with it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace zorvane::tools {

class CrunchBits {
 public:
  // A value of `count` bits, most significant bit first.
  CrunchBits& put(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      bits_.push_back(((value >> i) & 1U) != 0);
    }
    return *this;
  }

  CrunchBits& literal_count(size_t count) {
    if (count < 7) {
      return put(static_cast<uint32_t>(count), 3);
    }
    put(7, 3);
    if (count <= 22) {
      return put(0, 1).put(static_cast<uint32_t>(count - 7), 4);
    }
    put(1, 1);
    if (count <= 1023) {
      return put(static_cast<uint32_t>(count), 10);
    }
    return put(0, 10).put(static_cast<uint32_t>(count), 18);
  }

  CrunchBits& literals(std::span<const uint8_t> bytes) {
    literal_count(bytes.size());
    for (const uint8_t byte : bytes) {
      put(byte, 8);
    }
    return *this;
  }

  // Picks the shortest form for a length of 2 to 255 and an offset of 1 to 65,535.
  CrunchBits& back_reference(size_t length, size_t offset) {
    const auto off = static_cast<uint32_t>(offset);
    if (length == 2) {
      return put(0, 2).put(off, 8);
    }
    if (length == 3) {
      put(1, 2);
      return off < 0x100 ? put(1, 1).put(off, 8) : put(0, 1).put(off, 14);
    }
    if (length == 4) {
      put(2, 2);
    } else {
      put(3, 2);
      if (length == 5) {
        put(0, 2);
      } else if (length == 6) {
        put(1, 2);
      } else if (length <= 10) {
        put(2, 2).put(static_cast<uint32_t>(length - 7), 2);
      } else {
        put(3, 2).put(static_cast<uint32_t>(length), 8);
      }
    }
    return offset_code(off);
  }

  CrunchBits& offset_code(uint32_t offset) {
    if (offset < 0x100) {
      return put(1, 1).put(1, 1).put(offset, 8);
    }
    if (offset < 0x1000) {
      return put(1, 1).put(0, 1).put(offset, 12);
    }
    return put(0, 1).put(offset, 16);
  }

  size_t size() const { return bits_.size(); }

  // The stream bytes, ending with the 8-byte suffix. `first_word_bits` (0 to 31) stream bits go
  // under the marker of the first word; the rest fill whole words stored below it, the last one
  // padded with zero bits. -1 chooses the count that needs no padding.
  std::vector<uint8_t> lay_out(uint16_t output_length, int first_word_bits = -1,
                               uint16_t unused = 0) const {
    const size_t total = bits_.size();
    const size_t head = first_word_bits < 0 ? std::min<size_t>(total % 32, total)
                                            : std::min<size_t>(first_word_bits, total);
    uint32_t first = 1U << head;
    for (size_t i = 0; i < head; ++i) {
      first |= static_cast<uint32_t>(bits_[i]) << i;
    }
    std::vector<uint32_t> words;
    for (size_t i = head; i < total; i += 32) {
      uint32_t word = 0;
      for (size_t j = 0; j < 32 && i + j < total; ++j) {
        word |= static_cast<uint32_t>(bits_[i + j]) << j;
      }
      words.push_back(word);
    }
    std::vector<uint8_t> stream;
    auto append_be32 = [&stream](uint32_t value) {
      for (int shift = 24; shift >= 0; shift -= 8) {
        stream.push_back(static_cast<uint8_t>(value >> shift));
      }
    };
    // Later words lie lower in memory.
    for (auto it = words.rbegin(); it != words.rend(); ++it) {
      append_be32(*it);
    }
    append_be32(first);
    stream.push_back(static_cast<uint8_t>(unused >> 8));
    stream.push_back(static_cast<uint8_t>(unused));
    stream.push_back(static_cast<uint8_t>(output_length >> 8));
    stream.push_back(static_cast<uint8_t>(output_length));
    return stream;
  }

 private:
  std::vector<bool> bits_;
};

// Greedy compressor: the output is produced from its last byte down, so it runs LZ77 over the
// reversed data; a back-reference copies from `offset` bytes above the byte being written.
inline CrunchBits crunch(std::span<const uint8_t> data) {
  if (data.empty() || data.size() > 0xFFFF) {
    throw std::invalid_argument("crunch: output must be 1 to 65,535 bytes");
  }
  std::vector<uint8_t> reversed(data.rbegin(), data.rend());
  const size_t n = reversed.size();
  CrunchBits bits;
  std::vector<uint8_t> pending;
  size_t i = 0;
  while (i < n) {
    size_t best_length = 0;
    size_t best_offset = 0;
    const size_t max_offset = std::min<size_t>(i, 0x1FFF);
    for (size_t offset = 1; offset <= max_offset; ++offset) {
      size_t length = 0;
      while (i + length < n && length < 255 &&
             reversed[i + length] == reversed[i + length - offset]) {
        ++length;
      }
      const bool usable =
          length >= 4 || (length == 3 && offset < 0x4000) || (length == 2 && offset < 0x100);
      if (usable && length > best_length) {
        best_length = length;
        best_offset = offset;
      }
    }
    if (best_length == 0) {
      pending.push_back(reversed[i++]);
      continue;
    }
    bits.literals(pending).back_reference(best_length, best_offset);
    pending.clear();
    i += best_length;
  }
  if (!pending.empty()) {
    bits.literals(pending);
  }
  return bits;
}

}  // namespace zorvane::tools
