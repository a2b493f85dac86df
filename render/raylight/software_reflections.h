// Ray-traced mirror reflections of the models of a software frame. For model pixels that still
// show the surface recorded in the surface buffer, the view ray is reflected at the caster it
// meets and traced on through the scene; the colour found (a coloured caster, the ground seen
// through the background image, or the sky) is blended into the RGBA frame. One trace serves
// the pixels of a block that show the same surface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/shadows/ray_records.h"
#include "render/shadows/scene.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "render/software/surface_buffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

struct SoftwareReflectionSettings {
  // The projection of the surface buffer's pixel grid; focal_y 0 means focal_x.
  shadows::Camera camera;
  // Frame pixel (x, y) is surface pixel (x - offset_x, y - offset_y).
  int32_t offset_x = 0;
  int32_t offset_y = 0;
  // Block size: 1 -> 4 x scale pixels, 2 -> 2 x scale, other -> 1 x scale; 0 turns the pass off.
  uint32_t quality = 0;
  uint32_t strength = 0;  // percent, above 100 counts as 100; 0 turns the pass off
  uint32_t material = 0;  // tint: 0 none, 1 the surface's own colour, 2 and 3 fixed warm tints
  std::optional<shadows::ReceiverPlane> receiver;  // ground that reflected rays may meet
};

// Leaves `rgba` untouched unless the pass is on, the dirty rectangle is not empty, the palette
// has 256 entries, the frame has its tags and every plane (frame, background, surface buffer,
// RGBA) has the size its dimensions say, and the projection is finite with positive focal
// lengths. Block rows run on `workers` when given.
void apply_software_reflections(const shadows::Scene& scene, const SurfaceBuffer& surfaces,
                                const Framebuffer& frame, const Framebuffer* background,
                                std::span<const Rgba8> palette, std::vector<uint8_t>& rgba,
                                SoftwareReflectionSettings settings, RowWorkers* workers);

}  // namespace zorvane::render
