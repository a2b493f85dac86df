// The immutable inputs of one recorded frame's model draws (prepared projection, tree, billboard
// texture, faces and ray topology), uploaded once and shared by both eyes of the stereo scene:
// `prepare` lays every distinct source's arrays out as streams in one staging buffer and gives
// each stream its own read-only storage buffer, `enqueue` records the single copy pass, and the
// model driver binds the packets' buffers instead of uploading the same bytes again.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/gpu/device/device_binding.h"
#include "render/gpu/device/gpu_status.h"
#include "render/gpu/geometry/gpu_upload_info.h"

namespace zorvane::assets {
struct TextureImage;
}

namespace zorvane::render {

class PreparedProjectionSource;
class PreparedBspSource;
class PreparedFacesSource;
class PreparedRayTopology;

inline constexpr uint32_t kSourcePoolBudgetLimit = 8u << 20;
inline constexpr uint32_t kSourcePoolRequestLimit = 16384;
inline constexpr uint32_t kSourcePoolStreamLimit = 2048;

// The sources of one draw; identical pointers in different requests are uploaded once.
struct GpuModelSourceRequest {
  const PreparedProjectionSource* projection = nullptr;
  const PreparedBspSource* topology = nullptr;
  const assets::TextureImage* billboard_texture = nullptr;
  const PreparedFacesSource* faces = nullptr;
  const PreparedRayTopology* ray_topology = nullptr;
};

// The buffers of a packet, by role.
enum class PreparedStream : uint32_t {
  kProjectionVertices = 0,
  kProjectionVisibility = 1,
  kTopologyNodes = 2,
  kTopologyFaceList = 3,
  kTexture = 4,
  kCorners = 5,
  kPolygons = 6,
  kMaterials = 7,
  kTexels = 8,
  kRayTriangles = 9,
  kRayCorners = 10,
};
inline constexpr size_t kPreparedStreamCount = 11;

// One request's uploaded streams. The texture and the texels give their padded size; absent
// sources and streams have no buffer and size 0.
struct GpuPreparedModelSource {
  SDL_GPUDevice* device = nullptr;
  const PreparedProjectionSource* projection_source = nullptr;
  const PreparedBspSource* topology_source = nullptr;
  const assets::TextureImage* billboard_texture = nullptr;
  const PreparedFacesSource* faces_source = nullptr;
  const PreparedRayTopology* ray_topology = nullptr;
  std::array<SDL_GPUBuffer*, kPreparedStreamCount> buffers{};
  std::array<uint32_t, kPreparedStreamCount> sizes{};
  const uint8_t* uploaded = nullptr;  // the pool's flag: 1 once its copy pass is recorded

  SDL_GPUBuffer* buffer(PreparedStream role) const { return buffers[static_cast<size_t>(role)]; }
  uint32_t size(PreparedStream role) const { return sizes[static_cast<size_t>(role)]; }
};

// One stream of the pool's layout: bytes of a source and their size padded to 4 (4 for 0 to 4).
struct SourceStream {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  uint32_t padded = 0;
};

// The stream layout of a request list: the distinct streams in order and, per request, the
// stream index of each packet role (kSourceStreamAbsent for none).
inline constexpr uint32_t kSourceStreamAbsent = 0xFFFFFFFFu;
struct SourceStreamLayout {
  std::vector<SourceStream> streams;
  std::vector<std::array<uint32_t, kPreparedStreamCount>> requests;
  uint64_t total_padded = 0;
};

// Lays out the streams of `requests` within `budget` bytes; needs no GPU. Throws
// std::length_error "Immutable stereo source upload budget exhausted" past 2,048 streams or the
// budget, std::runtime_error "Incomplete immutable billboard texture" and "Immutable ray upload
// does not match its face source".
SourceStreamLayout plan_source_streams(std::span<const GpuModelSourceRequest> requests,
                                       uint32_t budget);

class GpuModelSourcePool {
 public:
  GpuModelSourcePool();
  ~GpuModelSourcePool();
  GpuModelSourcePool(const GpuModelSourcePool&) = delete;
  GpuModelSourcePool& operator=(const GpuModelSourcePool&) = delete;

  // Stages the sources of `requests`; true when streams were staged. Invalid arguments give
  // false without a status change.
  bool prepare(SDL_GPUDevice* device, std::span<const GpuModelSourceRequest> requests,
               uint32_t budget);
  // Records the copy pass of the staged streams once per `prepare`.
  bool enqueue(SDL_GPUCommandBuffer* command_buffer);
  std::span<const GpuPreparedModelSource> packets() const;
  GpuUploadInfo upload_info() const;
  // Forgets the frame's packets and pending copies; the buffers stay for the next frame.
  void end_recording();

  const std::string& status() const { return status_.text(); }
  void release_device();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  GpuStatus status_;
  DeviceBinding binding_;
};

}  // namespace zorvane::render
