/*
 * Fills the shared-source slots of two paired draw lists in stages that build on each other. The
 * constructor clears the slots and walks both lists by index, giving each pair a tree and, if
 * asked, a projection. Faces sources are then built from the trees, and ray topologies from the
 * faces, so the stages cannot be reordered. The lookup maps live in a builder that ends with the
 * constructor, while the sources, the user counts and the bytes used stay in the owner. Every
 * stage draws on the same budget, so earlier ones can leave nothing for later ones.
 */
#include "render/gpu/scene/stereo_source_topologies.h"

#include <array>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace zorvane::render {
namespace {

// Clears the shared-source pointers of every model record of `list`; `prepared` also the pool
// packet, which only the source recording sets.
void topology_clear_slots(std::span<GpuDrawRecord> list, bool prepared) {
  for (GpuDrawRecord& record : list) {
    if (auto* model = std::get_if<GpuModelDraw>(&record)) {
      model->bsp_source = nullptr;
      model->projection_source = nullptr;
      if (prepared) model->prepared_source = nullptr;
      model->faces_source = nullptr;
      model->ray_topology = nullptr;
    }
  }
}

}  // namespace

// A projection prepared for one (frame, continuous, scale) key; null when it did not fit.
struct StereoSourceTopologies::ProjectionEntry {
  uint64_t frame_key = 0;
  // Compared only for a projection that is scale sensitive and not continuous.
  double pose_scale = 0;
  bool continuous = false;
  bool scale_sensitive = false;
  const PreparedProjectionSource* source = nullptr;
};

// What one shape has prepared: a tree per explosion state (0 intact, 1 exploding), tried once
// each, its projections and its faces sources.
struct StereoSourceTopologies::Entry {
  std::array<const PreparedBspSource*, 2> topology{};
  std::array<bool, 2> tried{};
  std::vector<ProjectionEntry> projections;
  std::vector<const PreparedFacesSource*> faces;
};

// The ray casters drawing one faces source; resident when any of them wants resident rays.
struct StereoSourceTopologies::RayUsers {
  bool resident = false;
  std::vector<GpuModelDraw*> draws;
};

// Clears every shared-source pointer of both lists unless committed, so that an exception leaves
// no record pointing at a source about to be destroyed.
class StereoSourceTopologies::ResetOnFailure {
 public:
  ResetOnFailure(std::span<GpuDrawRecord> left, std::span<GpuDrawRecord> right)
      : lists_{left, right} {}
  ResetOnFailure(const ResetOnFailure&) = delete;
  ResetOnFailure& operator=(const ResetOnFailure&) = delete;
  ~ResetOnFailure() {
    if (committed_) return;
    // The pool packet needs no clearing here: the constructor cleared it before its first throw,
    // and no later step sets it.
    for (const std::span<GpuDrawRecord> list : lists_) topology_clear_slots(list, false);
  }
  void commit() { committed_ = true; }

 private:
  std::array<std::span<GpuDrawRecord>, 2> lists_;
  bool committed_ = false;
};

// The constructor's steps over the owner's members.
class StereoSourceTopologies::Builder {
 public:
  Builder(StereoSourceTopologies& owner, uint64_t budget) : owner_(owner), budget_(budget) {}

  void share_pair_sources(GpuModelDraw& left, GpuModelDraw& right, bool share_projection) {
    // Explosion is compared only as zero or not zero, because that picks the tree: 0.2 and 0.7
    // agree, 0 and 0.7 throw. The check comes before the early return, so a mismatch throws even
    // with a budget of 0.
    if (left.shape != right.shape || (left.pose.explosion != 0) != (right.pose.explosion != 0) ||
        left.pose.sprite_model != right.pose.sprite_model ||
        left.pose.line_model != right.pose.line_model) {
      throw std::runtime_error("Stereo source topology policies differ");
    }
    // These records keep their null slots. A null shape must leave here, since the steps below
    // dereference it.
    if (left.pose.line_model || budget_ == 0 || left.pose.sprite_model || left.shape == nullptr) {
      return;
    }
    Entry& entry = entries_[left.shape];
    const size_t slot = left.pose.explosion != 0 ? 1 : 0;
    if (!entry.tried[slot]) {
      // Marked before the attempt, so a tree that found no room or proved too large is not tried
      // again; later pairs with this shape and state get null.
      entry.tried[slot] = true;
      if (room()) {
        entry.topology[slot] =
            keep(owner_.topologies_.emplace_back(*left.shape, slot == 1), owner_.topologies_);
      }
    }
    left.bsp_source = right.bsp_source = entry.topology[slot];
    if (entry.topology[slot] != nullptr) owner_.topology_users_ += 2;
    if (share_projection) share_pair_projection(entry, left, right);
  }

