/*
 * Replaces the pixel-art pixels of a rendered frame, or a whole overlay, with smoothed versions.
 * Both paths build a logical-resolution ARGB source plane in the scratch, where 0 means empty,
 * enlarge it by a working factor into the scaled plane, then sample that plane at output
 * resolution. Source and scaled planes keep their storage between calls, so a step may read only
 * what the current call has written. Row work is split over the workers, and each step finishes
 * its plane before the next one reads it. The frame path limits scaling and composing to the rows
 * that hold pixel art, while the overlay path handles its full height.
 */
#include "render/filters/two_d_filter.h"

#include <algorithm>
#include <array>

#include "render/filters/argb.h"
#include "render/filters/filter_compose.h"
#include "render/filters/row_scalers.h"
#include "render/filters/xbrz.h"

namespace zorvane::render {

namespace {

// The entry points turn away a scale of 0 or above this before doing any work, which also keeps
// the divisions by scale valid.
constexpr uint32_t kMaxScale = 10;
// The factor the xBRZ scaler stops at.
constexpr uint32_t kXbrzMaxFactor = 6;
// Fixed whatever the output scale; resolved_sample or the compose step bridges the gap between 3
// and the real scale.
constexpr uint32_t kScaleFxFactor = 3;
// The CRT filter darkens every other output row to this percentage at scale 1.
constexpr uint32_t kCrtOddRowPercent = 88;

// Indexed by the enum's numeric value, so the order must follow TwoDFilter. The array's size is
// also the limit that two_d_filter_compiled_in tests against.
constexpr std::array<std::string_view, 6> kNames = {"OFF", "EDGE",   "XBRZ", "SHARP BILINEAR",
                                                    "CRT", "SCALEFX"};

// Tags 1 (HUD and 2D overlays), 2 (background layer 2) and 4 (textured polygons) are pixel art.
constexpr bool filterable(uint8_t tag) {
  return tag == 1 || tag == 2 || tag == 4;
}

// The kit's settings; only the kit gives them meaning.
constexpr xbrz::ScalerCfg kXbrzSettings{1.0, 30.0, 3.6, 2.2, 0.0};

// Scales source rows [first, end) of the scratch's source plane with the filter's row scaler
// (with `plain`, the scalers' plain forms).
void scale_rows(TwoDFilter filter, uint32_t factor, PixelFilterScratch& scratch, uint32_t width,
                uint32_t height, uint32_t first, uint32_t end, bool plain) {
  // ScaleFX never arrives here because scale_band handles it first, and kOff is rejected by the
  // entry points, so the default case serves EDGE. `plain` changes only the sharp bilinear and CRT
  // cases; the other two run the same scaler either way.
  switch (filter) {
    case TwoDFilter::kXbrz:
      return xbrz::scale(factor, scratch.source, scratch.scaled, width, height,
                         xbrz::ColorFormat::kArgb, kXbrzSettings, first, end);
    case TwoDFilter::kSharpBilinear:
    case TwoDFilter::kCrt:
      if (plain) {
        return scale_soft_reference(static_cast<uint8_t>(filter), factor, scratch.source,
                                    scratch.scaled, width, height, first, end);
      }
      return scale_soft(static_cast<uint8_t>(filter), factor, scratch.source, scratch.scaled, width,
                        height, first, end);
    default:
      return scale_edge(factor, scratch.source, scratch.scaled, width, height, first, end);
  }
}

// Scales logical rows [first, end) into the scratch's scaled plane (ScaleFX always scales the
// whole image: its passes look three rows away).
void scale_band(TwoDFilter filter, uint32_t factor, PixelFilterScratch& scratch, uint32_t width,
                uint32_t height, uint32_t first, uint32_t end, RowWorkers& workers,
                bool plain = false) {
  // resize does not clear what an earlier call left behind. Rows outside [first, end) may
  // therefore hold old pixels, and callers must read back only rows inside the band they asked
  // for.
  scratch.scaled.resize(size_t{factor} * factor * width * height);
  if (filter == TwoDFilter::kScaleFx) {
    if (plain) {
      scale_scalefx_reference(scratch.source, scratch.scaled, width, height, scratch.scalefx,
                              workers);
    } else {
      scale_scalefx(scratch.source, scratch.scaled, width, height, scratch.scalefx, workers);
    }
    return;
  }
  // The workers count from 0, so each chunk is shifted by `first`. With first = 4 and end = 12
  // they share 8 rows, and a chunk [2, 5) scales logical rows 6 to 8.
  workers.parallel_rows(end - first, [&](uint32_t a, uint32_t b) {
    scale_rows(filter, factor, scratch, width, height, first + a, first + b, plain);
  });
}

// The lowest and highest logical rows of the source plane holding pixel art (-1 when none).
struct ArtRows {
  int64_t lowest = -1, highest = -1;
};

// Scans inward from both ends and stops at the first row with art on each side, so rows in between
// are not read. An empty plane leaves both fields at -1, which callers test through `lowest`.
ArtRows art_rows(std::span<const uint32_t> source, uint32_t width, uint32_t height) {
  // Stored pixels are opaque, so a row holds pixel art exactly when it has a non-zero entry.
  const auto row_has_art = [&](uint32_t y) {
    const auto row = source.subspan(size_t{y} * width, width);
    return std::any_of(row.begin(), row.end(), [](uint32_t p) { return p != 0; });
  };
  ArtRows rows;
  for (uint32_t y = 0; y < height && rows.lowest < 0; ++y) {
    if (row_has_art(y)) rows.lowest = y;
  }
  // The unsigned counter is compared before it is decremented, so the body sees height - 1 down to
  // 0 and the loop ends without indexing a wrapped row.
  for (uint32_t y = height; y-- > 0 && rows.highest < 0;) {
    if (row_has_art(y)) rows.highest = y;
  }
  return rows;
}

// Weighted mean of two channel values, with 127 added so that the division by 255 rounds to
// nearest. `alpha` must be at most 255, or 255 - alpha wraps. For example, 200 over 100 at alpha
// 128 gives (25600 + 12700 + 127) / 255 = 150.
uint8_t blend(uint32_t filtered, uint8_t frame, uint32_t alpha) {
  return static_cast<uint8_t>((filtered * alpha + frame * (255 - alpha) + 127) / 255);
}

}  // namespace

std::string_view two_d_filter_name(TwoDFilter filter) {
  const auto value = static_cast<size_t>(filter);
  return value < kNames.size() ? kNames[value] : kNames[0];
}

bool two_d_filter_compiled_in(TwoDFilter filter) {
  return static_cast<uint8_t>(filter) < kNames.size();
}

// kOff passes through unchanged, so callers have to reject it before they get here.
TwoDFilter effective_two_d_filter(TwoDFilter filter) {
  return static_cast<uint8_t>(filter) > static_cast<uint8_t>(TwoDFilter::kScaleFx)
             ? TwoDFilter::kEdge
             : filter;
}

// Filters other than ScaleFX work at 2 or more, even at scale 1, where the enlarged block is
// averaged back down. From scale 2 up the factor equals the scale and samples map one to one,
// except that xBRZ stays at 6 for scales 7 to 10.
uint32_t two_d_filter_factor(TwoDFilter filter, uint32_t scale) {
  switch (filter) {
    case TwoDFilter::kScaleFx:
      return kScaleFxFactor;
    case TwoDFilter::kXbrz: {
      const uint32_t factor = std::min(scale, kXbrzMaxFactor);
      return factor < 3 ? 2 : factor;
    }
    default:
      return scale < 3 ? 2 : scale;
  }
}

uint32_t resolved_sample(std::span<const uint32_t> plane, uint32_t plane_width, uint32_t x,
                         uint32_t y, uint32_t factor, uint32_t scale, TwoDFilter filter) {
  const auto at = [&](uint64_t px, uint64_t py) -> uint32_t {
    const uint64_t i = py * plane_width + px;
    // The column is checked separately because a px past the right edge would otherwise land in
    // the next row. This also yields 0 for the leftover columns when the frame width is not a
    // multiple of the scale.
    return px < plane_width && i < plane.size() ? plane[static_cast<size_t>(i)] : 0;
  };
  // Integer division picks the sample: at factor 3 and scale 4, output columns 0, 1, 2, 3 read
  // plane columns 0, 0, 1, 2. `scale` must not be 0.
  if (scale != 1) return at(uint64_t{x} * factor / scale, uint64_t{y} * factor / scale);

  // Colours are weighted by alpha so that transparent samples do not darken the result. One opaque
  // sample of red 255 among three empty ones, at factor 2, gives red 255 with alpha 255 / 4 = 63.
  uint64_t sum_alpha = 0, red = 0, green = 0, blue = 0;
  for (uint32_t j = 0; j < factor; ++j) {
    for (uint32_t i = 0; i < factor; ++i) {
      const uint32_t p = at(uint64_t{x} * factor + i, uint64_t{y} * factor + j);
      const uint32_t a = argb_alpha(p);
      sum_alpha += a;
      red += uint64_t{argb_red(p)} * a;
      green += uint64_t{argb_green(p)} * a;
      blue += uint64_t{argb_blue(p)} * a;
    }
  }
  // A fully transparent block has no colour to average, and the divisions below need a non-zero
  // sum.
  if (sum_alpha == 0) return 0;
  // Only colour is dimmed, on odd output rows: a channel of 200 becomes 176, while alpha stays as
  // averaged.
  const bool dim = filter == TwoDFilter::kCrt && y % 2 == 1;
  const auto channel = [&](uint64_t sum) {
    const uint64_t c = (sum + sum_alpha / 2) / sum_alpha;
    return static_cast<uint32_t>(dim ? c * kCrtOddRowPercent / 100 : c);
  };
  return argb(static_cast<uint32_t>(sum_alpha / (uint64_t{factor} * factor)), channel(red),
              channel(green), channel(blue));
}

// Works pixel by pixel: collects the logical art pixels, finds the rows they span, scales that
// band and blends it over `rgba`. The size checks come before any write.
void apply_two_d_filter_reference(TwoDFilter filter, const Framebuffer& frame,
                                  std::span<const Rgba8> palette, std::vector<uint8_t>& rgba,
                                  PixelFilterScratch& scratch, RowWorkers& workers,
                                  bool highlight) {
  const uint32_t scale = frame.scale;
  if (filter == TwoDFilter::kOff || !frame.tags_enabled || scale < 1 || scale > kMaxScale) return;
  const uint32_t width = scale == 1 ? frame.width : frame.width / scale;
  const uint32_t height = scale == 1 ? frame.height : frame.height / scale;
  const size_t pixels = size_t{frame.width} * frame.height;
  if (width == 0 || height == 0 || palette.empty() || rgba.size() < pixels * 4 ||
      frame.layer_tags.size() < pixels || frame.pixels.size() < pixels) {
    return;
  }
  filter = effective_two_d_filter(filter);
  const uint32_t factor = two_d_filter_factor(filter, scale);

  // The source plane: logical pixels whose whole block is pixel art, from the block's top-left.
  scratch.source.assign(size_t{width} * height, 0);
  workers.parallel_rows(height, [&](uint32_t first_row, uint32_t end_row) {
    for (uint32_t y = first_row; y < end_row; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        // Index of the block's top-left physical pixel. It supplies the colour for the whole block
        // once all scale x scale tags have passed.
        const size_t corner = size_t{y} * scale * frame.width + size_t{x} * scale;
        bool art = true;
        for (uint32_t j = 0; j < scale && art; ++j) {
          for (uint32_t i = 0; i < scale && art; ++i) {
            art = filterable(frame.layer_tags[corner + size_t{j} * frame.width + i]);
          }
        }
        // The entry stays 0 from the assign above, so a block only partly covered by pixel art
        // counts as empty.
        if (!art) continue;
        // An index past the palette takes the last colour.
        const size_t index = std::min<size_t>(frame.pixels[corner], palette.size() - 1);
        scratch.source[size_t{y} * width + x] = opaque_argb(palette[index]);
      }
    }
  });
  const ArtRows art = art_rows(scratch.source, width, height);
  if (art.lowest < 0) return;
  const int64_t lowest = art.lowest, highest = art.highest;

