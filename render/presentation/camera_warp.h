// Applies a camera-response pose to a presented frame: the picture turns by the pose and zooms
// just enough that no border uncovered by the turn shows. The GPU effects chain uses the same
// matrix and crop, so both roads agree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/presentation/camera_response.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

using CameraMatrix = std::array<double, 9>;  // row-major

// The largest zoom the crop search may choose.
inline constexpr double kMaxCameraZoom = 1.25;

CameraMatrix camera_response_matrix(const CameraResponsePose& pose);

// The smallest zoom from 1 to 1.25 at which every corner of the output maps inside the source
// (bisected to 24 steps); none when even 1.25 leaves a border, or the frame is a line or less.
std::optional<double> camera_response_crop(uint32_t width, uint32_t height, double focal_x,
                                           double focal_y, const CameraMatrix& matrix);

// Turns and zooms the RGBA `source` into `output` with bilinear sampling. A zero pose copies the
// source. False, and `output` untouched, for unusable input or a pose no zoom up to 1.25 can
// crop; the caller then presents the frame unwarped. `output` may be the source's own storage.
// `workers` may be null.
bool apply_camera_response(std::span<const uint8_t> source, std::vector<uint8_t>& output,
                           uint32_t width, uint32_t height, double focal_x, double focal_y,
                           const CameraResponsePose& pose, RowWorkers* workers = nullptr);

}  // namespace zorvane::render
