// The shadow mask laid over the expanded frame, and where the mask comes from: the CPU mask of
// the frame, or the resident mask of the GPU shadow pass that drew this frame's shadows, read
// back. A GPU mask that cannot be had costs this frame its shadows, never the program.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/window/presentation_effects.h"
#include "render/software/framebuffer.h"

namespace zorvane::app {

// Darkens every pixel tagged model, background, textured or alternate model by its mask texel m:
// each channel c becomes c x (255 - m) / 255. Texels are looked up through `geometry` and bounded
// by it and by the mask's own size: a pixel that maps outside reads nothing and stays. A frame
// without tags, or an RGBA plane of another size, is left alone.
void apply_shadow_mask(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                       std::span<const uint8_t> mask, const ShadowMaskGeometry& geometry);

// A GPU shadow back-end as the presentation sees it: the identity of its current output and a
// read-back of its mask (false on failure, with the reason in `status`).
struct GpuShadowSource {
  std::function<std::optional<uint64_t>()> identity;
  std::function<bool(std::vector<uint8_t>& mask)> readback;
  std::function<std::string()> status;
};

// Finds this frame's mask: with a shadow owner, the first source (in the order given) whose
// identity matches reads its mask into `scratch`; otherwise the CPU mask. When no source matches
// or the read-back fails, the frame has no shadows: one warning goes out per `warned` flag
// ("GPU shadow fallback has no matching owner", "GPU shadow fallback readback failed: " + status)
// and the result is empty.
std::span<const uint8_t> resolve_shadow_mask(const PresentationEffects& effects,
                                             std::span<const GpuShadowSource> sources,
                                             std::vector<uint8_t>& scratch, bool& warned);

}  // namespace zorvane::app