  // Works on one list at a time and needs the trees assigned by share_pair_sources; a record
  // without one is skipped. Entries found or added for the left list are there for the right list
  // to match.
  void share_faces(std::span<GpuDrawRecord> list) {
    for (GpuDrawRecord& record : list) {
      auto* draw = std::get_if<GpuModelDraw>(&record);
      if (draw == nullptr || draw->bsp_source == nullptr ||
          !PreparedFacesSource::supported(draw->pose)) {
        continue;
      }
      Entry& entry = entries_[draw->shape];
      const PreparedFacesSource* found = nullptr;
      for (const PreparedFacesSource* faces : entry.faces) {
        if (faces->matches(*draw->shape, *draw->bsp_source, draw->pose, draw->settings)) {
          found = faces;
          break;
        }
      }
      // Only a kept source gets an entry, so after a refusal the next matching record builds and
      // measures its own while there is room.
      if (found == nullptr && room()) {
        found = keep(
            owner_.faces_.emplace_back(*draw->shape, *draw->bsp_source, draw->pose, draw->settings),
            owner_.faces_);
        if (found != nullptr) entry.faces.push_back(found);
      }
      draw->faces_source = found;
      if (found != nullptr) owner_.faces_users_ += 1;
    }
  }

  // Groups the ray casters of both lists by the faces source they draw, so that each group can get
  // one topology. World models and records without a shared faces source stay out.
  void collect_ray_users(std::span<GpuDrawRecord> list) {
    for (GpuDrawRecord& record : list) {
      auto* draw = std::get_if<GpuModelDraw>(&record);
      if (draw == nullptr || draw->faces_source == nullptr || !draw->ray_caster ||
          draw->world_model) {
        continue;
      }
      RayUsers& users = ray_users_[draw->faces_source];
      users.draws.push_back(draw);
      // One record asking for resident rays makes the topology resident for its whole group.
      users.resident = users.resident || draw->resident_rays;
    }
  }

  void share_ray_topologies() {
    // Walks the deque rather than the map, so the budget is spent in build order and not in hash
    // order. The element addresses are the same ones the records and the map keys hold.
    for (const PreparedFacesSource& faces : owner_.faces_) {
      const auto users = ray_users_.find(&faces);
      if (users == ray_users_.end() || !room()) continue;
      const PreparedRayTopology* topology =
          keep(owner_.ray_topologies_.emplace_back(faces, users->second.resident),
               owner_.ray_topologies_);
      if (topology == nullptr) continue;
      for (GpuModelDraw* draw : users->second.draws) draw->ray_topology = topology;
      owner_.ray_users_ += users->second.draws.size();
    }
  }

 private:
  // Tells only that some budget is left, not that the next source fits: the size is known once the
  // source is built, and keep decides then. With a budget of 0 nothing is built.
  bool room() const { return owner_.used_bytes_ < budget_; }

  // Keeps the source just built at the end of `store` when it fits the budget left, else
  // destroys it again: its address, or null.
  template <typename Source>
  const Source* keep(const Source& source, std::deque<Source>& store) {
    // Read before pop_back, which destroys the source that the reference names. The source must be
    // the last element of the store.
    const uint64_t bytes = source.storage_bytes();
    // Subtracting cannot wrap, because used_bytes_ never exceeds the budget, whereas adding the
    // two sizes could overflow. With a budget of 100 and 70 used, a source of 30 is kept and one
    // of 31 is dropped.
    if (bytes > budget_ - owner_.used_bytes_) {
      store.pop_back();
      return nullptr;
    }
    owner_.used_bytes_ += bytes;
    return &source;
  }

