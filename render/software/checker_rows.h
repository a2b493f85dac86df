// Framebuffer::fill_checker_row for the many short rows of one face: what stays the same from row
// to row (the planes, the tag, the two phases of the pattern) is worked out once, and each plane's
// run is written as whole words of its repeating pattern instead of pixel by pixel.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "render/software/framebuffer.h"

namespace zorvane::render {

// Fills `bytes` bytes at `out` with the repeating `word` (its pattern repeats every 1, 2, 4 or 8
// bytes). The last piece is a whole store ending at the run's end, overlapping the one before,
// with the word turned to the phase the pattern has there: short spans of random lengths cost a
// branch on their size class instead of one per low bit.
inline void fill_repeating(uint8_t* out, size_t bytes, uint64_t word) {
  const auto at = [word](size_t offset) {
    return std::rotr(word, static_cast<int>(8 * (offset & 7)));
  };
  if (bytes >= 8) {
    for (size_t i = 0; i + 8 < bytes; i += 8) std::memcpy(out + i, &word, 8);
    const uint64_t last = at(bytes - 8);
    std::memcpy(out + bytes - 8, &last, 8);
  } else if (bytes >= 4) {
    const auto first = static_cast<uint32_t>(word), last = static_cast<uint32_t>(at(bytes - 4));
    std::memcpy(out, &first, 4);
    std::memcpy(out + bytes - 4, &last, 4);
  } else if (bytes >= 2) {
    const auto first = static_cast<uint16_t>(word), last = static_cast<uint16_t>(at(bytes - 2));
    std::memcpy(out, &first, 2);
    std::memcpy(out + bytes - 2, &last, 2);
  } else if (bytes == 1) {
    out[0] = static_cast<uint8_t>(word);
  }
}

// The same planes and bytes as target.fill_checker_row(x0, x1, y, even, odd, pairs) for every
// row. The target's planes, tag and scale must not change while the writer is in use.
class CheckerRows {
 public:
  CheckerRows(Framebuffer& target, uint8_t even, uint8_t odd, bool pairs)
      : target_(target), even_(even), odd_(odd), pairs_(pairs) {
    // Only unscaled targets take the word road; others draw blocks through the framebuffer.
    direct_ = target.scale == 1;
    const bool pair_plane = !target.dither_pairs.empty();
    const uint64_t bytes = 0x0101010101010101ULL;
    const uint64_t entries = 0x0000000100000001ULL;
    const bool marked = pairs && pair_plane;
    const uint16_t even_pair = marked ? static_cast<uint16_t>(kDitherPair | odd) : 0;
    const uint16_t odd_pair = marked ? static_cast<uint16_t>(kDitherPair | even) : 0;
    // Phase 0 starts on an even cell (x + y even), phase 1 on an odd one.
    pixel_words_[0] = (even | uint64_t{odd} << 8) * 0x0001000100010001ULL;
    pixel_words_[1] = (odd | uint64_t{even} << 8) * 0x0001000100010001ULL;
    pair_words_[0] = (even_pair | uint64_t{odd_pair} << 16) * entries;
    pair_words_[1] = (odd_pair | uint64_t{even_pair} << 16) * entries;
    tag_word_ = target.stored_tag(static_cast<uint8_t>(PixelLayer::Overlay)) * bytes;
    pair_plane_ = pair_plane;
  }

  [[gnu::always_inline]] void fill(int32_t x0, int32_t x1, int32_t y) {
    if (!direct_) return target_.fill_checker_row(x0, x1, y, even_, odd_, pairs_);
    if (y < 0 || y >= int64_t{target_.height}) return;
    const int64_t first = std::max<int64_t>(x0, 0);
    const int64_t last = std::min<int64_t>(int64_t{x1} + 1, target_.width);
    if (first >= last) return;
    const auto run = static_cast<size_t>(last - first);
    const size_t at = size_t{static_cast<uint32_t>(y)} * target_.width + static_cast<size_t>(first);
    const auto phase = static_cast<size_t>((first + y) & 1);
    write_run(at, run, phase);
    if (target_.coverage_enabled) {
      fill_repeating(target_.coverage.data() + at, run, 0x0101010101010101ULL);
    }
  }

 private:
  // The pixel, tag and pair planes of one run together, sized once: pieces of 8 pixels (8 bytes
  // of pixels and tags, 16 of pairs), and the last piece a whole store ending at the run's end.
  // The patterns repeat every 2 pixels, so a store starting at an odd pixel takes the other
  // phase's word.
  [[gnu::always_inline]] void write_run(size_t at, size_t run, size_t phase) {
    uint8_t* const pixels = target_.pixels.data() + at;
    uint8_t* const tags = target_.tags_enabled ? target_.layer_tags.data() + at : nullptr;
    auto* const pairs =
        pair_plane_ ? reinterpret_cast<uint8_t*>(target_.dither_pairs.data() + at) : nullptr;
    const uint64_t pixel_word = pixel_words_[phase], pair_word = pair_words_[phase];
    // The word for a store starting `offset` pixels into the run.
    const size_t end_phase = (phase + run) & 1;
    const uint64_t end_pixels = pixel_words_[end_phase], end_pairs = pair_words_[end_phase];
    const auto store = [](uint8_t* out, auto value) { std::memcpy(out, &value, sizeof value); };
    if (run >= 8) {
      for (size_t i = 0; i + 8 < run; i += 8) {
        store(pixels + i, pixel_word);
        if (tags != nullptr) store(tags + i, tag_word_);
        if (pairs != nullptr) {
          store(pairs + 2 * i, pair_word);
          store(pairs + 2 * i + 8, pair_word);
        }
      }
      store(pixels + run - 8, end_pixels);
      if (tags != nullptr) store(tags + run - 8, tag_word_);
      if (pairs != nullptr) {
        store(pairs + 2 * run - 16, end_pairs);
        store(pairs + 2 * run - 8, end_pairs);
      }
    } else if (run >= 4) {
      store(pixels, static_cast<uint32_t>(pixel_word));
      store(pixels + run - 4, static_cast<uint32_t>(end_pixels));
      if (tags != nullptr) {
        store(tags, static_cast<uint32_t>(tag_word_));
        store(tags + run - 4, static_cast<uint32_t>(tag_word_));
      }
      if (pairs != nullptr) {
        store(pairs, pair_word);
        store(pairs + 2 * run - 8, end_pairs);
      }
    } else if (run >= 2) {
      store(pixels, static_cast<uint16_t>(pixel_word));
      store(pixels + run - 2, static_cast<uint16_t>(end_pixels));
      if (tags != nullptr) {
        store(tags, static_cast<uint16_t>(tag_word_));
        store(tags + run - 2, static_cast<uint16_t>(tag_word_));
      }
      if (pairs != nullptr) {
        store(pairs, static_cast<uint32_t>(pair_word));
        store(pairs + 2 * run - 4, static_cast<uint32_t>(end_pairs));
      }
    } else {
      pixels[0] = static_cast<uint8_t>(pixel_word);
      if (tags != nullptr) tags[0] = static_cast<uint8_t>(tag_word_);
      if (pairs != nullptr) store(pairs, static_cast<uint16_t>(pair_word));
    }
  }

  Framebuffer& target_;
  uint8_t even_, odd_;
  bool pairs_;
  bool direct_ = false;
  bool pair_plane_ = false;
  uint64_t pixel_words_[2] = {};
  uint64_t pair_words_[2] = {};
  uint64_t tag_word_ = 0;
};

}  // namespace zorvane::render
