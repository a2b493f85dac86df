// The console effects and host overlays as the GPU effects chain draws them on the native road:
// the colour disk, the frame-rate digits and the confirmation panel become fixed-size records of
// the chain's settings. The chain's integer circle arithmetic and its 768-byte overlay masks bound
// what it can take; a frame that needs more (or whose dim exclusion lies elsewhere than the scene
// layer) is not representable and is composed on the CPU instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app/window/console_colour_effects.h"
#include "app/window/presentation_effects.h"
#include "render/post/layer_composite.h"
#include "render/scene/gpu_effect_settings.h"
#include "render/software/framebuffer.h"
#include "simulation/game/game_host_records.h"

namespace zorvane::app {

// The largest radius, and the largest |centre| + frame side, the chain's circle takes exactly.
inline constexpr uint64_t kNativeCircleLimit = 0xFFFFF;
// Logical pixels of one 1-bit overlay mask (768 bytes).
inline constexpr uint64_t kNativeOverlayMaskPixels = 6144;

// A 5-bit colour component of the disk, expanded to 8 bits and scaled by the master brightness
// (above 15 counts as 15), back in 5-bit units: 0-31.
uint8_t circle_colour_value(uint8_t component, uint8_t master_brightness);

// True when a circle of `radius` physical pixels centred at (centre_x, centre_y) on a width x
// height frame stays within the chain's exact integer range.
bool native_circle_fits(uint64_t radius, int64_t centre_x, int64_t centre_y, uint64_t width,
                        uint64_t height);

struct NativeCircle {
  bool active = false;  // the disk is drawn this frame (circle_drawn)
  bool fits = true;     // false only for an active disk out of range
  // The chain's record: set only for an active disk that fits.
  std::optional<render::GpuCircle> circle{};
};

// The disk in physical pixels of a frame of width x height at `scale` (0 counts as 1): centre and
// radius scaled, the clip rectangle scaled (the whole frame without a clip), the colour scaled by
// the master brightness, subtract, half and every-pixel from bits 7, 6 and 4 of the layer mask.
NativeCircle native_circle(const simulation::CircleEffectState& circle, const CircleClip& clip,
                           uint8_t master_brightness, uint32_t width, uint32_t height,
                           uint32_t scale);

// `overlay` as the chain's 1-bit mask at logical (x, y): bit i is set when logical pixel i (row
// major) holds a non-zero index. Nothing when it has more than 6144 logical pixels.
std::optional<render::HostOverlay> native_overlay_mask(const render::Framebuffer& overlay,
                                                       int32_t x, int32_t y);

// Where the confirmation panel's top-left logical pixel goes: centred on the frame.
std::array<int32_t, 2> confirmation_origin(const render::Framebuffer& frame,
                                           const render::Framebuffer& panel);

// The dim exclusion frame, when there is one, lies where the scene layer is placed.
bool dim_placement_matches(const DimRequest& dim, const render::LayerCompositeSettings& layer);

struct NativeEffectInputs {
  NativeCircle circle;
  std::optional<render::HostOverlay> fps_counter{};   // slot 0: with a drop shadow
  std::optional<render::HostOverlay> confirmation{};  // slot 1: in a box
  // False: the chain cannot draw this frame's effects; the frame takes the CPU road.
  bool representable = true;
};

NativeEffectInputs native_effect_inputs(const render::Framebuffer& frame,
                                        const simulation::CircleEffectState& circle,
                                        const PresentationEffects& effects,
                                        const render::LayerCompositeSettings& layer);

// The trace line of a wipe frame whose effects are not representable (without the newline).
std::string native_wipe_fallback_line(const simulation::CircleEffectState& circle,
                                      const PresentationEffects& effects, uint8_t model_layer);

}  // namespace zorvane::app
