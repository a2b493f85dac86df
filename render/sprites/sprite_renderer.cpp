/*
 * Walks the sprite table from the last entry to the first, decides for each sprite whether it
 * belongs to the HUD, and shifts, skips or draws it accordingly. SpriteDraw then clips the sprite
 * and either writes its pixels to the framebuffer or, when a recorder is attached, emits one
 * command that refers to a copy of video memory. Classification uses the position stored in the
 * table, while drawing uses the adjusted one, so a layout offset cannot change which element a
 * sprite belongs to. The meters and the completion bar are painted separately, pixel by pixel.
 */
#include "render/sprites/sprite_renderer.h"

#include <algorithm>

#include "render/software/raster_commands.h"
#include "render/sprites/crosshair.h"
#include "render/sprites/meter_rectangles.h"
#include "render/sprites/oam.h"

namespace zorvane::render {

namespace {

using simulation::TaviPpuState;

constexpr uint32_t kArrowTile = 0x3E;
constexpr uint32_t kFirstMeterTile = 113;  // the boss meter's end caps, tiles 113..116
constexpr uint32_t kLastMeterTile = 116;
constexpr int32_t kTopHudRows = 32;  // HUD rows: y < 32 and y >= 168
constexpr int32_t kBottomHudRow = 168;
constexpr int32_t kCommsRow = 128;
constexpr int32_t kLeftHalf = 128;
constexpr uint32_t kSpriteColours = 128;  // sprites use palette indices 128..255

// The arrows that point at off-screen enemies; the game sometimes leaves a duplicate of the
// upper or lower one, one row off.
bool is_arrow(const OamEntry& e) {
  return e.tile_low7() == kArrowTile && (e.x == 119 || e.x == 127) &&
         (e.y == 24 || e.y == 33 || e.y == 184 || e.y == 193);
}

struct ArrowDuplicates {
  bool skip_top = false;     // the arrow at y 24
  bool skip_bottom = false;  // the arrow at y 193
};

// Counts arrows at y 33 and y 184. Two or more at 33 cause the one at y 24 to be skipped, and two
// or more at 184 the one at y 193.
ArrowDuplicates arrow_duplicates(const Oam& oam) {
  uint32_t at_33 = 0, at_184 = 0;
  for (uint32_t i = 0; i < kOamEntries; ++i) {
    const OamEntry e = read_oam_entry(oam, i);
    // Clearing bit 3 lets one comparison accept both arrow columns, 0x77 (119) and 0x7F (127).
    if (e.tile_low7() != kArrowTile || (oam[i * 4] & ~8U) != 0x77) continue;
    at_33 += e.y == 33 ? 1 : 0;
    at_184 += e.y == 184 ? 1 : 0;
  }
  return {at_33 > 1, at_184 > 1};
}

// Unused entries are either parked at (248, 248) or have four zero bytes; the latter is also how
// suppress_crosshair_oam leaves the crosshair, which hides it here.
bool absent(const Oam& oam, const OamEntry& e, uint32_t i) {
  if (e.x == 248 && e.y == 248) return true;
  return oam[i * 4] == 0 && oam[i * 4 + 1] == 0 && oam[i * 4 + 2] == 0 && oam[i * 4 + 3] == 0;
}

// The HUD element a sprite belongs to, or none for world sprites, arrows and the crosshair.
std::optional<HudElement> hud_element(const OamEntry& e, bool meter) {
  // The order of the tests matters. The crosshair and arrows leave first so that no HUD offset or
  // HUD filter reaches them, and the meter caps come before the row tests, which would put a cap
  // in the left half under kLives.
  if (e.tile_low7() == kCrosshairTile || is_arrow(e)) return std::nullopt;
  if (meter) return HudElement::kBossHealth;
  const uint32_t tile = e.tile();
  if (tile == 189 || tile == 226 || tile == 229 || tile == 230) return HudElement::kLives;
  if (e.y < kTopHudRows && e.x < kLeftHalf) return HudElement::kLives;
  if (e.y >= kCommsRow && e.y < kBottomHudRow && e.x < kLeftHalf) return HudElement::kComms;
  if (e.y >= kBottomHudRow) return e.x < kLeftHalf ? HudElement::kShield : HudElement::kBombsBoost;
  return std::nullopt;
}

// Lives for one draw_objects call: it holds references to the state and target, and the cached
// video memory offset is valid for that state alone.
class SpriteDraw {
 public:
  SpriteDraw(const TaviPpuState& state, Framebuffer& target, int64_t first_column,
             int64_t end_column)
      : state_(state), target_(target), first_(first_column), end_(end_column) {}

