// What a scripted test run learns from the scenery stage on its final frame: where the traced
// shadows fall (on models or on the ground), the shadow mask as a grey picture, and how the
// enhanced terrain was drawn (printed when the run ends).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/driver/frame/gpu_trace_switch.h"
#include "app/window/ray_trace_switch.h"
#include "diagnostics/trace.h"
#include "render/shadows/ray_records.h"

namespace zorvane::render::shadows {
class Scene;
}

namespace zorvane::app {

// Test runs only: the GPU mask checked against the CPU's on the final frame.
inline diagnostics::EnvironmentSwitch kShadowReference{"ZORVANE_TEST_SHADOW_REFERENCE"};

// The stage's share of the test-run switches, and the development switches that turn GPU
// shadow back ends off in any run.
struct SceneryDiagnostics {
  bool test_run = false;
  uint64_t frame_limit = 0;
  std::optional<std::filesystem::path> shadow_mask;  // ZORVANE_TEST_SHADOW_MASK
  bool force_portable_shadows = false;               // ZORVANE_TEST_FORCE_PORTABLE_SHADOWS
  bool stereo_shadow_download = false;    // ZORVANE_TEST_STEREO_SHADOW_DOWNLOAD: both eyes' masks
  bool disable_dxr = false;               // ZORVANE_DISABLE_DXR
  bool disable_portable_shadows = false;  // ZORVANE_DISABLE_PORTABLE_SHADOWS

  // The test run's last presented frame (frames count from 0 over all its runs).
  bool final_frame(uint64_t frame) const {
    return test_run && frame_limit != 0 && frame + 1 == frame_limit;
  }
};
// Every shadowed mask pixel, by what its camera ray meets first: a caster of the scene (a model
// or a terrain patch) or nothing, so the ground. The scene must be built.
struct ShadowReceivers {
  uint64_t ground = 0;
  uint64_t model = 0;
};
ShadowReceivers classify_shadow_receivers(const render::shadows::Scene& scene,
                                          const render::shadows::Camera& camera,
                                          std::span<const uint8_t> mask);
std::string shadow_receivers_line(const ShadowReceivers& receivers);

// The mask as an 8-bit grey picture of the ray image's size (entry i is grey i). Throws as
// render::write_bmp does.
void write_shadow_mask(std::span<const uint8_t> mask, uint32_t width, uint32_t height,
                       const std::filesystem::path& path);

// How far a mask differs from the CPU reference mask of the same ray image: the texels that
// differ (a texel missing from `other` differs by the reference's value), of how many, and the
// largest difference.
struct MaskComparison {
  uint64_t differing = 0;
  uint64_t total = 0;
  uint32_t max_delta = 0;
};
MaskComparison compare_shadow_masks(std::span<const uint8_t> reference,
                                    std::span<const uint8_t> other);
// "shadow-reference: differing=d/t max_delta=m light=x,y,z": a GPU mask against the CPU's.
std::string shadow_reference_line(const MaskComparison& comparison,
                                  const render::shadows::Vec3& light);
// The CPU mask against one made from rounded inputs, under `topic`
// ("shadow-float-geometry-reference", "shadow-float-camera-plane-reference",
// "shadow-float-upload-reference").
std::string shadow_reference_line(std::string_view topic, const MaskComparison& comparison);

// The enhanced terrain of the final frame.
struct TerrainRecord {
  uint32_t material = 0;
  uint64_t patches = 0;
  uint64_t submissions = 0;  // one draw per patch on the software road
};
std::string enhanced_terrain_line(const TerrainRecord& record);

}  // namespace zorvane::app
