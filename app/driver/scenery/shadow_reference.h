// The shadow-reference checks of a test run: a GPU-made mask against the CPU mask of the same
// scene, and the CPU mask against masks made from the rounded inputs a GPU pass works with (the
// casters in single precision, the camera and the ground plane in single precision, and the
// casters rebuilt from the packed records the GPU passes upload). Each comparison is one line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "render/shadows/ray_records.h"
#include "render/shadows/scene.h"
#include "render/workers/row_workers.h"

namespace zorvane::app {

// The scene must be built.
std::vector<std::string> shadow_reference_lines(
    const render::shadows::Scene& scene, const render::shadows::Camera& camera,
    const render::shadows::Vec3& light,
    const std::optional<render::shadows::ReceiverPlane>& receiver,
    std::span<const uint8_t> gpu_mask, render::RowWorkers* workers);

}  // namespace zorvane::app
