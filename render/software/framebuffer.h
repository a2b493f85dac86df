// The palette-indexed image every CPU drawer draws into. Drawing interfaces take logical
// coordinates (one logical pixel is scale x scale physical pixels); the planes are physical.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zorvane::render {

class RasterCommands;

// The per-pixel layer tag, read by the frame post-processing and lighting passes.
enum class PixelLayer : uint8_t {
  Model = 0,           // models without layer flags; particles
  Overlay = 1,         // sprites, HUD, text; every untagged set and row write
  Background = 2,      // background layer 2 drawn in software by the recording renderer
  Dust = 3,            // dust, grid points and lines; models with the dust-layer flag
  Textured = 4,        // affine-textured polygon spans
  ModelAlternate = 5,  // models with the alternate-layer flag
};

// Any current_tag of 0x80 or more means "none": writes store their own default tag.
inline constexpr uint8_t kNoTag = 0xFF;

constexpr bool is_tag_set(uint8_t tag) {
  return tag < 0x80;
}

// Dither-pair entries: 0 = no pair; kDitherPair | index = half of a pair whose other colour is
// index (the post-processing blends the two 50/50).
inline constexpr uint16_t kDitherPair = 0x100;

// A plain, copyable image. Invariant: pixels has width x height entries, and so do layer_tags
// while tags_enabled, coverage while coverage_enabled and dither_pairs while non-empty.
//
// A copy shares the recorder pointer with its source, and no framebuffer ever owns or frees
// its recorder: the RasterCommands must outlive the framebuffer and every copy made of it
// while it was attached (or be detached from them first).
class Framebuffer {
 public:
  Framebuffer() : Framebuffer(0, 0, 1) {}
  // A scale of 0 is taken as 1; pixels start at 0; tags, dither pairs and coverage off.
  Framebuffer(uint32_t logical_width, uint32_t logical_height, uint32_t scale);

  uint32_t logical_width() const { return width / scale; }
  uint32_t logical_height() const { return height / scale; }
  bool contains_logical(int64_t x, int64_t y) const {
    return x >= 0 && y >= 0 && x < int64_t{logical_width()} && y < int64_t{logical_height()};
  }

  // One logical pixel; with a recorder, one solid command and nothing drawn. Untagged writes
  // store Overlay.
  void set(int32_t x, int32_t y, uint8_t index);
  // One physical pixel, unscaled; untagged writes store `layer`.
  void set_stored(uint32_t x, uint32_t y, uint8_t index, PixelLayer layer);
  // row[i] at logical (x + i, y) for every non-zero entry (0 is transparent here).
  void set_indexed_row(int32_t x, int32_t y, std::span<const uint8_t> row);
  // `count` logical pixels of `index` from (x, y); 0 is an ordinary colour here.
  void set_solid_indexed_row(int32_t x, int32_t y, uint32_t count, uint8_t index);

  // row[i] at logical (x + i, y) wherever opaque[i] is non-zero; opaque is at least as long.
  // With a recorder, one solid command per pixel as set() records.
  void set_masked_row(int32_t x, int32_t y, std::span<const uint8_t> row,
                      std::span<const uint8_t> opaque);
  // Logical pixels x0 to x1 (inclusive, clipped) of row y as a checkerboard: `even` where x + y
  // is even, `odd` elsewhere. With `pairs`, every pixel's dither-pair entry names the colour it
  // did not get (kDitherPair | other); without, the entries are cleared as by any write. Always
  // draws straight into the planes: a caller with a recorder records for itself.
  void fill_checker_row(int32_t x0, int32_t x1, int32_t y, uint8_t even, uint8_t odd, bool pairs);

  void enable_layer_tags(bool on);
  // On keeps an existing plane unchanged.
  void enable_dither_pairs(bool on);
  // From now on every write marks its pixels in the coverage plane; never turned off again.
  void begin_write_coverage();
  // New logical size at the fixed scale; a real change clears pixels, dither pairs and tags and
  // fills coverage with 1.
  void resize(uint32_t logical_width, uint32_t logical_height);
  // Copies pixels, dither pairs and (when the sizes match) tags; both must be the same size.
  void copy_pixels_from(const Framebuffer& other);

  // One-bit glyphs at logical (x, y); set bits take `colour`, clear bits are transparent. With
  // a recorder, one glyph command carrying a copy of the bytes. A span of the wrong length or a
  // size out of range draws nothing.
  // 8 bytes, one row each (bit 7 leftmost), drawn `size` (8 or 12) pixels square.
  void glyph8(int32_t x, int32_t y, std::span<const uint8_t> bytes, uint8_t colour, uint32_t size);
  // 24 bytes, twelve little-endian rows (bit 15 leftmost), `width` (1-16) columns of them
  // stretched or squeezed to `height` (at least 2) rows.
  void glyph12(int32_t x, int32_t y, uint32_t width, std::span<const uint8_t> bytes, uint8_t colour,
               uint32_t height);

  // The dither-pair entry of every physical pixel of logical pixel (x, y), which must lie inside,
  // when the plane exists.
  void set_logical_dither_pair(int32_t x, int32_t y, uint16_t value);

  // What a write stores in the tag plane: the current tag, else `fallback`.
  uint8_t stored_tag(uint8_t fallback) const {
    return is_tag_set(current_tag) ? current_tag : fallback;
  }

  uint32_t width = 0;   // physical
  uint32_t height = 0;  // physical
  uint32_t scale = 1;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> layer_tags;
  std::vector<uint16_t> dither_pairs;
  bool tags_enabled = false;
  uint8_t current_tag = kNoTag;
  RasterCommands* recorder = nullptr;  // not owned; see the class comment
  std::vector<uint8_t> coverage;
  bool coverage_enabled = false;

 private:
  // One physical pixel's writes in the planes' fixed order.
  void put(size_t i, uint8_t index, uint8_t tag) {
    if (coverage_enabled) coverage[i] = 1;
    if (!dither_pairs.empty()) dither_pairs[i] = 0;
    pixels[i] = index;
    if (tags_enabled) layer_tags[i] = tag;
  }
  void put_block(uint32_t x, uint32_t y, uint8_t index, uint8_t tag);
  void record_solid(uint32_t left, uint32_t top, uint32_t size, uint8_t index, uint8_t tag);
};

// Sets a drawer's tag for its lifetime and restores the previous one on every exit path
// (a previous value of 0x80 or more comes back as kNoTag).
class ScopedPixelLayer {
 public:
  ScopedPixelLayer(Framebuffer& target, PixelLayer layer)
      : target_(target), saved_(target.current_tag) {
    target_.current_tag = static_cast<uint8_t>(layer);
  }
  ~ScopedPixelLayer() { target_.current_tag = is_tag_set(saved_) ? saved_ : kNoTag; }
  ScopedPixelLayer(const ScopedPixelLayer&) = delete;
  ScopedPixelLayer& operator=(const ScopedPixelLayer&) = delete;

 private:
  Framebuffer& target_;
  uint8_t saved_;
};

}  // namespace zorvane::render
