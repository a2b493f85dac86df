/*
 * Turns the console's 256 colours into the frame's final ones and works out how bright they are
 * shown. frame_palette replaces single entries first and applies the brightness last, so the
 * outline and crosshair colours darken with the rest. WipeHoldCounter supplies the two wipe values
 * that frame_brightness takes: the count of held frames and whether this one is closing.
 */
#include "app/driver/frame/frame_palette.h"

#include <algorithm>

#include "render/post/palette.h"

namespace zorvane::app {
namespace {

constexpr size_t kCrosshairFirst = 193;
constexpr size_t kCrosshairCentre = 207;
constexpr int16_t kOpenLeft = 16;
constexpr int16_t kOpenRight = 239;

// The crosshair entries keep their brightness and take the setting's hue.
void tint_crosshair(std::array<render::Rgba8, 256>& palette, render::Rgba8 colour) {
  for (size_t i = kCrosshairFirst; i <= kCrosshairCentre; ++i) {
    render::Rgba8& entry = palette[i];
    // The largest channel serves as brightness: an entry of (0, 128, 64) tinted with (72, 136,
    // 255) becomes (36, 68, 128). The centre entry then gets the colour at full strength.
    const unsigned m = std::max({entry.r, entry.g, entry.b});
    entry = {static_cast<uint8_t>(colour.r * m / 255), static_cast<uint8_t>(colour.g * m / 255),
             static_cast<uint8_t>(colour.b * m / 255), 255};
  }
  palette[kCrosshairCentre] = colour;
}

}  // namespace

std::array<render::Rgba8, 256> frame_palette(const FramePaletteInputs& in) {
  std::array<render::Rgba8, 256> palette = render::decode_bgr555_palette(in.cgram);
  if (in.text_outline) {
    palette[254] = {255, 255, 255, 255};
    palette[255] = {0, 0, 0, 255};
  }
  const uint8_t setting = in.crosshair_colour;
  if (setting >= 1 && setting <= kCrosshairColours.size()) {
    tint_crosshair(palette, kCrosshairColours[setting - 1]);
  } else if (setting == 0 && in.ov_edition) {
    palette[kCrosshairCentre] = kOvDefaultCrosshair;
  }
  return render::apply_tavi_brightness(std::span<const render::Rgba8, 256>(palette), in.brightness);
}

uint8_t frame_brightness(uint8_t master, uint32_t wipe_hold, bool closing_wipe,
                         uint16_t presentation_fps) {
  const uint8_t level = std::min<uint8_t>(master, 15);
  // Leaving early below 2 also keeps hold x 60 - 60 from wrapping round at a count of 0. At 60
  // frames a second the second held frame gives at least 3 and the sixth reaches 15.
  if (wipe_hold < 2 || !closing_wipe) return level;
  const uint32_t rate = presentation_fps == 0 ? 1u : presentation_fps;
  const uint32_t floor = std::min<uint32_t>(3u * ((wipe_hold * 60u - 60u) / rate), 15u);
  return static_cast<uint8_t>(std::max<uint32_t>(level, floor));
}

bool closing_wipe_frame(const simulation::WindowWipeState& wipe) {
  // A single line off 16 or 239 is enough; which way the edges are moving is not looked at.
  for (size_t line = 0; line < simulation::kWipeScanlines; ++line) {
    if (wipe.left[line] != kOpenLeft || wipe.right[line] != kOpenRight) return true;
  }
  return false;
}

bool on_wipe_hold_map(bool in_level, bool route_active, uint8_t route, uint16_t stage) {
  return in_level && !route_active && route == kWipeHoldRoute && stage == kWipeHoldStage;
}

bool WipeHoldCounter::update(bool on_hold_map, const simulation::WindowWipeState& wipe) {
  if (!on_hold_map || !wipe.active) {
    count_ = 0;
    return false;
  }
  const bool closing = closing_wipe_frame(wipe);
  if (closing) ++count_;
  return closing;
}

}  // namespace zorvane::app
