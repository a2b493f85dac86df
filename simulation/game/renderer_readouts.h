// The value records the renderers and the presentation window read from the simulation once per
// presented frame (the HUD meters' record lives with the other host records). None of them
// refers back into the simulation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvane::simulation {

inline constexpr uint8_t kCircularWipe = 0xAA;
inline constexpr size_t kWipeScanlines = 192;

// The window wipe of one frame: a left and a right window edge per scanline. A circular wipe
// blended between two ticks may instead carry a closed band of fractional scanlines.
struct WindowWipeState {
  bool active = false;
  uint8_t kind = 0;  // kCircularWipe for the circular wipe
  std::array<int16_t, kWipeScanlines> left{};
  std::array<int16_t, kWipeScanlines> right{};
  bool band_valid = false;
  double band_top = 0.0;  // [band_top, band_bottom)
  double band_bottom = 0.0;

  bool operator==(const WindowWipeState&) const = default;
};

// Blends the wipes of the last two ticks for a frame `t` of the way from `previous` to `current`.
WindowWipeState interpolate_window_wipe(const WindowWipeState& previous,
                                        const WindowWipeState& current, double t);

// The radio dialogue box.
struct DialogueState {
  bool visible = false;
  bool speaking = false;
  bool text_raised = false;
  bool second_channel = false;  // the second portrait set and message table
  uint8_t portrait = 0;
  uint32_t message = 0;  // console address of the message text
  bool meter_shown = false;
  uint8_t meter_level = 0;  // 0-40

  bool operator==(const DialogueState&) const = default;
};

// The stage-results screen.
struct StageResultsState {
  bool active = false;
  uint8_t percent = 0;
  uint16_t counter = 0;
  uint16_t score = 0;
  uint16_t total = 0;  // counts up with the counter
  std::array<uint8_t, 3> wingman_status{};
  bool tally_running = false;
  bool bonus_credit = false;

  bool operator==(const StageResultsState&) const = default;
};

// The planet briefing text.
struct BriefingState {
  bool active = false;
  uint8_t shown_1 = 0;  // characters shown of each text block
  uint8_t shown_2 = 0;
  uint32_t text_1 = 0;  // console addresses of the two text blocks
  uint32_t text_2 = 0;

  bool operator==(const BriefingState&) const = default;
};

// The planet map's zoom onto the chosen planet.
struct PlanetPresentationState {
  bool capture_planet = false;
  uint8_t capture_frames = 0;              // 0-31
  std::array<int16_t, 4> planet_box{};     // left, top, right, bottom
  bool mask_valid = false;                 // the caller's: it fills planet_mask, then sets this
  std::array<uint32_t, 32> planet_mask{};  // bit c of row r: pixel (c, r) of the planet picture
  bool zoomed = false;
  uint8_t fade_level = 0;
  bool closing = false;
  uint8_t closing_frames = 0;  // 0-31

  bool operator==(const PlanetPresentationState&) const = default;
};

// Sixteen console colours (BGR555).
using PaletteWords = std::array<uint16_t, 16>;

}  // namespace zorvane::simulation