  // One sprite with its top-left corner at logical (x, y).
  void draw(const OamEntry& e, int64_t x, int64_t y, uint32_t size, bool crosshair) {
    const uint32_t first_tile = sprite_tile_address(state_.obsel, e.tile());
    // Each palette has 16 colours, so palette 5 starts at 208 and its value 3 is index 211. The
    // largest sum, 240 + 15, still fits a byte.
    const auto colour_base = static_cast<uint8_t>(kSpriteColours + e.palette() * 16);
    const int64_t left = std::max(x, first_), right = std::min(x + size, end_);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t bottom = std::min<int64_t>(y + size, target_.logical_height());
    if (left >= right || top >= bottom) return;
    if (target_.recorder != nullptr) {
      return record(e, x, y, size, first_tile, colour_base, crosshair, {left, top, right, bottom});
    }
    for (int64_t py = top; py < bottom; ++py) {
      for (int64_t px = left; px < right; ++px) {
        const uint32_t value = sprite_value(state_.vram, first_tile, static_cast<uint32_t>(px - x),
                                            static_cast<uint32_t>(py - y), size, e.flips());
        // Value 0 is transparent and leaves what was drawn before.
        if (value != 0) {
          target_.set(static_cast<int32_t>(px), static_cast<int32_t>(py),
                      static_cast<uint8_t>(colour_base + value));
        }
      }
    }
  }

 private:
  struct Clip {
    int64_t left, top, right, bottom;
  };

  void record(const OamEntry& e, int64_t x, int64_t y, uint32_t size, uint32_t first_tile,
              uint8_t colour_base, bool crosshair, const Clip& clip) {
    RasterCommands& recorder = *target_.recorder;
    // One copy of video memory per call, shared by every sprite command of the call.
    if (vram_offset_ < 0) vram_offset_ = recorder.append_texels(state_.vram);
    const int64_t s = target_.scale;
    RasterCommand c;
    c.left = static_cast<int32_t>(clip.left * s);
    c.top = static_cast<int32_t>(clip.top * s);
    c.right = static_cast<int32_t>(clip.right * s);
    c.bottom = static_cast<int32_t>(clip.bottom * s);
    c.tag = static_cast<uint32_t>(PixelLayer::Overlay);
    c.texture_offset = static_cast<uint32_t>(vram_offset_);
    c.colour_base = colour_base;
    // The corner is stored unclipped beside the clipped edges, so the offset into the sprite is
    // not lost: x = -4 at scale 3 with first column 0 gives left 0 but u -12.
    c.u = static_cast<int32_t>(x * s);
    c.v = static_cast<int32_t>(y * s);
    c.du = static_cast<int32_t>(s);
    c.dv = static_cast<int32_t>(size);
    c.textured = static_cast<uint32_t>(RasterKind::kSprite);
    c.scroll_x = first_tile;
    // Flips occupy bits 0 and 1, which leaves bit 2 free to mark the crosshair.
    c.scroll_y = e.flips() | (crosshair ? 4U : 0U);
    recorder.add(c);
  }

