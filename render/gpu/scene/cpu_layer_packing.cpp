/*
 * Chooses the cheapest form for a layer and works out which words must be sent. pack() tries the
 * last uniform word, then uniform planes, then stripes, and only then builds words in
 * pack_words(), which compares them with the previous ones. Every outcome passes through finish(),
 * whose record of the last form decides what the next pack may reuse. Incremental ranges are
 * correct only while the GPU buffer still holds words_ as the previous pack left them, so a failed
 * upload must be followed by invalidate().
 */
#include "render/gpu/scene/cpu_layer_packing.h"

#include <algorithm>
#include <cstring>

namespace zorvane::render {

namespace {

// Every byte is `value` (an empty plane holds no other value).
bool all_bytes(std::span<const uint8_t> plane, uint8_t value) {
  if (plane.empty()) return true;
  // Comparing the plane with itself shifted by one byte proves each byte equal to its neighbour;
  // with the first byte checked, all equal `value`.
  return plane[0] == value &&
         (plane.size() < 2 || std::memcmp(plane.data(), plane.data() + 1, plane.size() - 1) == 0);
}

// The plane's flag agrees with `set` on every pixel; an absent plane is a clear flag.
bool flag_everywhere(std::span<const uint8_t> plane, bool set) {
  if (plane.empty()) return !set;
  if (!set) return all_bytes(plane, 0);
  // Any non-zero byte counts as set, as in cpu_layer_word_at, so the search is for a zero rather
  // than for one exact value.
  return std::memchr(plane.data(), 0, plane.size()) == nullptr;
}

bool uniform_plane(std::span<const uint8_t> plane) {
  return plane.empty() || all_bytes(plane, plane[0]);
}

// Every row of the plane repeats its row 0.
bool rows_repeat(std::span<const uint8_t> plane, uint32_t width, uint32_t height) {
  if (plane.empty()) return true;
  for (uint32_t row = 1; row < height; ++row) {
    if (std::memcmp(plane.data() + size_t{row} * width, plane.data(), width) != 0) return false;
  }
  return true;
}

std::array<std::span<const uint8_t>, 5> plane_list(const CpuLayerPlanes& planes) {
  return {planes.indices, planes.tags, planes.topmost, planes.over_background, planes.coverage};
}

}  // namespace

bool find_cpu_layer_stripes(const CpuLayerPlanes& planes, CpuLayerDescription& stripes) {
  const uint32_t width = planes.width;
  if (width < 2) return false;
  // The left edge defines the base, whatever it shows. Side bars B around a picture word A, as in
  // B A A B, make B the base and A the single stripe [1, 3).
  const uint32_t base = cpu_layer_word_at(planes, 0);
  uint32_t stripe = 0;
  std::array<uint32_t, 4> bounds{};
  uint32_t runs = 0;
  bool in_run = false;
  for (uint32_t x = 1; x < width; ++x) {
    const uint32_t word = cpu_layer_word_at(planes, x);
    if (word == base) {
      if (in_run) bounds[2 * runs - 1] = x;
      in_run = false;
      continue;
    }
    if (in_run) {
      if (word != stripe) return false;  // a second value next to the first
      continue;
    }
    // A third run, or a second run of another word, has no place in the four bounds and two words.
    if (runs == 2 || (runs == 1 && word != stripe)) return false;
    stripe = word;
    // Run n (from 0) opens at bounds[2n] and closes at bounds[2n + 1]. Row A A B B A A B B gives
    // {2, 4, 6, 8}, the last bound coming from the close after the loop.
    bounds[2 * runs] = x;
    ++runs;
    in_run = true;
  }
  if (in_run) bounds[2 * runs - 1] = width;
  if (runs == 0) return false;
  // Row 0 is scanned first because it rejects most ordinary layers before the whole planes are
  // read. The planes are compared byte by byte, so flags of 1 and 2 count as different here and
  // the layer goes on as words.
  for (const std::span<const uint8_t> plane : plane_list(planes)) {
    if (!rows_repeat(plane, width, planes.height)) return false;
  }
  stripes = {CpuLayerForm::kStripes, base, stripe, bounds};
  return true;
}

uint64_t CpuLayerCache::dirty_bytes() const {
  uint64_t words = 0;
  for (const WordRange& range : ranges_) words += range.end - range.first;
  return words * 4;
}

void CpuLayerCache::invalidate() {
  ranges_.clear();
  planes_valid_ = false;
  // With last_per_pixel_ cleared, pack_words() cannot go incrementally, so the next per-pixel
  // layer is sent whole.
  last_uniform_ = false;
  last_per_pixel_ = false;
  last_bytes_ = 0;
}

CpuLayerDescription CpuLayerCache::pack(const CpuLayerPlanes& planes, uint64_t buffer_bytes,
                                        const Options& options) {
  ranges_.clear();
  const uint64_t bytes = uint64_t{planes.pixel_count()} * 4;
  if (!options.caches) {
    // Nothing compared, nothing remembered: the whole layer every frame.
    const size_t count = planes.pixel_count();
    words_.resize(count);
    for (size_t i = 0; i < count; ++i) words_[i] = cpu_layer_word_at(planes, i);
    ranges_.push_back({0, static_cast<uint32_t>(count)});
    // The kept planes no longer belong to words_, so the unchanged shortcut must not trust them.
    // words_ itself is current, and a later cached pack can still compare against it.
    planes_valid_ = false;
    const CpuLayerDescription per_pixel{};
    finish(per_pixel, bytes);
    return per_pixel;
  }
  // The fast road of a layer that stays one word: the planes against that word's fields.
  if (last_uniform_ && bytes == last_bytes_ && matches_last_uniform(planes)) {
    const CpuLayerDescription uniform{CpuLayerForm::kUniform, last_uniform_word_};
    finish(uniform, bytes);
    return uniform;
  }
  // After a per-pixel frame this test is skipped; a layer that has just become uniform is caught
  // by the word scan at the end of pack_words().
  if (!last_per_pixel_) {
    const auto list = plane_list(planes);
    if (std::all_of(list.begin(), list.end(), uniform_plane)) {
      const CpuLayerDescription uniform{CpuLayerForm::kUniform, cpu_layer_word_at(planes, 0)};
      finish(uniform, bytes);
      return uniform;
    }
  }
  CpuLayerDescription stripes;
  if (find_cpu_layer_stripes(planes, stripes)) {
    finish(stripes, bytes);
    return stripes;
  }
  return pack_words(planes, buffer_bytes, options);
}

bool CpuLayerCache::matches_last_uniform(const CpuLayerPlanes& planes) const {
  const uint32_t word = last_uniform_word_;
  const auto tag = static_cast<uint8_t>(word >> 8);
  // A missing tag plane packs as tag 0, so it matches only a word whose tag bits are clear.
  const bool tags_match = planes.tags.empty() ? tag == 0 : all_bytes(planes.tags, tag);
  return all_bytes(planes.indices, static_cast<uint8_t>(word)) && tags_match &&
         flag_everywhere(planes.topmost, (word & cpu_layer_word::kTopmost) != 0) &&
         flag_everywhere(planes.over_background, (word & cpu_layer_word::kOverBackground) != 0) &&
         flag_everywhere(planes.coverage, (word & cpu_layer_word::kCoverage) != 0);
}

CpuLayerDescription CpuLayerCache::pack_words(const CpuLayerPlanes& planes, uint64_t buffer_bytes,
                                              const Options& options) {
  const size_t count = planes.pixel_count();
  const uint64_t bytes = uint64_t{count} * 4;
  // All four must hold for old words to serve as a baseline: a uniform or striped frame in
  // between, a buffer too small or a new pixel count each force a full send.
  const bool incremental =
      last_per_pixel_ && buffer_bytes >= bytes && last_bytes_ == bytes && words_.size() == count;
  const CpuLayerDescription per_pixel{};
  if (incremental && planes_valid_ && planes_had_tags_ == !planes.tags.empty() &&
      !options.repack_static && planes_unchanged(planes)) {
    // ranges_ is still empty from pack(), so nothing is uploaded for this frame.
    finish(per_pixel, bytes);
    return per_pixel;
  }
  if (incremental) {
    repack_changed_rows(planes);
  } else {
    words_.resize(count);
    for (size_t i = 0; i < count; ++i) words_[i] = cpu_layer_word_at(planes, i);
    ranges_.push_back({0, static_cast<uint32_t>(count)});
  }
  keep_planes(planes);
  // Catches uniform layers the plane test skipped or missed, such as flag planes mixing different
  // non-zero bytes. Needs at least one pixel.
  const uint32_t first = words_[0];
  if (std::all_of(words_.begin(), words_.end(), [first](uint32_t word) { return word == first; })) {
    const CpuLayerDescription uniform{CpuLayerForm::kUniform, first};
    finish(uniform, bytes);
    return uniform;
  }
  finish(per_pixel, bytes);
  return per_pixel;
}

bool CpuLayerCache::planes_unchanged(const CpuLayerPlanes& planes) const {
  const auto list = plane_list(planes);
  for (size_t i = 0; i < list.size(); ++i) {
    const std::vector<uint8_t>& kept = planes_[i];
    if (kept.size() != list[i].size()) return false;
    if (!kept.empty() && std::memcmp(kept.data(), list[i].data(), kept.size()) != 0) return false;
  }
  return true;
}

void CpuLayerCache::keep_planes(const CpuLayerPlanes& planes) {
  const auto list = plane_list(planes);
  for (size_t i = 0; i < list.size(); ++i) planes_[i].assign(list[i].begin(), list[i].end());
  planes_valid_ = true;
  planes_had_tags_ = !planes.tags.empty();
}

void CpuLayerCache::repack_changed_rows(const CpuLayerPlanes& planes) {
  const uint32_t width = planes.width;
  for (uint32_t row = 0; row < planes.height; ++row) {
    const uint32_t row_start = row * width;
    uint32_t first = 0;
    uint32_t last = 0;
    bool changed = false;
    for (uint32_t i = row_start; i < row_start + width; ++i) {
      const uint32_t word = cpu_layer_word_at(planes, i);
      if (word == words_[i]) continue;
      words_[i] = word;
      if (!changed) first = i;
      last = i;
      changed = true;
    }
    if (!changed) continue;
    // A row's range runs from its first to its last changed word, including unchanged ones
    // between. At width 320, {300, 310} on row 0 and a first change at word 330 are 20 apart and
    // merge; a first change at 400 is 90 apart and starts a new range.
    WordRange* previous = ranges_.empty() ? nullptr : &ranges_.back();
    const bool follows = previous != nullptr && row > 0 && (previous->end - 1) / width == row - 1 &&
                         first - previous->end <= kDirtyRangeMergeGap;
    if (follows) {
      previous->end = last + 1;
    } else if (ranges_.size() <= kMaxDirtyRanges) {
      // The list may reach 65 entries, one past the limit, as the sign of overflow. The loop still
      // visits the remaining rows, because words_ must be fully up to date before the whole layer
      // is sent.
      ranges_.push_back({first, last + 1});
    }
  }
  if (ranges_.size() > kMaxDirtyRanges)
    ranges_.assign(1, {0, static_cast<uint32_t>(words_.size())});
}

void CpuLayerCache::finish(const CpuLayerDescription& description, uint64_t bytes) {
  last_bytes_ = bytes;
  last_uniform_ = description.form == CpuLayerForm::kUniform;
  last_per_pixel_ = description.form == CpuLayerForm::kPerPixel;
  if (last_uniform_) last_uniform_word_ = description.uniform_word;
  // pack_words() may have collected ranges before finding the layer uniform; that form needs no
  // words in the buffer.
  if (!last_per_pixel_) ranges_.clear();
}

}  // namespace zorvane::render
