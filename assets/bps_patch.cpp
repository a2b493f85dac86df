#include "assets/bps_patch.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "assets/crc32.h"
#include "assets/little_endian.h"

namespace zorvane::assets {
namespace {

constexpr size_t kFooterSize = 12;
constexpr size_t kMinimumPatchSize = 16;  // signature + footer
// Every image this program patches is a few MiB; the bundle holds nothing larger than 64 MiB.
// A declared target beyond that is refused before anything is copied, so a tiny patch cannot
// make the copy loop run until memory is exhausted.
constexpr uint64_t kTargetSizeLimit = uint64_t{64} << 20;

[[noreturn]] void fail_patch(const char* what) {
  throw std::runtime_error(std::string("invalid BPS patch: ") + what);
}

// Reading side of the patch body, bounded by the start of the footer.
class PatchCursor {
 public:
  explicit PatchCursor(std::span<const uint8_t> body) : body_(body) {}

  size_t left() const { return body_.size() - position_; }
  bool at_end() const { return position_ == body_.size(); }

  std::span<const uint8_t> take(size_t count) {
    const auto bytes = body_.subspan(position_, count);
    position_ += count;
    return bytes;
  }

  uint64_t number() {
    uint64_t value = 0;
    for (int group = 0; group < 9; ++group) {
      const uint8_t byte = next_byte();
      value += static_cast<uint64_t>(byte & 0x7F) << (7 * group);
      if ((byte & 0x80) != 0) {
        return value;
      }
      if (group < 8) {
        value += uint64_t{1} << (7 * (group + 1));
      }
    }
    // Nine groups reach 2^63; a tenth byte fits 64 bits only as a bare stop bit adding the
    // pending 2^63.
    const uint8_t byte = next_byte();
    if (value >= (uint64_t{1} << 63) || byte != 0x80) {
      fail_patch("integer overflow");
    }
    return value + (uint64_t{1} << 63);
  }

  // A signed cursor move: magnitude in the high bits, sign in bit 0. False when the moved
  // cursor would leave the signed 64-bit range (it is then out of every buffer anyway).
  bool move(int64_t& cursor) {
    const uint64_t encoded = number();
    const auto magnitude = static_cast<int64_t>(encoded >> 1);
    return (encoded & 1U) != 0 ? !__builtin_sub_overflow(cursor, magnitude, &cursor)
                               : !__builtin_add_overflow(cursor, magnitude, &cursor);
  }

 private:
  uint8_t next_byte() {
    if (at_end()) {
      fail_patch("unexpected end of patch");
    }
    return body_[position_++];
  }

  std::span<const uint8_t> body_;
  size_t position_ = 0;
};

enum ActionKind : uint8_t { kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2, kTargetCopy = 3 };

void require_signature(std::span<const uint8_t> patch) {
  if (patch.size() < kMinimumPatchSize || patch[0] != 'B' || patch[1] != 'P' || patch[2] != 'S' ||
      patch[3] != '1') {
    fail_patch("missing BPS1 signature");
  }
}

}  // namespace

std::vector<uint8_t> apply_bps_patch(std::span<const uint8_t> source,
                                     std::span<const uint8_t> patch) {
  require_signature(patch);  // before any checksum is computed, the source's included
  return apply_bps_patch(source, crc32(source), patch).bytes;
}

PatchedImage apply_bps_patch(std::span<const uint8_t> source, uint32_t source_crc,
                             std::span<const uint8_t> patch) {
  require_signature(patch);
  const size_t footer = patch.size() - kFooterSize;
  if (crc32(patch.first(patch.size() - 4)) != load_le32(patch, patch.size() - 4)) {
    fail_patch("patch checksum mismatch");
  }
  if (source_crc != load_le32(patch, footer)) {
    throw std::runtime_error("BPS source checksum mismatch; this patch requires a different ROM");
  }

  PatchCursor cursor(patch.subspan(4, footer - 4));
  const uint64_t source_size = cursor.number();
  const uint64_t target_size = cursor.number();
  const uint64_t metadata_size = cursor.number();
  if (source_size != source.size()) {
    throw std::runtime_error("BPS source size mismatch; this patch requires a different ROM");
  }
  if (metadata_size > cursor.left()) {
    fail_patch("metadata exceeds patch size");
  }
  cursor.take(static_cast<size_t>(metadata_size));

  if (target_size > kTargetSizeLimit) {
    fail_patch("target size exceeds 64 MiB");
  }
  std::vector<uint8_t> output;
  output.reserve(static_cast<size_t>(target_size));

  int64_t source_cursor = 0;
  int64_t target_cursor = 0;
  while (output.size() < target_size) {
    if (cursor.at_end()) {
      fail_patch("missing action data");
    }
    const uint64_t action = cursor.number();
    const uint64_t length = (action >> 2) + 1;
    if (length > target_size - output.size()) {
      fail_patch("action exceeds target size");
    }
    switch (action & 3U) {
      case kSourceRead: {
        const size_t offset = output.size();
        if (offset > source.size() || length > source.size() - offset) {
          fail_patch("source-read action exceeds source size");
        }
        const auto bytes = source.subspan(offset, static_cast<size_t>(length));
        output.insert(output.end(), bytes.begin(), bytes.end());
        break;
      }
      case kTargetRead: {
        if (length > cursor.left()) {
          fail_patch("target-read action exceeds patch data");
        }
        const auto bytes = cursor.take(static_cast<size_t>(length));
        output.insert(output.end(), bytes.begin(), bytes.end());
        break;
      }
      case kSourceCopy: {
        if (!cursor.move(source_cursor) || source_cursor < 0 ||
            static_cast<uint64_t>(source_cursor) > source.size() ||
            length > source.size() - static_cast<uint64_t>(source_cursor)) {
          fail_patch("source-copy action exceeds source size");
        }
        const auto bytes =
            source.subspan(static_cast<size_t>(source_cursor), static_cast<size_t>(length));
        output.insert(output.end(), bytes.begin(), bytes.end());
        source_cursor += static_cast<int64_t>(length);
        break;
      }
      case kTargetCopy: {
        if (!cursor.move(target_cursor) || target_cursor < 0 ||
            static_cast<uint64_t>(target_cursor) >= output.size()) {
          fail_patch("target-copy action starts outside target data");
        }
        // Byte by byte: a copy may read what it has just written (a repeating run).
        const auto from = static_cast<size_t>(target_cursor);
        for (size_t i = 0; i < length; ++i) {
          if (from + i >= output.size()) {
            fail_patch("target-copy action exceeds available target data");
          }
          const uint8_t repeated = output[from + i];
          output.push_back(repeated);
        }
        target_cursor += static_cast<int64_t>(length);
        break;
      }
    }
  }
  if (!cursor.at_end()) {
    fail_patch("unused data before checksums");
  }
  const uint32_t output_crc = crc32(output);
  if (output_crc != load_le32(patch, footer + 4)) {
    fail_patch("target checksum mismatch");
  }
  return {std::move(output), output_crc};
}

}  // namespace zorvane::assets