  // Only the band of rows holding pixel art, widened by the scalers' reach.
  const auto first = static_cast<uint32_t>(std::max<int64_t>(lowest - 2, 0));
  // `end` is exclusive, so highest + 3 takes in two rows below the art, matching the two above.
  // Art in rows 5 to 9 of a 10-row plane gives the band [3, 10).
  const auto end = static_cast<uint32_t>(std::min<int64_t>(highest + 3, height));
  scale_band(filter, factor, scratch, width, height, first, end, workers, true);

  const uint32_t plane_width = width * factor;
  // Composing covers only the rows that hold art, not the widened margin, which is there to give
  // the scalers their neighbours.
  const auto top = static_cast<uint32_t>(lowest) * scale;
  const auto bottom = static_cast<uint32_t>(highest + 1) * scale;
  workers.parallel_rows(frame.height, [&](uint32_t row_first, uint32_t row_end) {
    for (uint32_t y = std::max(row_first, top); y < std::min(row_end, bottom); ++y) {
      for (uint32_t x = 0; x < frame.width; ++x) {
        const size_t i = size_t{y} * frame.width + x;
        // Tags are tested again for each physical pixel, since smoothing can spread colour into
        // blocks that were empty in the source; pixels belonging to other content keep their
        // value.
        if (!filterable(frame.layer_tags[i])) continue;
        const uint32_t s =
            resolved_sample(scratch.scaled, plane_width, x, y, factor, scale, filter);
        const uint32_t a = argb_alpha(s);
        if (a == 0) continue;
        uint8_t* out = &rgba[i * 4];
        // Tested before opacity, so faintly covered pixels show up as well. None of the branches
        // writes out[3].
        if (highlight) {
          out[0] = 255, out[1] = 0, out[2] = 255;
        } else if (a == 255) {
          out[0] = static_cast<uint8_t>(argb_red(s));
          out[1] = static_cast<uint8_t>(argb_green(s));
          out[2] = static_cast<uint8_t>(argb_blue(s));
        } else {
          out[0] = blend(argb_red(s), out[0], a);
          out[1] = blend(argb_green(s), out[1], a);
          out[2] = blend(argb_blue(s), out[2], a);
        }
      }
    }
  });
}