  void share_pair_projection(Entry& entry, GpuModelDraw& left, GpuModelDraw& right) {
    const uint64_t key = projection_frame_key(left);
    const bool continuous = projection_continuous(left);
    if (key != projection_frame_key(right) || continuous != projection_continuous(right)) {
      throw std::runtime_error("Stereo projection source policies differ");
    }
    const ProjectionEntry* found = nullptr;
    for (const ProjectionEntry& candidate : entry.projections) {
      // A continuous projection, or one that is not scale sensitive, serves any pose scale.
      // Otherwise a projection made at scale 1.0 is not reused at 1.5, and a second entry is made.
      if (candidate.frame_key == key && candidate.continuous == continuous &&
          (candidate.continuous || !candidate.scale_sensitive ||
           candidate.pose_scale == left.pose.scale)) {
        found = &candidate;
        break;
      }
    }
    if (found == nullptr) {
      if (!room()) return;
      const PreparedProjectionSource& built =
          owner_.projections_.emplace_back(*left.shape, left.pose, left.settings);
      // Built from the left record alone, so it must be shown to fit the right one before both
      // point at it.
      if (!built.matches(*right.shape, right.pose, right.settings)) {
        throw std::runtime_error("Stereo native source prescaling differs");
      }
      // The entry is added before keep runs, because keep may destroy the source whose scale
      // sensitivity is read here. If it is refused, the entry stays with a null source, and later
      // pairs with this key find it and do not build again.
      entry.projections.push_back({.frame_key = key,
                                   .pose_scale = left.pose.scale,
                                   .continuous = continuous,
                                   .scale_sensitive = built.scale_sensitive()});
      entry.projections.back().source = keep(built, owner_.projections_);
      found = &entry.projections.back();
    } else if (found->source != nullptr &&
               !found->source->matches(*right.shape, right.pose, right.settings)) {
      throw std::runtime_error("Stereo native source prescaling differs");
    }
    left.projection_source = right.projection_source = found->source;
    if (found->source != nullptr) owner_.projection_users_ += 2;
  }

  static uint64_t projection_frame_key(const GpuModelDraw& draw) {
    const size_t frames = draw.shape->frames.size();
    // Frames wrap around the shape's count, so with 3 frames, frames 1 and 7 both give key 1 and
    // share a projection. A shape without frames gives 0 and avoids a modulo by zero.
    return frames == 0 ? 0 : draw.pose.frame % frames;
  }

  static bool projection_continuous(const GpuModelDraw& draw) {
    return draw.settings.scale > 1 || draw.pose.continuous;
  }

  StereoSourceTopologies& owner_;
  uint64_t budget_;
  // Keyed by address: two shapes with equal content at different addresses are prepared
  // separately.
  std::unordered_map<const assets::Shape*, Entry> entries_;
  std::unordered_map<const PreparedFacesSource*, RayUsers> ray_users_;
};

StereoSourceTopologies::StereoSourceTopologies(std::span<GpuDrawRecord> left,
                                               std::span<GpuDrawRecord> right, uint64_t budget,
                                               bool share_projection, bool share_faces,
                                               bool share_rays) {
  // Locals are destroyed before the members when a constructor throws, so the guard clears the
  // records while the deques still hold the sources. Declared ahead of the first check, it covers
  // every throw below.
  ResetOnFailure guard(left, right);
  topology_clear_slots(left, true);
  topology_clear_slots(right, true);
  if (left.size() != right.size()) {
    throw std::runtime_error("Stereo source recordings differ in length");
  }
  Builder builder(*this, budget);
  for (size_t i = 0; i < left.size(); ++i) {
    auto* left_model = std::get_if<GpuModelDraw>(&left[i]);
    auto* right_model = std::get_if<GpuModelDraw>(&right[i]);
    if ((left_model == nullptr) != (right_model == nullptr)) {
      throw std::runtime_error("Stereo source draw kinds differ");
    }
    if (left_model != nullptr) {
      builder.share_pair_sources(*left_model, *right_model, share_projection);
    }
  }
  if (share_faces) {
    builder.share_faces(left);
    builder.share_faces(right);
  }
  // Has no effect without share_faces, since every faces_source is then still null.
  if (share_rays) {
    builder.collect_ray_users(left);
    builder.collect_ray_users(right);
    builder.share_ray_topologies();
  }
  guard.commit();
}

}  // namespace zorvane::render
