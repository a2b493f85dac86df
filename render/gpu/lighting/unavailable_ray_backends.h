// The ray-tracing back-ends that exist only on other platforms: a Direct3D 12 shadow tracer, the
// ray tracing of SDL's Direct3D 12 device, and a Vulkan ray-query option of the GPU renderer.
// Here each is a small object with the interface the callers use that answers "unavailable":
// no support, false from every render, empty outputs. The callers (the window, the frame
// assembly, the options menu) then take the portable or CPU paths.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/gpu/lighting/ray_reflection_history.h"
#include "render/gpu/lighting/resident_reflection.h"
#include "render/scene/resident_shadow_mask.h"
#include "render/shadows/ray_records.h"
#include "render/shadows/ray_water.h"
#include "render/shadows/scene.h"

namespace zorvane::render::shadows {

// What one pass of the Direct3D 12 tracer did; every render call resets it.
struct DxrStatistics {
  uint32_t passes = 0;
  uint64_t rays = 0;
  uint64_t triangles = 0;
  double milliseconds = 0;
};

// Geometry shared with another API; all zero here but the vertex stride.
struct DxrSharedGeometry {
  uint64_t vertex_handle = 0;
  uint64_t index_handle = 0;
  uint32_t vertex_stride = 16;
  uint32_t triangle_count = 0;
};

class DxrShadows {
 public:
  // The adapter's 8-byte identifier is ignored.
  explicit DxrShadows(std::optional<std::array<uint8_t, 8>> adapter = std::nullopt);
  ~DxrShadows();
  DxrShadows(const DxrShadows&) = delete;
  DxrShadows& operator=(const DxrShadows&) = delete;

  bool available() const { return false; }
  static bool hardware_supported() { return false; }
  const std::string& status() const;

  // Resets the statistics; the mask is left as it is.
  bool render(const Scene& scene, const Camera& camera, const Vec3& light,
              const std::optional<ReceiverPlane>& receiver, std::vector<uint8_t>& mask);
  // Empties the output.
  bool readback_resident(std::vector<uint8_t>& output);
  DxrSharedGeometry prepare_shared_geometry(uint32_t triangles) const;
  uint64_t export_geometry_handle() const { return 0; }
  uint64_t export_geometry_completion_handle() const { return 0; }
  uint64_t export_ready_fence_handle() const { return 0; }
  uint64_t export_resident_handle() const { return 0; }
  uint64_t wait_for_geometry(uint64_t) const { return 0; }
  bool work_complete() const { return true; }
  uint64_t last_backdrop_upload_bytes() const { return 0; }
  uint64_t working_image_bytes() const { return 0; }

  DxrStatistics statistics;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The reflection request of a native back-end, in what this platform can describe of it.
struct NativeReflectionRequest {
  const Camera* camera = nullptr;
  std::optional<ReceiverPlane> receiver;
  const RayWater* water = nullptr;
  bool ground_only = false;
  const RayReflectionHistory* history = nullptr;
};

class SdlDxrShadows {
 public:
  explicit SdlDxrShadows(bool stereo = false);
  ~SdlDxrShadows();
  SdlDxrShadows(const SdlDxrShadows&) = delete;
  SdlDxrShadows& operator=(const SdlDxrShadows&) = delete;

  const std::string& status() const;
  bool stereo() const { return stereo_; }
  // Adds nothing to a renderer's Vulkan options.
  static bool request_vulkan_interop(SDL_PropertiesID properties);
  ResidentShadowMask output() const;
  ResidentReflection reflection_output() const;
  // Clear the outputs and answer false.
  bool render_resident(SDL_GPUDevice* device, const Scene& scene, const Camera& camera,
                       const Vec3& light, const std::optional<ReceiverPlane>& receiver);
  bool render_reflections(SDL_GPUDevice* device, const NativeReflectionRequest& request);
  bool readback(std::vector<uint8_t>& output);
  bool native_work_complete() const { return true; }
  uint64_t working_image_bytes() const { return 0; }
  // Replace the implementation with a fresh one.
  bool try_release_device();
  void release_device();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool stereo_;
};

// The Vulkan ray-query option of the GPU renderer.
struct VulkanRayQuery {
  bool available = false;
  std::string status = "Vulkan ray query unavailable";
};

// Adds nothing to a renderer's Vulkan options: false.
bool request_vulkan_ray_query(SDL_PropertiesID properties);
VulkanRayQuery query_vulkan_ray_query(void* device);

}  // namespace zorvane::render::shadows
