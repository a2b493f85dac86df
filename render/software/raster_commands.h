// Recorded raster work: every CPU drawer can turn its pixel writes into 96-byte commands instead
// of drawing them. The CPU replay (raster_replay.h) and the GPU rasteriser draw a list with the
// same per-pixel rules, and the GPU uploads the command bytes unchanged, so the layout is fixed.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace zorvane::render {

// The command kind, stored in RasterCommand::textured.
enum class RasterKind : uint32_t {
  kSolid = 0,     // plain or checkerboard fill, optional column pair or one-bit mask
  kAffine = 1,    // one row of an affine-textured span
  kScaled = 2,    // an image scaled to a size (or drawn as a one-colour silhouette)
  kStepped = 3,   // an image walked in 8.8 steps, not wrapped
  kSprite = 4,    // a 4bpp planar console sprite from a copy of video memory
  kLayer = 5,     // another framebuffer's pixels with mosaic, dither pairs and tags
  kGlyph16 = 6,   // a 16-wide, 12-row one-bit glyph stretched to a height
  kGlyph8 = 7,    // an 8x8 one-bit glyph drawn 8 or 12 pixels square
  kPortrait = 8,  // a 32x40 4bpp planar character portrait
};

// Flag bits of a solid command's scroll_y.
inline constexpr uint32_t kSolidColumnsOnly = 1;  // draw only the columns x = u and x = v
inline constexpr uint32_t kSolidPassMarker = 2;   // read only by the GPU's paired-row mode
inline constexpr uint32_t kSolidMasked = 4;       // draw only where the one-bit mask is set

// Bit 0 of has_surface asks for a surface sample; the bits above carry a geometry-plane number
// that only the GPU depth path reads.
inline constexpr uint32_t kWritesSurface = 1;

// Bit 8 of a scaled command's scroll_x: every opaque texel takes the low byte as its colour.
inline constexpr uint32_t kScaledSilhouette = 0x100;

// Physical pixels; left/top inclusive, right/bottom exclusive. The meaning of the fields from
// texture_offset on depends on the kind (see raster_replay.cpp).
struct RasterCommand {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  uint32_t even = 0;
  uint32_t odd = 0;
  uint32_t dither = 0;
  uint32_t tag = 0;
  uint32_t texture_offset = 0;
  uint32_t u_mask = 0;
  uint32_t v_mask = 0;
  uint32_t colour_base = 0;
  int32_t u = 0;
  int32_t v = 0;
  int32_t du = 0;
  int32_t dv = 0;
  std::array<float, 4> surface{};
  uint32_t has_surface = 0;
  uint32_t textured = 0;
  uint32_t scroll_x = 0;
  uint32_t scroll_y = 0;

  RasterKind kind() const { return static_cast<RasterKind>(textured); }

  bool operator==(const RasterCommand&) const = default;
};

static_assert(sizeof(RasterCommand) == 96, "the GPU reads the command bytes unchanged");

// A recorded list for one target of `width` x `height` physical pixels. Copyable member by
// member; a moved-from list is empty.
class RasterCommands {
 public:
  RasterCommands() = default;
  RasterCommands(uint32_t width, uint32_t height) : width(width), height(height) {}

  // Appends the command when its rectangle is non-empty and overlaps the target; drops it
  // silently otherwise. bin_rows relies on every stored command passing this test.
  void add(const RasterCommand& command);

  // The offset in `texels` of a copy of `block`, appending it on first use. A block is found
  // again by its address and size, and only when the stored copy still holds the same bytes:
  // a freed texture whose storage is reused for another one must not resolve to the old copy.
  uint32_t store_texels(std::span<const uint8_t> block);

  // Appends `block` uncached at the next multiple of `alignment` (a solid command's mask must
  // start on a multiple of 4) and returns its offset.
  uint32_t append_texels(std::span<const uint8_t> block, uint32_t alignment = 1);

  // Rebuilds bin_offsets, bin_commands and bin_cursor: bins of one row by 64 columns, bin
  // b = y * tiles_per_row + x / 64, holding the indices of the commands touching it in list order.
  void bin_rows();
  // The same bins of this list built into the given vectors, for a list that is not changed.
  void bin_rows_into(std::vector<uint32_t>& offsets, std::vector<uint32_t>& entries,
                     std::vector<uint32_t>& cursor) const;

  uint32_t tiles_per_row() const { return (width + 63) / 64; }

  std::vector<RasterCommand> commands;  // painter's order
  std::vector<uint8_t> texels;          // side data the commands point into
  std::vector<uint32_t> bin_offsets;    // bin b is bin_commands[bin_offsets[b], bin_offsets[b + 1])
  std::vector<uint32_t> bin_commands;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> bin_cursor;  // scratch of bin_rows

  struct TexelBlock {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool operator==(const TexelBlock&) const = default;
  };
  struct TexelBlockHash {
    size_t operator()(const TexelBlock& block) const {
      return std::hash<const void*>{}(block.data) ^ (block.size * 0x9E3779B97F4A7C15ULL);
    }
  };
  std::unordered_map<TexelBlock, uint32_t, TexelBlockHash> texel_cache;
};

}  // namespace zorvane::render
