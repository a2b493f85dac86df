// The GPU effects chain's description of one native frame: the user's effect options as the
// software presentation applies them, and the console effects, overlays and wipes the chain draws
// itself on the native road. Pure: no GPU work.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/window/native_effect_inputs.h"
#include "app/window/presentation_effects.h"
#include "app/window/presentation_settings.h"
#include "render/scene/gpu_effect_settings.h"
#include "render/scene/gpu_environment_settings.h"
#include "render/scene/gpu_raster_output.h"
#include "render/scene/resident_shadow_mask.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "simulation/game/game_host_records.h"

namespace zorvane::app {

// What the native settings take besides the options and the frame's request.
struct NativeSettingsFrame {
  const render::Framebuffer& frame;
  const NativeEffectInputs& inputs;
  bool sdl_gpu_renderer = true;
  // The isolated sources rendered resident this frame (overlay, text), with their device.
  std::array<std::optional<render::GpuRasterOutput>, 2> isolated{};
  // The palette as the chain's overlay words (R, G, B, A from the low byte up).
  std::span<const uint32_t> overlay_palette{};
  // The resident mask the frame's shadow owner names, when one of the window's passes holds it.
  std::optional<render::ResidentShadowMask> owner_shadow{};
  // The window's copy of the environment's backdrop picture for the chain; null: no picture.
  render::EnhancedBackdropUpload* backdrop = nullptr;
};

// The stage of a frame this build's native description does not carry, or empty: such a frame is
// presented through the CPU road, which draws every stage. `owner_shadow_found`: the mask the
// frame's shadow owner names is resident in one of the window's passes.
std::string_view native_unsupported_stage(const PresentationEffects& effects,
                                          bool owner_shadow_found);

// The chain's description: the options' effects (smoothing, the effect selections, persistence,
// exposure, bloom, anti-aliasing, filter, lighting, tone and the shadow mask), the environment
// request with its backdrop picture, and the native members (circle, isolated overlays, spotlight
// and dim, host overlays, setup overlay, fade, fixed colour and the window wipe). The output
// textures and fog are left to the caller.
render::GpuEffectSettings native_effect_settings(const PresentationSettings& settings,
                                                 const PresentationEffects& effects,
                                                 const NativeSettingsFrame& frame);

// The palette as overlay words.
std::vector<uint32_t> overlay_palette_words(std::span<const render::Rgba8> palette);

}  // namespace zorvane::app
