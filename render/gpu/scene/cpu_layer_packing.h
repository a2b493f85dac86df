// The CPU-drawn layer as the compositor's shader reads it: one 32-bit word per physical pixel,
// and as little of it sent to the GPU as can be. A layer that is one word everywhere, or one
// word with one or two vertical bars of another, goes as two words and four bounds in the uniform
// block; any other layer goes as words, and after the first frame only the row spans that changed
// (at most 64 ranges) go again. No device is needed here: the compositor uploads what the cache
// says.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::render {

// Bits of a CPU layer word above the index (bits 0-7) and the tag (bits 8-15).
namespace cpu_layer_word {
inline constexpr uint32_t kTopmost = 1U << 29;         // drawn over everything
inline constexpr uint32_t kOverBackground = 1U << 30;  // the background does not show here
inline constexpr uint32_t kCoverage = 1U << 31;        // hides the scene and the background
}  // namespace cpu_layer_word

// The planes of one layer, each one byte per pixel, width x height, or empty when absent.
struct CpuLayerPlanes {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> indices;
  std::span<const uint8_t> tags;  // empty: the layer has no tag plane
  std::span<const uint8_t> topmost;
  std::span<const uint8_t> over_background;
  std::span<const uint8_t> coverage;

  size_t pixel_count() const { return size_t{width} * height; }
};

// Word i of the layer.
inline uint32_t cpu_layer_word_at(const CpuLayerPlanes& planes, size_t i) {
  uint32_t word = planes.indices[i];
  if (!planes.tags.empty()) word |= uint32_t{planes.tags[i]} << 8;
  if (!planes.topmost.empty() && planes.topmost[i] != 0) word |= cpu_layer_word::kTopmost;
  if (!planes.over_background.empty() && planes.over_background[i] != 0)
    word |= cpu_layer_word::kOverBackground;
  if (!planes.coverage.empty() && planes.coverage[i] != 0) word |= cpu_layer_word::kCoverage;
  return word;
}

enum class CpuLayerForm : uint8_t {
  kUniform,   // one word everywhere
  kStripes,   // a base word with one or two column ranges of a stripe word on every row
  kPerPixel,  // words in the GPU buffer
};

// What the shader is told of the layer.
struct CpuLayerDescription {
  CpuLayerForm form = CpuLayerForm::kPerPixel;
  uint32_t uniform_word = 0;  // the uniform word, or a striped layer's base
  uint32_t stripe_word = 0;
  // [left0, right0) and [left1, right1); the second is [0, 0) with one stripe.
  std::array<uint32_t, 4> stripes{};

  bool operator==(const CpuLayerDescription&) const = default;
};

// Words [first, end) of the layer.
struct WordRange {
  uint32_t first = 0;
  uint32_t end = 0;

  bool operator==(const WordRange&) const = default;
};

// More ranges than this go as the whole layer.
inline constexpr size_t kMaxDirtyRanges = 64;
// Ranges on consecutive rows at most this many words apart go as one.
inline constexpr uint32_t kDirtyRangeMergeGap = 64;

// The stripe form of `planes`, if it has one: not uniform, at least 2 wide, row 0 the base word
// (word 0) but for one or two runs of one other word, and every further row equal to row 0.
bool find_cpu_layer_stripes(const CpuLayerPlanes& planes, CpuLayerDescription& stripes);

// The layer of the last frame, kept to decide what the next frame must send.
class CpuLayerCache {
 public:
  struct Options {
    // Off (either disable switch): every frame packs and sends every word and the layer is
    // never uniform or striped.
    bool caches = true;
    // Packs an unchanged per-pixel layer again instead of trusting the plane comparison.
    bool repack_static = false;
  };

  // Classifies `planes` (width and height non-zero, every present plane of the pixel count) and
  // packs a per-pixel layer. `buffer_bytes` is what the GPU word buffer holds now: a layer goes
  // incrementally only into a buffer that holds the last one.
  CpuLayerDescription pack(const CpuLayerPlanes& planes, uint64_t buffer_bytes,
                           const Options& options);

  // The words of the last per-pixel layer.
  const std::vector<uint32_t>& words() const { return words_; }
  // The ranges of words() the last pack changed on the GPU side: none for a uniform, striped or
  // unchanged layer.
  std::span<const WordRange> dirty_ranges() const { return ranges_; }
  uint64_t dirty_bytes() const;

  bool last_uniform() const { return last_uniform_; }
  bool last_per_pixel() const { return last_per_pixel_; }
  // The layer's size in bytes of words (4 x pixels) at the last pack.
  uint64_t last_bytes() const { return last_bytes_; }

  // Forgets everything of the last layer (after a failure, when the GPU copy may be stale).
  void invalidate();

 private:
  bool matches_last_uniform(const CpuLayerPlanes& planes) const;
  CpuLayerDescription pack_words(const CpuLayerPlanes& planes, uint64_t buffer_bytes,
                                 const Options& options);
  bool planes_unchanged(const CpuLayerPlanes& planes) const;
  void keep_planes(const CpuLayerPlanes& planes);
  void repack_changed_rows(const CpuLayerPlanes& planes);
  void finish(const CpuLayerDescription& description, uint64_t bytes);

  std::vector<uint32_t> words_;
  std::vector<WordRange> ranges_;
  // Copies of the planes the words were packed from.
  std::array<std::vector<uint8_t>, 5> planes_;
  bool planes_valid_ = false;
  bool planes_had_tags_ = false;
  uint32_t last_uniform_word_ = 0;
  uint64_t last_bytes_ = 0;
  bool last_uniform_ = false;
  bool last_per_pixel_ = false;
};

}  // namespace zorvane::render
