// The frame's final palette: the console's colour memory decoded, the outline colours of the
// enhanced menu's text, the user's crosshair colour, and the console's display brightness (a
// blanked display is brightness 0, so its frame is black). A closing wipe on the hold map keeps
// the picture from going fully dark while the wipe is held.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/software/rgba8.h"
#include "simulation/game/renderer_readouts.h"

namespace zorvane::app {

// CROSSHAIR_COLOUR 1-7; 0 and anything above leave the crosshair entries alone.
inline constexpr std::array<render::Rgba8, 7> kCrosshairColours = {{{255, 255, 255, 255},
                                                                    {72, 136, 255, 255},
                                                                    {255, 64, 64, 255},
                                                                    {255, 232, 64, 255},
                                                                    {64, 240, 255, 255},
                                                                    {255, 96, 255, 255},
                                                                    {255, 152, 48, 255}}};
// The enhanced edition's crosshair centre with the setting at 0.
inline constexpr render::Rgba8 kOvDefaultCrosshair = {64, 255, 64, 255};

struct FramePaletteInputs {
  std::span<const uint16_t, 256> cgram;
  bool text_outline = false;  // entries 254 and 255 become white and black
  uint8_t crosshair_colour = 0;
  bool ov_edition = false;
  uint8_t brightness = 15;  // 0-15, from frame_brightness
};

std::array<render::Rgba8, 256> frame_palette(const FramePaletteInputs& inputs);

// The console's master brightness, raised while a closing wipe is held so the picture stays
// visible: at least min(3 x ((hold x 60 - 60) / rate), 15) from the second held frame on.
uint8_t frame_brightness(uint8_t master, uint32_t wipe_hold, bool closing_wipe,
                         uint16_t presentation_fps);

// A wipe frame that shows less than the whole 16-239 window on every line.
bool closing_wipe_frame(const simulation::WindowWipeState& wipe);

// The hold map is level map 51, "LEVEL5_1": the level names count routes and stages from 1, so
// it is route 4 and stage 0 as the game numbers them while a level runs.
inline constexpr uint8_t kWipeHoldRoute = 4;
inline constexpr uint16_t kWipeHoldStage = 0;

// In flow state 9 with "WHICHROUTE" holding the level numbering (`route_active` clear) and the
// level's stage: whether the running level is the hold map.
bool on_wipe_hold_map(bool in_level, bool route_active, uint8_t route, uint16_t stage);

// Counts the frames a closing wipe has been held on the hold map: it grows by one on each
// closing-wipe frame, stays on a fully open one, and drops to 0 on any frame off the hold map
// or without an active wipe.
class WipeHoldCounter {
 public:
  // Returns whether this frame is a closing-wipe frame.
  bool update(bool on_hold_map, const simulation::WindowWipeState& wipe);
  uint32_t count() const { return count_; }

 private:
  uint32_t count_ = 0;
};

}  // namespace zorvane::app