// Follows the same steps as the reference form and must give the same picture, but uses a prepared
// colour table, build_filter_source and compose_filtered_rows in place of the per-pixel loops. A
// change to one form's rules has to be made in the other.
void apply_two_d_filter(TwoDFilter filter, const Framebuffer& frame, std::span<const Rgba8> palette,
                        std::vector<uint8_t>& rgba, PixelFilterScratch& scratch,
                        RowWorkers& workers, bool highlight) {
  const uint32_t scale = frame.scale;
  if (filter == TwoDFilter::kOff || !frame.tags_enabled || scale < 1 || scale > kMaxScale) return;
  // At scale 1 each pixel averages a block of the scaled plane: the plain form does that.
  if (scale == 1) {
    apply_two_d_filter_reference(filter, frame, palette, rgba, scratch, workers, highlight);
    return;
  }
  const uint32_t width = frame.width / scale, height = frame.height / scale;
  const size_t pixels = size_t{frame.width} * frame.height;
  if (width == 0 || height == 0 || palette.empty() || rgba.size() < pixels * 4 ||
      frame.layer_tags.size() < pixels || frame.pixels.size() < pixels) {
    return;
  }
  filter = effective_two_d_filter(filter);
  const uint32_t factor = two_d_filter_factor(filter, scale);

  PaletteArgb colours;
  // Entries past the palette repeat its last colour, which matches the clamp in the reference
  // form. With 16 colours, entries 16 and up hold colour 15.
  for (size_t k = 0; k < colours.size(); ++k) {
    colours[k] = opaque_argb(palette[std::min(k, palette.size() - 1)]);
  }
  // Not cleared, unlike in the reference form, so build_filter_source has to write the empty
  // entries too; an old value left here would count as art in art_rows.
  scratch.source.resize(size_t{width} * height);
  workers.parallel_rows(height, [&](uint32_t first_row, uint32_t end_row) {
    build_filter_source(frame, colours, width, first_row, end_row, scratch.source.data());
  });
  const ArtRows art = art_rows(scratch.source, width, height);
  if (art.lowest < 0) return;
  const int64_t lowest = art.lowest, highest = art.highest;

  // Only the band of rows holding pixel art, widened by the scalers' reach.
  const auto first = static_cast<uint32_t>(std::max<int64_t>(lowest - 2, 0));
  const auto end = static_cast<uint32_t>(std::min<int64_t>(highest + 3, height));
  scale_band(filter, factor, scratch, width, height, first, end, workers);

  const auto top = static_cast<uint32_t>(lowest) * scale;
  const auto bottom = static_cast<uint32_t>(highest + 1) * scale;
  workers.parallel_rows(frame.height, [&](uint32_t row_first, uint32_t row_end) {
    // The outer max keeps a chunk that ends above the art from passing an end below its start:
    // with top = 20, the chunk [0, 8) becomes the empty range [20, 20).
    compose_filtered_rows(frame, scratch.scaled.data(), width * factor, factor, highlight,
                          std::max(row_first, top), std::max(std::min(row_end, bottom), top),
                          rgba.data());
  });
}

