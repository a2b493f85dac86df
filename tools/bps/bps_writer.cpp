/*
 * Encodes BPS patches: a greedy matcher picks the actions and a builder turns them into bytes.
 * make_bps_patch walks the target once, looking for repeats in two hash-chain indexes, one filled
 * with the whole source beforehand, the other with the target as it is passed. The chosen actions
 * are appended to the builder's single growing body, so they must be issued in the order a decoder
 * replays them. The checksums go on last, because the final one covers everything before it.
 */
#include "tools/bps/bps_writer.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "assets/crc32.h"
#include "assets/little_endian.h"

namespace zorvane::tools {
namespace {

enum ActionKind : uint8_t { kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2, kTargetCopy = 3 };

constexpr char kSignature[] = {'B', 'P', 'S', '1'};
constexpr size_t kMinMatch = 4;
constexpr int kHashBits = 18;
constexpr int kChainLimit = 32;
constexpr size_t kLongRun = 64;

// Positions of one buffer chained by the hash of the four bytes starting there, newest first.
class MatchIndex {
 public:
  explicit MatchIndex(std::span<const uint8_t> data)
      : data_(data), head_(size_t{1} << kHashBits, kNone), previous_(data.size(), kNone) {}

  void insert(size_t position) {
    // The last three positions have no four bytes to hash, so they never enter a chain.
    if (position + kMinMatch > data_.size()) {
      return;
    }
    const uint32_t hash = hash_at(data_, position);
    // The old head must be saved as this position's link before it is replaced. Insert in
    // ascending order and once each: repeating the newest position would link it to itself.
    previous_[position] = head_[hash];
    head_[hash] = position;
  }

  struct Match {
    size_t position = 0;
    size_t length = 0;
  };

  // Longest run of data_ that equals target from `at` on. The run may reach past `at` when
  // data_ is the target itself: a target copy then repeats what it has just written.
  Match longest(std::span<const uint8_t> target, size_t at) const {
    Match best;
    if (at + kMinMatch > target.size()) {
      return best;
    }
    size_t candidate = head_[hash_at(target, at)];
    // Different words can share a hash, so each candidate is compared from its first byte. The
    // step limit bounds the time spent on repetitive data, at the price of missing older and
    // perhaps longer runs.
    for (int steps = 0; candidate != kNone && steps < kChainLimit; ++steps) {
      size_t length = 0;
      while (at + length < target.size() && candidate + length < data_.size() &&
             data_[candidate + length] == target[at + length]) {
        ++length;
      }
      if (length > best.length) {
        best = {candidate, length};
      }
      candidate = previous_[candidate];
    }
    return best;
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;

  static uint32_t hash_at(std::span<const uint8_t> bytes, size_t position) {
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + position, sizeof(word));
    return (word * 2654435761U) >> (32 - kHashBits);
  }

