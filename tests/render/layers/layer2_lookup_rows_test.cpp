// Layer-2 rows whose pixels need only a map lookup under their column's offset are filled from
// the draw's cell table. Here they are checked against a model that reads every pixel straight
// from video memory: flips, large tiles, both priority filters, hidden blacks, per-line scroll,
// column entries that do not apply, narrow and wide offset lines, scales and a recorder; rows
// filled one by one and in bands alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>

#include "render/layers/column_offsets.h"
#include "render/layers/layer2.h"
#include "render/software/raster_commands.h"
#include "render/software/raster_replay.h"
#include "tests/render/layers/layer2_kit.h"

namespace zorvane::render {
namespace {

using simulation::TaviPpuState;

// Mode 2 with the column table: entry j moves its column by `step` j + 11, every seventh entry
// does not apply to layer 2.
TaviPpuState sloped_columns(int32_t step, bool large_tiles = false, uint8_t map_size = 3) {
  TaviPpuState s = testing::layer2_state(map_size, 9);
  // The table is consulted in mode 2 with its enable flag set, so both are needed for the slopes
  // to show at all.
  s.bg_mode = 2;
  s.bg2_vertical_offsets_enabled = true;
  s.bg2_large_tiles = large_tiles;
  for (uint32_t j = 0; j < ColumnOffsets::kEntries; ++j) {
    // Masking to thirteen bits keeps a falling slope from spilling into the flag bits above: step
    // -19 at j = 1 gives -8, stored as 0x1FF8.
    const auto value = static_cast<uint16_t>((step * int32_t(j) + 11) & 0x1FFF);
    // Entries 3, 10, 17 and so on carry 0x2000 in place of 0x4000, so their columns keep the row's
    // own scroll. With step 5, entry 2 becomes 0x4015 and entry 3 becomes 0x201A.
    const auto entry = static_cast<uint16_t>((j % 7 == 3 ? 0x2000 : 0x4000) | value);
    s.vram[ColumnOffsets::kTableAddress + 2 * j] = static_cast<uint8_t>(entry);
    s.vram[ColumnOffsets::kTableAddress + 2 * j + 1] = static_cast<uint8_t>(entry >> 8);
  }
  return s;
}

// A vertical scroll per line that changes every few lines, so that some runs of rows share it.
TaviPpuState stepped_lines(TaviPpuState s) {
  s.bg2_line_vofs_enabled = true;
  for (uint32_t y = 0; y < TaviPpuState::kLines; ++y) {
    // Rows 0 to 10 get 30, rows 11 to 21 get -200, then 30 again. Under a column table this scroll
    // shows where no column entry takes its place.
    s.bg2_line_vofs[y] = static_cast<int16_t>(y / 11 % 2 == 0 ? 30 : -200);
  }
  return s;
}

TaviPpuState swaying(TaviPpuState s) {
  s.bg2_horizontal_offsets_enabled = true;
  for (uint32_t y = 0; y < TaviPpuState::kLines; ++y) {
    s.bg2_horizontal_offsets[y] = static_cast<int16_t>(int(y * 13 % 71) - 40);
  }
  return s;
}

// The colour of logical pixel (x, y) read from video memory, or nothing where it stays unwritten.
std::optional<uint8_t> model_pixel(const TaviPpuState& s, const Layer2Options& o, uint32_t width,
                                   int64_t x, int64_t y) {
  const TileLayer layer = TileLayer::bg2(s);
  const int64_t map_width = layer.map_width(), map_height = layer.map_height();
  // The per-line arrays hold kLines entries, so a row past them must fall back to the scroll in
  // the options instead of indexing beyond the end.
  const bool captured = y < int64_t{TaviPpuState::kLines};
  const int64_t scroll_x = captured && s.bg2_horizontal_offsets_enabled
                               ? s.bg2_horizontal_offsets[static_cast<size_t>(y)]
                               : o.layer_scroll_x;
  // A line's scroll replaces the one in the options; the two are not added.
  int64_t offset = captured && s.bg2_line_vofs_enabled ? s.bg2_line_vofs[static_cast<size_t>(y)]
                                                       : o.layer_scroll_y;
  const int64_t dx = x - o.origin_x;
  if (s.bg_mode == 2 && s.bg2_vertical_offsets_enabled) {
    const ColumnOffsets offsets(s.vram, {.wide = o.full_width && width > kGameWidth,
                                         .unwrap_range = static_cast<uint32_t>(map_height),
                                         .negative_halves_towards_zero = true});
    // The table is looked up by distance from the origin plus the fine part of the scroll, so
    // column borders follow the tile grid: scroll 11 adds 3, and scroll -300 adds 4. A value found
    // here replaces the row's offset, while kNone leaves it in force.
    if (const int32_t column = offsets.value(dx + (scroll_x & 7)); column != ColumnOffsets::kNone) {
      offset = column;
    }
  }
  // Either sum can be negative, for example with a scroll of -300, so it has to be wrapped while
  // still signed and converted to unsigned afterwards.
  const auto mx = static_cast<uint32_t>(wrap_to(scroll_x + dx, map_width));
  const auto my = static_cast<uint32_t>(wrap_to(y + offset, map_height));
  const uint16_t entry = layer.entry_at(s.vram, mx, my);
  if (!pass_accepts(o.pass, entry)) return std::nullopt;
  const uint8_t index = layer.index(s.vram, entry, mx % layer.edge(), my % layer.edge());
  // Index 0 is transparent, and with transparent_black a palette entry that is black counts the
  // same. The caller then requires the pixel to be unwritten, not merely dark.
  if (index == 0 || (o.transparent_black && is_black(s.cgram, index))) return std::nullopt;
  return index;
}

// One draw to hold against the model. The state is a function, so it is built when its case runs;
// the width is in logical pixels, before scaling.
struct LookupCase {
  const char* name;
  std::function<TaviPpuState()> state;
  Layer2Options options{};
  uint32_t width = 384;
  uint32_t scale = 1;
  uint32_t first_row = 0;  // rows above take other rules
};

// Draws each case once and compares it pixel by pixel with model_pixel. A failed ASSERT leaves the
// whole test, so the cases after it do not run.
TEST(Layer2LookupRows, MatchAModelReadingVideoMemory) {
  const LookupCase cases[] = {
      {.name = "wide line, slope 5",
       .state = [] { return sloped_columns(5); },
       .options = {.layer_scroll_x = 11, .layer_scroll_y = -7, .origin_x = 64, .full_width = true}},
      {.name = "wide line, falling, scale 2",
       .state = [] { return sloped_columns(-19); },
       .options =
           {.layer_scroll_x = -300, .layer_scroll_y = 90, .origin_x = 64, .full_width = true},
       .scale = 2},
      {.name = "game area, entry by entry",
       .state = [] { return sloped_columns(37); },
       .options = {.layer_scroll_x = 5, .origin_x = 30},
       .width = 320},
      {.name = "large tiles",
       .state = [] { return sloped_columns(3, true); },
       .options =
           {.layer_scroll_x = 77, .layer_scroll_y = 1000, .origin_x = 64, .full_width = true}},
      {.name = "large tiles, narrow map, game area",
       .state = [] { return sloped_columns(-9, true, 0); },
       .options = {.layer_scroll_x = 3, .origin_x = -20}},
      {.name = "stepped line scroll, entries that do not apply, single rows",
       .state = [] { return stepped_lines(sloped_columns(4)); },
       .options = {.origin_x = 64, .full_width = true, .single_rows = 3},
       .first_row = 3},
      {.name = "high pass, per-line scroll",
       .state = [] { return swaying(sloped_columns(6)); },
       .options = {.pass = TilePriorityPass::kHighOnly, .origin_x = 64, .full_width = true}},
      {.name = "low pass, hidden blacks, scale 3",
       .state =
           [] {
             TaviPpuState s = sloped_columns(2);
             for (const uint32_t index : {17U, 18U, 40U, 93U}) s.cgram[index] = 0x8000;
             return s;
           },
       .options = {.pass = TilePriorityPass::kLowOnly,
                   .origin_x = 64,
                   .full_width = true,
                   .transparent_black = true},
       .scale = 3},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TaviPpuState s = c.state();
    // The lookup rows belong to the per-pixel path; a case that slipped onto another path could
    // still match the model without testing them.
    ASSERT_EQ(layer2_path(s, c.options, Framebuffer(c.width, 224, 1)), Layer2Path::kPerPixel);
    Framebuffer f = testing::layer2_frame(c.width, c.scale);
    testing::draw(s, c.options, f);
    const ColumnRange columns = drawn_columns(c.options.origin_x, c.options.full_width, c.width);
    size_t shown = 0;
    for (uint32_t y = c.first_row; y < 224; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) {
        // Columns outside the drawn range must stay unwritten, whatever the map holds there, so
        // the model is not asked about them.
        const std::optional<uint8_t> want = x >= columns.first && x < columns.end
                                                ? model_pixel(s, c.options, c.width, x, y)
                                                : std::nullopt;
        ASSERT_EQ(testing::written(f, x, y), want.has_value()) << x << "," << y;
        if (want) {
          ASSERT_EQ(testing::logical_pixel(f, x, y), *want) << x << "," << y;
        }
        shown += want.has_value();
      }
    }
    // Guards against a case that passes because nearly everything is transparent: at width 384
    // more than 10752 pixels must be shown, at width 320 more than 8960.
    EXPECT_GT(shown, size_t{c.width} * 224 / 8);
  }
}

// Draws the same state directly and through a recorder, then replays the commands into a third
// frame. All three frames start alike, so comparing the whole pixel plane also catches pixels
// written where the direct drawing left none.
TEST(Layer2LookupRows, RecordedRowsReplayToTheDirectDrawing) {
  const TaviPpuState s = swaying(sloped_columns(5));
  const Layer2Options options{.origin_x = 40, .full_width = true, .transparent_black = true};
  Framebuffer direct(336, 224, 2);
  testing::draw(s, options, direct);
  Framebuffer recorded(336, 224, 2);
  RasterCommands commands(recorded.width, recorded.height);
  // The recorder is attached before the draw and points at a local object, which has to outlive
  // both the draw and the replay.
  recorded.recorder = &commands;
  testing::draw(s, options, recorded);
  Framebuffer replayed(336, 224, 2);
  replay_raster_commands(commands, replayed, nullptr, false);
  EXPECT_EQ(replayed.pixels, direct.pixels);
}

}  // namespace
}  // namespace zorvane::render
