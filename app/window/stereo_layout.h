// How the two eyes of a stereo frame make one picture, per STEREO_OUTPUT: each eye's rectangle in
// the pack texture and the pack's size (side by side, top and bottom, crossview), or the overlay
// drawer's target and rectangle (interlaced and anaglyph), then the logical presentation the
// picture is shown with.
#pragma once

#include <SDL3/SDL_render.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "render/gpu/scene/stereo_pack_layout.h"

namespace zorvane::app {

struct StereoLayout {
  // The stereo failure's text when the eyes cannot be laid out; empty on success.
  std::string_view failure;
  // Modes 1-4 and 8: each eye's rectangle in the pack.
  std::optional<render::StereoPackLayout> eyes{};
  bool linear = false;  // eyes squeezed to half a side are scaled linearly, others nearest
  // Modes 5-7: the overlay drawer mixes the eyes; 5 and 6 inside the display rectangle.
  bool overlay = false;
  std::optional<std::array<float, 4>> overlay_rect{};
  uint32_t pack_width = 0;
  uint32_t pack_height = 0;
};

struct StereoLayoutInput {
  uint32_t mode = 0;   // STEREO_OUTPUT 1-8
  uint32_t width = 0;  // the stereo texture size: each eye's picture
  uint32_t height = 0;
  // The renderer's output size, which modes 5 and 6 are drawn at; nothing when it is unknown.
  std::optional<std::array<uint32_t, 2>> output{};
  uint32_t logical_width = 0;  // the canvas, for the display aspect of modes 5 and 6
  uint32_t logical_height = 0;
};

// Fails with "packing dimensions" for an empty eye, a side a mode cannot split or double, or a
// mode outside 1-8, and with "physical output size" for modes 5 and 6 without an output of at
// least 1 x 1.
StereoLayout stereo_layout(const StereoLayoutInput& input);

// The largest rectangle of the display aspect (logical_presentation_size) centred in a pack_width x
// pack_height target.
std::array<float, 4> stereo_display_rect(uint32_t pack_width, uint32_t pack_height,
                                         uint32_t logical_width, uint32_t logical_height);

struct StereoLogicalPresentation {
  uint32_t width = 0;
  uint32_t height = 0;
  SDL_RendererLogicalPresentation fit = SDL_LOGICAL_PRESENTATION_LETTERBOX;
};

// The logical presentation of the stereo picture: the display width (doubled for full side by
// side and crossview) by the logical height (doubled for full top and bottom); none for the
// interlaced modes, which are drawn at the output's own size; else the window's fit.
StereoLogicalPresentation stereo_logical_presentation(uint32_t mode, uint32_t logical_width,
                                                      uint32_t logical_height,
                                                      bool integer_scaling);

}  // namespace zorvane::app