// Reads one pixel per logical block and scales for `output_scale`, which is independent of the
// overlay's own scale.
bool filter_overlay_layer(TwoDFilter filter, const Framebuffer& overlay,
                          std::span<const Rgba8> palette, uint32_t output_scale,
                          std::vector<uint32_t>& output, PixelFilterScratch& scratch,
                          RowWorkers& workers) {
  if (filter == TwoDFilter::kOff || output_scale < 1 || output_scale > kMaxScale ||
      palette.empty()) {
    return false;
  }
  // An overlay scale of 0 is treated as 1, which keeps the divisions below valid.
  const uint32_t scale = std::max<uint32_t>(overlay.scale, 1);
  const uint32_t width = overlay.width / scale, height = overlay.height / scale;
  if (width == 0 || height == 0 || overlay.pixels.size() < size_t{overlay.width} * overlay.height)
    return false;
  filter = effective_two_d_filter(filter);
  const uint32_t factor = two_d_filter_factor(filter, output_scale);

  // Unlike the frame filter, an index past the palette stays empty rather than clamped.
  scratch.source.assign(size_t{width} * height, 0);
  bool any = false;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t index = overlay.pixels[size_t{y} * scale * overlay.width + size_t{x} * scale];
      if (index == 0 || index >= palette.size()) continue;
      scratch.source[size_t{y} * width + x] = opaque_argb(palette[index]);
      any = true;
    }
  }
  // Leaves before `output` is resized, so the caller's buffer is intact when false is returned.
  if (!any) return false;

  // The full height is scaled because the loop below samples all rows; a narrower band would let
  // old contents of the scaled plane through.
  scale_band(filter, factor, scratch, width, height, 0, height, workers);
  const uint32_t out_width = width * output_scale;
  output.assign(size_t{out_width} * height * output_scale, 0);
  workers.parallel_rows(height * output_scale, [&](uint32_t first, uint32_t end) {
    for (uint32_t row = first; row < end; ++row) {
      for (uint32_t column = 0; column < out_width; ++column) {
        output[size_t{row} * out_width + column] = resolved_sample(
            scratch.scaled, width * factor, column, row, factor, output_scale, filter);
      }
    }
  });
  return true;
}

}  // namespace zorvane::render
