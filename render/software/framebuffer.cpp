/*
 * Writes palette indices into the image and keeps its side planes (layer tags, dither pairs,
 * coverage) in step with the pixels. Drawing calls clip first, then scale logical coordinates to
 * physical ones, and either hand solid commands to an attached recorder or write the planes
 * directly. A direct write stores the colour, marks coverage, clears the dither pair and stores
 * the tag, each where its plane is on. The inner loops index the planes without checks, so they
 * depend on the clipping before them and on the planes matching the pixel count, which the enable,
 * resize and copy methods maintain.
 */
#include "render/software/framebuffer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "render/software/raster_commands.h"

namespace zorvane::render {

namespace {

constexpr uint8_t kOverlayTag = static_cast<uint8_t>(PixelLayer::Overlay);

// Physical columns a masked row write expands at a time.
constexpr size_t kRowPiece = 1024;

// Each of `cells` bytes repeated `scale` times; `out` has 8 bytes of room past the end.
void expand_cells(const uint8_t* cells_in, size_t cells, uint32_t scale, uint8_t* out) {
  // The word store below yields only eight copies of a byte, so larger scales need a real fill.
  if (scale > 8) {
    for (size_t i = 0; i < cells; ++i) out = std::fill_n(out, scale, cells_in[i]);
    return;
  }
  for (size_t i = 0; i < cells; ++i, out += scale) {
    // The multiplication puts the byte into all eight positions. Each store writes eight bytes but
    // out moves on by scale, so the next cell overwrites the surplus; at scale 3 the last cell
    // spills five bytes, which is what the spare room is for.
    const uint64_t repeated = cells_in[i] * 0x0101010101010101ULL;
    std::memcpy(out, &repeated, sizeof repeated);
  }
}

// Branch-free selects over planes that never overlap the inputs, so that the compiler writes
// several pixels per instruction.
void masked_copy(uint8_t* __restrict out, const uint8_t* __restrict colours,
                 const uint8_t* __restrict mask, size_t count) {
  // The colours and the mask may be the same array, as set_indexed_row passes them: both are only
  // read.
  for (size_t i = 0; i < count; ++i) {
    const auto keep = static_cast<uint8_t>(mask[i] != 0 ? 0 : 0xFF);
    out[i] = static_cast<uint8_t>((out[i] & keep) | (colours[i] & ~keep));
  }
}

template <typename T>
void masked_fill(T* __restrict out, T value, const uint8_t* __restrict mask, size_t count) {
  // Elements under a zero mask are written back with their own value, so the loop stores to the
  // whole range.
  for (size_t i = 0; i < count; ++i) out[i] = mask[i] != 0 ? value : out[i];
}

}  // namespace

Framebuffer::Framebuffer(uint32_t logical_width, uint32_t logical_height, uint32_t scale_factor)
    : scale(std::max<uint32_t>(scale_factor, 1)) {
  // The member scale is already raised to at least 1 here, unlike the argument: 224 x 192 at scale
  // 3 gives 672 x 576.
  width = logical_width * scale;
  height = logical_height * scale;
  pixels.assign(size_t{width} * height, 0);
}

void Framebuffer::record_solid(uint32_t left, uint32_t top, uint32_t size, uint8_t index,
                               uint8_t tag) {
  RasterCommand command;
  command.left = static_cast<int32_t>(left);
  command.top = static_cast<int32_t>(top);
  // The right and bottom edges are one past the block: left 6 and size 3 give 9. Equal even and
  // odd colours make the command solid.
  command.right = static_cast<int32_t>(left + size);
  command.bottom = static_cast<int32_t>(top + size);
  command.even = index;
  command.odd = index;
  command.tag = tag;
  recorder->add(command);
}

// Takes physical coordinates and checks nothing; the whole block must lie inside the image, which
// set() ensures by clipping in logical pixels.
void Framebuffer::put_block(uint32_t x, uint32_t y, uint8_t index, uint8_t tag) {
  for (uint32_t row = y; row < y + scale; ++row) {
    const size_t first = size_t{row} * width + x;
    for (size_t i = first; i < first + scale; ++i) put(i, index, tag);
  }
}

void Framebuffer::set(int32_t x, int32_t y, uint8_t index) {
  if (!contains_logical(x, y)) return;
  // The tag is settled before the recorder is consulted, so a command carries the tag that was
  // current when it was issued.
  const uint8_t tag = stored_tag(kOverlayTag);
  const auto px = static_cast<uint32_t>(x) * scale;
  const auto py = static_cast<uint32_t>(y) * scale;
  if (recorder != nullptr) {
    record_solid(px, py, scale, index, tag);
    return;
  }
  put_block(px, py, index, tag);
}

void Framebuffer::set_stored(uint32_t x, uint32_t y, uint8_t index, PixelLayer layer) {
  if (x >= width || y >= height) return;
  const uint8_t tag = stored_tag(static_cast<uint8_t>(layer));
  if (recorder != nullptr) {
    record_solid(x, y, 1, index, tag);
    return;
  }
  put(size_t{y} * width + x, index, tag);
}

void Framebuffer::set_indexed_row(int32_t x, int32_t y, std::span<const uint8_t> row) {
  // The row serves as its own mask, which is what makes index 0 transparent.
  set_masked_row(x, y, row, row);
}

void Framebuffer::set_solid_indexed_row(int32_t x, int32_t y, uint32_t count, uint8_t index) {
  if (count == 0) return;
  if (recorder == nullptr) {
    // fill_checker_row takes an inclusive last column: x = 10 and count = 4 end at 13. The sum is
    // made in 64 bits and capped so that a huge count still fits int32_t.
    const int64_t end = std::min<int64_t>(int64_t{x} + count - 1, INT32_MAX);
    return fill_checker_row(x, static_cast<int32_t>(end), y, index, index, false);
  }
  if (y < 0 || y >= int64_t{logical_height()}) return;
  // Clipping before the loop keeps a large count from stepping through columns outside the image;
  // set() then records one command per remaining pixel.
  const int64_t first = std::max<int64_t>(x, 0);
  const int64_t last = std::min<int64_t>(int64_t{x} + count, logical_width());
  for (int64_t px = first; px < last; ++px) set(static_cast<int32_t>(px), y, index);
}

void Framebuffer::fill_checker_row(int32_t x0, int32_t x1, int32_t y, uint8_t even, uint8_t odd,
                                   bool pairs) {
  if (y < 0 || y >= int64_t{logical_height()}) return;
  const int64_t first = std::max<int64_t>(x0, 0);
  // Widened before adding 1, so that x1 = INT32_MAX cannot overflow.
  const int64_t last = std::min<int64_t>(int64_t{x1} + 1, logical_width());
  if (first >= last) return;
  const uint8_t tag = stored_tag(kOverlayTag);
  const size_t run = static_cast<size_t>(last - first) * scale;
  const size_t top =
      size_t{static_cast<uint32_t>(y)} * scale * width + static_cast<size_t>(first) * scale;
  uint8_t* const row = pixels.data() + top;
  uint16_t* const pair_row = dither_pairs.empty() ? nullptr : dither_pairs.data() + top;
  pairs = pairs && pair_row != nullptr;

  // The first physical row, cell by cell; the others copy it.
  if (even == odd && !pairs) {
    std::fill_n(row, run, even);
    // A solid run has no second colour, so pairs left by earlier drawing are cleared.
    if (pair_row != nullptr) std::fill_n(pair_row, run, uint16_t{0});
  } else {
    // Taken from the clipped first column, so clipping does not shift the pattern: a run from x0 =
    // -3 on row 0 starts at column 0 with the even colour.
    const size_t phase = static_cast<size_t>((first + y) & 1);
    const std::array<uint8_t, 2> cells = {even, odd};
    // Each cell's entry names the opposite colour: the even cell remembers odd and the odd cell
    // remembers even.
    const std::array<uint16_t, 2> cell_pairs = {
        static_cast<uint16_t>(pairs ? kDitherPair | odd : 0),
        static_cast<uint16_t>(pairs ? kDitherPair | even : 0)};
    if (scale == 1) {
      // The pattern repeats every two pixels: whole words of it, then the tail.
      const uint8_t first_cell = cells[phase], second_cell = cells[phase ^ 1];
      // Colours 3 and 5 make 0x0503 four times over, which a little-endian machine stores as 3, 5,
      // 3, 5 and so on.
      const uint64_t pixel_word = (first_cell | uint64_t{second_cell} << 8) * 0x0001000100010001ULL;
      size_t i = 0;
      for (; i + 8 <= run; i += 8) std::memcpy(row + i, &pixel_word, sizeof pixel_word);
      // The tail begins at a multiple of eight, so the parity of i still matches the words before
      // it.
      for (; i < run; ++i) row[i] = cells[(i + phase) & 1];
      if (pair_row != nullptr) {
        // Pair entries are 16 bits wide, so a word holds four of them, two repeats of the pattern.
        const uint64_t pair_word =
            (cell_pairs[phase] | uint64_t{cell_pairs[phase ^ 1]} << 16) * 0x0000000100000001ULL;
        i = 0;
        for (; i + 4 <= run; i += 4) std::memcpy(pair_row + i, &pair_word, sizeof pair_word);
        for (; i < run; ++i) pair_row[i] = cell_pairs[(i + phase) & 1];
      }
    } else {
      for (size_t cell = 0; cell < run / scale; ++cell) {
        const size_t at = cell * scale;
        std::fill_n(row + at, scale, cells[(cell + phase) & 1]);
        if (pair_row != nullptr) std::fill_n(pair_row + at, scale, cell_pairs[(cell + phase) & 1]);
      }
    }
  }
  // Row 0 is already drawn but still takes part, because its coverage and tags are written here
  // too.
  for (uint32_t r = 0; r < scale; ++r) {
    const size_t at = top + size_t{r} * width;
    if (r != 0) {
      std::copy_n(row, run, pixels.data() + at);
      if (pair_row != nullptr) std::copy_n(pair_row, run, dither_pairs.data() + at);
    }
    if (coverage_enabled) std::fill_n(coverage.data() + at, run, uint8_t{1});
    if (tags_enabled) std::fill_n(layer_tags.data() + at, run, tag);
  }
}

void Framebuffer::set_masked_row(int32_t x, int32_t y, std::span<const uint8_t> row,
                                 std::span<const uint8_t> opaque) {
  if (y < 0 || y >= int64_t{logical_height()}) return;
  // Entries left of column 0 or right of the last column are clipped away.
  const int64_t first = std::max<int64_t>(0, -int64_t{x});
  const int64_t last =
      std::min<int64_t>(static_cast<int64_t>(row.size()), int64_t{logical_width()} - x);
  if (first >= last) return;
  // A scale above kRowPiece would also make cells_per_piece zero below, and the loop over pieces
  // would not advance.
  if (recorder != nullptr || scale > kRowPiece) {
    for (int64_t i = first; i < last; ++i) {
      if (opaque[static_cast<size_t>(i)] != 0) set(static_cast<int32_t>(x + i), y, row[i]);
    }
    return;
  }
  // A piece of the row is expanded to physical columns once, then written plane by plane into
  // each of the scale rows.
  const uint8_t tag = stored_tag(kOverlayTag);
  // Bulk form of put(): it has to touch the same planes, so a plane added to one belongs in the
  // other.
  const auto write_planes = [&](size_t at, const uint8_t* colours, const uint8_t* mask,
                                size_t count) {
    masked_copy(pixels.data() + at, colours, mask, count);
    if (coverage_enabled) masked_fill(coverage.data() + at, uint8_t{1}, mask, count);
    if (!dither_pairs.empty()) masked_fill(dither_pairs.data() + at, uint16_t{0}, mask, count);
    if (tags_enabled) masked_fill(layer_tags.data() + at, tag, mask, count);
  };
  // At scale 1 the inputs already are physical columns and need no expansion.
  if (scale == 1) {
    const auto offset = static_cast<size_t>(first);
    return write_planes(size_t{static_cast<uint32_t>(y)} * width + static_cast<size_t>(x + first),
                        row.data() + offset, opaque.data() + offset,
                        static_cast<size_t>(last - first));
  }
  // The extra eight bytes take the spill of expand_cells' last word store.
  std::array<uint8_t, kRowPiece + 8> colours;
  std::array<uint8_t, kRowPiece + 8> mask;
  // Only whole cells go into a piece: at scale 3 that is 341 cells, or 1023 columns.
  const int64_t cells_per_piece = static_cast<int64_t>(kRowPiece / scale);
  for (int64_t piece = first; piece < last; piece += cells_per_piece) {
    const auto cells = static_cast<size_t>(std::min(last, piece + cells_per_piece) - piece);
    const auto offset = static_cast<size_t>(piece);
    expand_cells(row.data() + offset, cells, scale, colours.data());
    expand_cells(opaque.data() + offset, cells, scale, mask.data());
    const size_t count = cells * scale;
    for (uint32_t r = 0; r < scale; ++r) {
      const size_t at = (size_t{static_cast<uint32_t>(y)} * scale + r) * width +
                        static_cast<size_t>(x + piece) * scale;
      write_planes(at, colours.data(), mask.data(), count);
    }
  }
}

void Framebuffer::enable_layer_tags(bool on) {
  if (on == tags_enabled) return;
  tags_enabled = on;
  if (on) {
    // A new plane starts at 0, which is the Model tag, whatever was drawn before.
    layer_tags.assign(pixels.size(), 0);
  } else {
    layer_tags.clear();
    layer_tags.shrink_to_fit();
  }
}

void Framebuffer::enable_dither_pairs(bool on) {
  if (on) {
    // An empty plane means off, so this takes effect only on an image that already has pixels.
    if (dither_pairs.empty()) dither_pairs.assign(pixels.size(), 0);
  } else {
    dither_pairs.clear();
    dither_pairs.shrink_to_fit();
  }
}

void Framebuffer::begin_write_coverage() {
  // Calling this again wipes the marks made so far and starts a new count of what is covered.
  coverage.assign(pixels.size(), 0);
  coverage_enabled = true;
}

void Framebuffer::resize(uint32_t logical_width, uint32_t logical_height) {
  const uint32_t new_width = logical_width * scale;
  const uint32_t new_height = logical_height * scale;
  // An unchanged size returns early and leaves the picture and its planes as they were.
  if (new_width == width && new_height == height) return;
  width = new_width;
  height = new_height;
  const size_t count = size_t{width} * height;
  pixels.assign(count, 0);
  // Nothing was drawn into the new image yet, but the driver must not mistake it for holes.
  if (coverage_enabled) coverage.assign(count, 1);
  if (!dither_pairs.empty()) dither_pairs.assign(count, 0);
  if (tags_enabled) layer_tags.assign(count, 0);
}

void Framebuffer::copy_pixels_from(const Framebuffer& other) {
  // Without this, copying an image onto itself would still reset its coverage to 1.
  if (&other == this) return;
  // Copying a plane of another size would break the planes' invariant and let later writes
  // run past the end of the smaller planes.
  if (other.pixels.size() != pixels.size() ||
      (!other.dither_pairs.empty() && other.dither_pairs.size() != pixels.size())) {
    throw std::invalid_argument("framebuffer copy needs a source of the same size");
  }
  pixels = other.pixels;
  // The plane's presence is copied too: a source without dither pairs turns them off here.
  dither_pairs = other.dither_pairs;
  if (coverage_enabled) coverage.assign(pixels.size(), 1);
  if (tags_enabled) {
    if (other.tags_enabled && other.layer_tags.size() == pixels.size()) {
      layer_tags = other.layer_tags;
    } else {
      // Whether tags are kept is this image's own setting; a source without them leaves 0, the
      // Model tag.
      layer_tags.assign(pixels.size(), 0);
    }
  }
}

// Must follow the pixel's own write, since put() resets the entry to 0.
void Framebuffer::set_logical_dither_pair(int32_t x, int32_t y, uint16_t value) {
  if (dither_pairs.empty()) return;
  const auto px = static_cast<uint32_t>(x) * scale;
  const auto py = static_cast<uint32_t>(y) * scale;
  for (uint32_t row = py; row < py + scale; ++row) {
    std::fill_n(dither_pairs.begin() + static_cast<ptrdiff_t>(size_t{row} * width + px), scale,
                value);
  }
}

}  // namespace zorvane::render