  const TaviPpuState& state_;
  Framebuffer& target_;
  int64_t first_;
  int64_t end_;
  int64_t vram_offset_ = -1;  // the call's copy of video memory in the texels, once made
};

}  // namespace

void SpriteRenderer::draw_objects(const TaviPpuState& state, Framebuffer& target,
                                  std::optional<uint8_t> priority, int32_t origin_x,
                                  bool full_width, bool split_hud, const HudLayout* layout,
                                  bool skip_hud, const simulation::MeterState* meters,
                                  SpriteSelection selection) const {
  const ScopedPixelLayer tag(target, PixelLayer::Overlay);
  if ((state.main_screen_layers & 0x10) == 0) return;
  std::optional<CrosshairGroup> crosshair;
  // The search is made just for recording, since the direct pixel path does not use the crosshair
  // flag.
  if (target.recorder != nullptr) crosshair = find_crosshair_oam_group(state.oam);
  const bool split = split_hud && origin_x > 0;
  const ArrowDuplicates duplicates = split ? arrow_duplicates(state.oam) : ArrowDuplicates{};

  const int64_t width = target.logical_width();
  // Without `full_width`, sprites are cut to the 256 columns of the console picture, so one
  // hanging over its edge does not show in the side margins.
  const int64_t first_column = full_width ? 0 : std::max<int64_t>(origin_x, 0);
  const int64_t end_column = full_width ? width : std::min<int64_t>(origin_x + 256, width);
  SpriteDraw draw(state, target, first_column, end_column);

  for (uint32_t i = kOamEntries; i-- > 0;) {
    const OamEntry e = read_oam_entry(state.oam, i);
    if (absent(state.oam, e, i)) continue;
    const bool arrow = is_arrow(e);
    if (arrow && ((e.y == 24 && duplicates.skip_top) || (e.y == 193 && duplicates.skip_bottom))) {
      continue;
    }
    const bool meter =
        e.tile_low7() >= kFirstMeterTile && e.tile_low7() <= kLastMeterTile && e.y < kTopHudRows;
    int64_t x = e.x, y = e.y;
    // Without `meters` the caps keep their table position and are drawn like other sprites.
    if (meter && meters != nullptr) {
      // The meter's end caps follow the boss meter's width.
      if (!meters->meters_visible || meters->boss_max_hp == 0) continue;
      const int64_t hp = meters->boss_max_hp;
      // Halves the maximum as meter_rectangles does, so caps and frame move together: at 200, tile
      // 113 lands at x = 101 and each following tile 8 pixels further right.
      x = int64_t{e.tile_low7()} * 8 - (hp >= 128 ? hp / 2 : hp) - 703;
      y += 1;
    }

    const std::optional<HudElement> element = hud_element(e, meter);
    if (element && (skip_hud || selection == SpriteSelection::World)) continue;
    if (!element && selection == SpriteSelection::Hud) continue;
    if (element && layout != nullptr) {
      x += (*layout)[*element].x;
      y += (*layout)[*element].y;
    }

    // Sprites normally move with the centred picture. In a split HUD row the left half stays at
    // the left edge and the right half moves twice as far: with an origin of 48, a sprite at x 200
    // goes to 296. Caps count as right-hand wherever they are, while arrows and the crosshair stay
    // with the picture.
    int64_t shift = origin_x;
    const bool hud_row = e.y < kTopHudRows || e.y >= kBottomHudRow;
    if (split && hud_row && !arrow && e.tile_low7() != kCrosshairTile) {
      shift = e.x < kLeftHalf && !meter ? 0 : 2 * int64_t{origin_x};
    }
    x += shift;

    if (priority && e.priority() != *priority) continue;
    const uint32_t size = sprite_size(state.obsel, e.large);
    const bool in_group = crosshair && i >= crosshair->first && i < crosshair->first + 4;
    draw.draw(e, x, y, size, in_group);
    // Sprites reaching past row 255 continue at the top, as on the console.
    if (y + size > 256) draw.draw(e, x, y - 256, size, in_group);
  }
}

void SpriteRenderer::draw_meters(const simulation::MeterState& meters, Framebuffer& target,
                                 bool anchor_right, const HudLayout* layout) const {
  const ScopedPixelLayer tag(target, PixelLayer::Overlay);
  // Painted in list order, so a later rectangle wins where two overlap; one of zero width paints
  // nothing.
  const MeterRectangles rectangles =
      meter_rectangles(meters, target.logical_width(), anchor_right, layout);
  for (const MeterRectangle& r : rectangles.view()) {
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
      for (int32_t x = r.x; x < r.x + r.width; ++x) target.set(x, y, r.colour);
    }
  }
}

void SpriteRenderer::draw_completion_bar(uint8_t percent, Framebuffer& target) const {
  constexpr int32_t kTop = 24, kLeft = 60, kRight = 163;
  constexpr uint8_t kFrame = 126, kFill = 119;
  // Capped at 100 because that is the room inside the frame: columns 62 to 161, with one empty
  // column on either side. 50 percent fills 62 to 111, and 0 fills none.
  const int32_t filled = std::min<int32_t>(percent, 100);
  for (int32_t row = 0; row < 12; ++row) {
    const int32_t y = kTop + row;
    if (row == 0 || row == 11) {
      for (int32_t x = kLeft; x <= kRight; ++x) target.set(x, y, kFrame);
      continue;
    }
    target.set(kLeft, y, kFrame);
    target.set(kRight, y, kFrame);
    // Rows 1 and 10 stay unfilled, keeping a one-row gap between frame and fill.
    if (row >= 2 && row <= 9) {
      for (int32_t x = kLeft + 2; x <= kLeft + 1 + filled; ++x) target.set(x, y, kFill);
    }
  }
}

}  // namespace zorvane::render