  std::span<const uint8_t> data_;
  std::vector<size_t> head_;
  std::vector<size_t> previous_;
};

}  // namespace

void append_bps_number(std::vector<uint8_t>& out, uint64_t value) {
  while (true) {
    const uint8_t group = value & 0x7F;
    value >>= 7;
    if (value == 0) {
      out.push_back(static_cast<uint8_t>(0x80 | group));
      return;
    }
    out.push_back(group);
    // For 128, group 0 is pushed, the rest drops from 1 to 0, and the next pass ends with 0x80,
    // giving 00 80. The value 127 still fits one byte, FF.
    --value;
  }
}

std::vector<uint8_t> finish_bps_patch(std::vector<uint8_t> body, uint32_t source_crc,
                                      uint32_t target_crc) {
  assets::append_le32(body, source_crc);
  assets::append_le32(body, target_crc);
  assets::append_le32(body, assets::crc32(body));
  return body;
}

BpsPatchBuilder::BpsPatchBuilder(uint64_t source_size, uint64_t target_size,
                                 std::span<const uint8_t> metadata) {
  body_.assign(std::begin(kSignature), std::end(kSignature));
  append_bps_number(body_, source_size);
  append_bps_number(body_, target_size);
  append_bps_number(body_, metadata.size());
  body_.insert(body_.end(), metadata.begin(), metadata.end());
}

void BpsPatchBuilder::action(uint64_t length, uint8_t kind) {
  // The stored length is one less than the real one, so zero has no encoding. A source copy of 5
  // bytes becomes (4 << 2) | 2 = 18, written as the byte 0x92.
  if (length == 0 || length - 1 > (UINT64_MAX >> 2)) {
    throw std::invalid_argument("BPS action length must be between 1 and 2^62");
  }
  append_bps_number(body_, ((length - 1) << 2) | kind);
}

void BpsPatchBuilder::relative(int64_t move) {
  // Magnitude in the high bits, sign in bit 0: a magnitude of 2^63 has no encoding.
  if (move == INT64_MIN) {
    throw std::invalid_argument("BPS cursor move must fit 63 bits");
  }
  const bool negative = move < 0;
  // A move of 3 is stored as 6 and a move of -3 as 7. The negation cannot overflow because
  // INT64_MIN was refused above.
  const auto magnitude = static_cast<uint64_t>(negative ? -move : move);
  append_bps_number(body_, (magnitude << 1) | (negative ? 1U : 0U));
}

BpsPatchBuilder& BpsPatchBuilder::source_read(uint64_t length) {
  action(length, kSourceRead);
  return *this;
}

BpsPatchBuilder& BpsPatchBuilder::target_read(std::span<const uint8_t> bytes) {
  action(bytes.size(), kTargetRead);
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  return *this;
}

BpsPatchBuilder& BpsPatchBuilder::source_copy(int64_t move, uint64_t length) {
  action(length, kSourceCopy);
  relative(move);
  return *this;
}

BpsPatchBuilder& BpsPatchBuilder::target_copy(int64_t move, uint64_t length) {
  action(length, kTargetCopy);
  relative(move);
  return *this;
}

BpsPatchBuilder& BpsPatchBuilder::raw(std::span<const uint8_t> bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  return *this;
}

std::vector<uint8_t> BpsPatchBuilder::finish(uint32_t source_crc, uint32_t target_crc) const {
  // Passing a copy leaves body_ without a footer, so the builder can be extended or finished again
  // with other CRCs.
  return finish_bps_patch(body_, source_crc, target_crc);
}

std::vector<uint8_t> make_bps_patch(std::span<const uint8_t> source,
                                    std::span<const uint8_t> target,
                                    std::span<const uint8_t> metadata) {
  BpsPatchBuilder patch(source.size(), target.size(), metadata);
  MatchIndex source_index(source);
  for (size_t i = 0; i < source.size(); ++i) {
    source_index.insert(i);
  }
  // Filled only as positions are passed, so a target match always starts in bytes the decoder has
  // already written.
  MatchIndex target_index(target);

  // These mirror the decoder's two copy cursors. Only the matching kind of copy moves each one;
  // source reads and literals leave both alone.
  int64_t source_cursor = 0;
  int64_t target_cursor = 0;
  size_t literal_start = 0;
  size_t at = 0;
  while (at < target.size()) {
    // Same place in the source: the cheapest action, it carries no offset.
    size_t read_length = 0;
    while (at + read_length < source.size() && at + read_length < target.size() &&
           source[at + read_length] == target[at + read_length]) {
      ++read_length;
    }
    // A long run in place is taken without searching: it is what unchanged regions give.
    MatchIndex::Match from_source;
    MatchIndex::Match from_target;
    if (read_length < kLongRun) {
      from_source = source_index.longest(target, at);
      from_target = target_index.longest(target, at);
    }
    const size_t best = std::max(read_length, std::max(from_source.length, from_target.length));
    if (best < kMinMatch) {
      // Indexed after the search, or the position would match itself. The byte joins the literal
      // run that began at literal_start.
      target_index.insert(at);
      ++at;
      continue;
    }

    if (literal_start < at) {
      patch.target_read(target.subspan(literal_start, at - literal_start));
    }
    // Ties go to the source read, which needs no offset, then to the source copy.
    if (read_length == best) {
      patch.source_read(best);
    } else if (from_source.length == best) {
      const auto position = static_cast<int64_t>(from_source.position);
      patch.source_copy(position - source_cursor, best);
      // The cursor ends just past the copied bytes. After copying 10 bytes from position 100 it is
      // 110, so a next copy from 90 is written as a move of -20.
      source_cursor = position + static_cast<int64_t>(best);
    } else {
      const auto position = static_cast<int64_t>(from_target.position);
      patch.target_copy(position - target_cursor, best);
      target_cursor = position + static_cast<int64_t>(best);
    }
    for (const size_t end = at + best; at < end; ++at) {
      // Positions inside the match are indexed too, so later matches can start in its middle.
      target_index.insert(at);
    }
    literal_start = at;
  }
  if (literal_start < at) {
    patch.target_read(target.subspan(literal_start, at - literal_start));
  }
  return patch.finish(assets::crc32(source), assets::crc32(target));
}

}  // namespace zorvane::tools
