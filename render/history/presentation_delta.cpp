#include "render/history/presentation_delta.h"

#include <algorithm>
#include <cstring>

namespace zorvane::render {

namespace {

enum class DeltaOp : uint8_t { kEqual = 0, kRun = 1, kLiteral = 2, kEnd = 3 };

// The encoder's reservation: an eighth of the frame, at most this much.
constexpr size_t kMaxReserve = 262'144;
// Ten LEB128 bytes carry 64 bits; a longer header is malformed.
constexpr unsigned kMaxHeaderShift = 63;

uint32_t word_at(std::span<const uint8_t> bytes, size_t word) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + word * 4, 4);
  return value;
}

class Encoder {
 public:
  Encoder(std::span<const uint8_t> older, std::span<const uint8_t> newer)
      : older_(older), newer_(newer), words_(older.size() / 4) {}

  std::vector<uint8_t> run() {
    if (older_.size() >= 8) out_.reserve(std::min(older_.size() / 8, kMaxReserve));
    size_t p = 0;
    while (p < words_) p = next(p);
    return std::move(out_);
  }

 private:
  uint32_t difference(size_t q) const { return word_at(older_, q) ^ word_at(newer_, q); }

  // Emits the operation starting at word p and returns the word after it.
  size_t next(size_t p) {
    if (difference(p) == 0) {
      size_t q = p + 1;
      while (q < words_ && difference(q) == 0) ++q;
      header(DeltaOp::kEqual, q - p);
      return q;
    }
    const uint32_t x = difference(p);
    size_t run = 1;
    while (p + run < words_ && difference(p + run) == x) ++run;
    if (run >= 3) {
      header(DeltaOp::kRun, run);
      for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(x >> shift));
      return p + run;
    }
    // A literal: runs on past single and paired changes, stops before an unchanged word or a
    // run of three equal XORs, which cost less as operations of their own.
    size_t q = p + run;
    while (q < words_) {
      const uint32_t here = difference(q);
      if (here == 0) break;
      if (q + 2 < words_ && difference(q + 1) == here && difference(q + 2) == here) break;
      q += q + 1 < words_ && difference(q + 1) == here ? 2 : 1;
    }
    q = std::min(q, words_);
    header(DeltaOp::kLiteral, q - p);
    for (size_t b = p * 4; b < q * 4; ++b) out_.push_back(older_[b] ^ newer_[b]);
    return q;
  }

  void header(DeltaOp op, uint64_t count) {
    uint64_t v = count << 2 | static_cast<uint64_t>(op);
    while (v >= 0x80) {
      out_.push_back(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<uint8_t>(v));
  }

  std::span<const uint8_t> older_, newer_;
  size_t words_;
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> encode_delta(std::span<const uint8_t> older, std::span<const uint8_t> newer) {
  // Never read past the newer frame, whatever a caller hands in.
  if (newer.size() < older.size()) older = older.first(newer.size());
  return Encoder(older, newer).run();
}

void apply_delta(std::span<uint8_t> frame, std::span<const uint8_t> delta) {
  const size_t words = frame.size() / 4;
  if (delta.empty() || words == 0) return;
  size_t at = 0, word = 0;
  while (true) {
    uint64_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
      if (shift > kMaxHeaderShift || at >= delta.size()) return;
      const uint8_t byte = delta[at++];
      v |= uint64_t{byte & 0x7FU} << shift;
      if ((byte & 0x80) == 0) break;
    }
    const auto op = static_cast<DeltaOp>(v & 3);
    const uint64_t count = v >> 2;
    if (count == 0 || count > words - word) return;
    const size_t first = word * 4, bytes = static_cast<size_t>(count) * 4;
    switch (op) {
      case DeltaOp::kEqual:
        break;
      case DeltaOp::kRun:
        if (delta.size() - at < 4) return;
        for (size_t b = 0; b < bytes; ++b) frame[first + b] ^= delta[at + b % 4];
        at += 4;
        break;
      case DeltaOp::kLiteral:
        if (delta.size() - at < bytes) return;
        for (size_t b = 0; b < bytes; ++b) frame[first + b] ^= delta[at + b];
        at += bytes;
        break;
      case DeltaOp::kEnd:
        return;
    }
    word += static_cast<size_t>(count);
    if (at >= delta.size() || word >= words) return;
  }
}

}  // namespace zorvane::render
