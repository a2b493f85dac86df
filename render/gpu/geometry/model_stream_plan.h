// What one model draw uploads: its eighteen storage-buffer streams, which of them a prepared
// packet supplies, and, inside an upload batch, which are unchanged since the draw before and
// need no copy. Planned on the CPU alone; ModelStreamUpload carries the plan out on the GPU.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/gpu/geometry/gpu_upload_info.h"

namespace zorvane::render {

inline constexpr size_t kModelStreamCount = 18;
inline constexpr uint64_t kModelUploadBudget = 256ull << 20;
// Above this a batched draw copies every stream without comparing.
inline constexpr uint64_t kModelBatchReuseLimit = 1ull << 20;
inline constexpr uint32_t kModelMinimumStreamBytes = 4;
inline constexpr uint64_t kNativeInlineUniformBytes = 96;
inline constexpr uint64_t kContinuousInlineUniformBytes = 496;

enum class ModelStream : uint32_t {
  kVertices = 0,
  kPoses = 1,
  kVisibility = 2,
  kBspNodes = 3,
  kBspFaceList = 4,
  kTree = 5,
  kCorners = 6,
  kPolygons = 7,
  kMaterials = 8,
  kTexels = 9,
  kProjectionParameters = 10,
  kNormals = 11,  // or the axis index list on the axis road
  kWarpShading = 12,
  kDepthTables = 13,
  kWarpLookup = 14,
  kWarpTextures = 15,
  kWarpCoordinates = 16,
  kAxisNormals = 17,
};

template <typename Value>
using ModelStreamArray = std::array<Value, kModelStreamCount>;

// The streams of one draw: each one's bytes and size. A size may pass the bytes given (the
// texels are at least 4 bytes): the rest is copied as zeros.
struct ModelUploadDraw {
  ModelStreamArray<const uint8_t*> data{};
  ModelStreamArray<uint32_t> lengths{};  // bytes at `data`
  ModelStreamArray<uint32_t> sizes{};
  bool inline_poses = false;
  bool continuous = false;  // the inline poses' form
  uint64_t inline_pose_bytes = 0;

  void set(ModelStream stream, const void* bytes, uint32_t length, uint32_t size) {
    const auto index = static_cast<size_t>(stream);
    data[index] = static_cast<const uint8_t*>(bytes);
    lengths[index] = length;
    sizes[index] = size;
  }
  void set(ModelStream stream, const void* bytes, uint32_t size) { set(stream, bytes, size, size); }
};

// The sources a draw was packed from, compared with a prepared packet's.
struct ModelUploadSources {
  const PreparedProjectionSource* projection_source = nullptr;         // the one the draw names
  const PreparedProjectionSource* packed_projection_source = nullptr;  // the packed projection's
  const PreparedBspSource* bsp_source = nullptr;
  bool local_bsp = false;  // the draw packed its own tree
  const PreparedFacesSource* faces_source = nullptr;
};

// Which packet buffer stands in for which stream: the projection's vertices and visibility faces,
// the tree's nodes and face list, the four face arrays. Never the poses (stream 1): they are the
// draw's own.
struct PreparedStreamRole {
  PreparedStream packet;
  ModelStream stream;
};
inline constexpr std::array<PreparedStreamRole, 2> kPreparedProjectionRoles{{
    {PreparedStream::kProjectionVertices, ModelStream::kVertices},
    {PreparedStream::kProjectionVisibility, ModelStream::kVisibility},
}};
inline constexpr std::array<PreparedStreamRole, 2> kPreparedTopologyRoles{{
    {PreparedStream::kTopologyNodes, ModelStream::kBspNodes},
    {PreparedStream::kTopologyFaceList, ModelStream::kBspFaceList},
}};
inline constexpr std::array<PreparedStreamRole, 4> kPreparedFacesRoles{{
    {PreparedStream::kCorners, ModelStream::kCorners},
    {PreparedStream::kPolygons, ModelStream::kPolygons},
    {PreparedStream::kMaterials, ModelStream::kMaterials},
    {PreparedStream::kTexels, ModelStream::kTexels},
}};

// The packet's buffers that replace the draw's streams (null where the draw uploads its own):
// only from a packet on `device` whose pool has uploaded, only for the sources the draw shares
// with it, and only where the recorded size equals the stream's.
ModelStreamArray<SDL_GPUBuffer*> prepared_stream_buffers(const GpuPreparedModelSource* packet,
                                                         SDL_GPUDevice* device,
                                                         const ModelUploadSources& sources,
                                                         const ModelStreamArray<uint32_t>& sizes);

// The previous upload of a batch: its stream bytes back to back in stream order, its sizes and
// which streams it carried (non-empty and not prepared).
struct ModelUploadHistory {
  std::vector<uint8_t> shadow;
  ModelStreamArray<uint32_t> sizes{};
  ModelStreamArray<bool> present{};
  bool valid = false;
};

enum class StreamAction : uint8_t {
  kEmpty = 0,     // nothing to upload
  kCopy = 1,      // copied from the draw's bytes
  kReused = 2,    // the stream buffer already holds these bytes
  kPrepared = 3,  // a packet's buffer is bound instead
};

struct ModelUploadPlan {
  ModelStreamArray<StreamAction> actions{};
  ModelStreamArray<uint64_t> offsets{};  // of each stream in the back-to-back layout
  uint64_t total = 0;
  GpuUploadInfo info;  // every word but the staging bytes
};

// Throws std::runtime_error "GPU model upload exceeds budget" past 256 MiB.
uint64_t model_upload_total(const ModelStreamArray<uint32_t>& sizes);

// Plans the copies of `draw`; `prepared` marks the streams a packet supplies. Inside a batch a
// draw of at most 1 MiB whose sizes equal the valid previous upload's copies only the streams
// whose bytes differ from the shadow copy.
ModelUploadPlan plan_model_upload(const ModelUploadDraw& draw,
                                  const ModelStreamArray<bool>& prepared,
                                  const ModelUploadHistory& history, bool batch);

// After the copies: inside a batch keeps the copied bytes in the shadow copy for the next draw,
// else marks the history invalid.
void remember_model_upload(const ModelUploadDraw& draw, const ModelUploadPlan& plan, bool batch,
                           ModelUploadHistory& history);

// Copies the bytes of `stream` (zeros past the draw's bytes) to `target`.
void copy_model_stream(const ModelUploadDraw& draw, size_t stream, uint8_t* target);

}  // namespace zorvane::render
