// The CPU-prepared model sources that the two eyes of a stereo frame share. The left and right
// lists hold the same models in the same order, moved sideways only, so a tree, a projection, the
// faces and a ray topology prepared for one eye serve the other: each distinct source is prepared
// once, within a byte budget, and both eyes' records point at it. A source over the budget is not
// kept; its records keep preparing their own.
#pragma once

#include <cstdint>
#include <deque>
#include <span>

#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/gpu/packing/packed_projection.h"
#include "render/scene/draw_records.h"

namespace zorvane::render {

// Owns the sources it prepares at fixed addresses (deques never move their elements when they
// grow at the end); the records hold plain pointers to them, so it must outlive every use of the
// two lists.
class StereoSourceTopologies {
 public:
  // Clears the five shared-source slots of every model record of both lists, then prepares and
  // assigns the shared ones. Throws std::runtime_error when the lists do not pair up ("Stereo
  // source recordings differ in length", "Stereo source draw kinds differ", "Stereo source
  // topology policies differ", "Stereo projection source policies differ", "Stereo native
  // source prescaling differs") and passes the packers' exceptions on; on any exception no
  // record keeps a pointer into this object.
  StereoSourceTopologies(std::span<GpuDrawRecord> left, std::span<GpuDrawRecord> right,
                         uint64_t budget, bool share_projection, bool share_faces, bool share_rays);
  StereoSourceTopologies(const StereoSourceTopologies&) = delete;
  StereoSourceTopologies& operator=(const StereoSourceTopologies&) = delete;

  const std::deque<PreparedBspSource>& topologies() const { return topologies_; }
  const std::deque<PreparedProjectionSource>& projections() const { return projections_; }
  const std::deque<PreparedFacesSource>& faces() const { return faces_; }
  const std::deque<PreparedRayTopology>& ray_topologies() const { return ray_topologies_; }
  // Model records given a shared source of each kind (two per shared pair for topologies and
  // projections).
  uint64_t topology_users() const { return topology_users_; }
  uint64_t projection_users() const { return projection_users_; }
  uint64_t faces_users() const { return faces_users_; }
  uint64_t ray_users() const { return ray_users_; }
  // The storage of every source kept, charged against the budget.
  uint64_t used_bytes() const { return used_bytes_; }

 private:
  struct Entry;
  struct ProjectionEntry;
  struct RayUsers;
  class ResetOnFailure;
  class Builder;

  // Destroyed in reverse: ray topologies, faces, projections, then the trees they point at.
  std::deque<PreparedBspSource> topologies_;
  std::deque<PreparedProjectionSource> projections_;
  std::deque<PreparedFacesSource> faces_;
  std::deque<PreparedRayTopology> ray_topologies_;
  uint64_t topology_users_ = 0;
  uint64_t projection_users_ = 0;
  uint64_t faces_users_ = 0;
  uint64_t ray_users_ = 0;
  uint64_t used_bytes_ = 0;
};

}  // namespace zorvane::render
