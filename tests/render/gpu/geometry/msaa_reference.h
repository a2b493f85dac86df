// The CPU reference of the MSAA passes, written from the rules of face packing and of sample
// coverage and resolve: each face becomes its block of coverage records, each pixel's samples
// start from the background and take the colour of the front-most record covering them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/gpu/geometry/gpu_msaa.h"
#include "tests/render/gpu/geometry/msaa_kit.h"

namespace zorvane::render::testing {

// The records and kinds of the scene's faces, 128 records per face.
struct MsaaPacked {
  std::vector<MsaaTriangle> records;
  std::vector<uint32_t> kinds;
};
MsaaPacked reference_pack(const MsaaScene& scene);

// The resolved RGBA8 picture of the scene over a background of one colour.
std::vector<uint8_t> reference_msaa(const MsaaScene& scene, uint32_t width, uint32_t height,
                                    uint32_t samples, std::array<uint8_t, 4> background);

}  // namespace zorvane::render::testing
