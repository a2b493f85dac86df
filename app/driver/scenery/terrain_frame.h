// The enhanced ground of one frame: the material and four colours the terrain takes from the
// level's palette, the 512-unit patches around the camera ordered far to near, and their drawing
// into the scene layer (with surface samples and shadow casters). Patches the frame did not ask
// for leave the cache. The rules are plain functions so every table can be checked on its own.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "render/environment/environment_effects.h"
#include "render/software/framebuffer.h"
#include "render/software/render_pose.h"
#include "render/software/surface_buffer.h"
#include "render/terrain/enhanced_terrain.h"
#include "simulation/math/fixed_point.h"

namespace zorvane::render::shadows {
class Scene;
}

namespace zorvane::app {

class FrameRecordings;

inline constexpr int32_t kTerrainPatchSize = 512;
inline constexpr double kTerrainFarDepth = 3072;
inline constexpr int32_t kTerrainMaxReach = 38;

// Which material the terrain draws, from the ground mode (0 off, 1 automatic, k + 1 the material
// k) and the palette's ground-material codes. `ground_value` is what the request's ground-material
// value becomes (none: it stays); `material` is set only for the drawn materials 1-4.
struct TerrainMaterial {
  std::optional<uint32_t> material;
  std::optional<float> ground_value;
};
TerrainMaterial choose_terrain_material(uint32_t ground, std::span<const int32_t, 256> codes);

// Four palette indices (darkest first) closest to the material's colour darkened and lightened,
// all from one 16-colour row of the palette.
struct TerrainColours {
  uint32_t row = 0;
  std::array<uint8_t, 4> indices{};
  // The brightest chosen channel reaches 10: a palette worth remembering (a fade's dark
  // palette is searched again next frame).
  bool lit = false;
};
TerrainColours search_terrain_colours(std::span<const uint16_t, 256> palette, uint32_t material);

// One remembered search, kept while the landscape, the flow state and the material stay.
class TerrainColourCache {
 public:
  struct Key {
    uint32_t landscape = 0;  // the landscape key, 0 when the landscape stage did not run
    uint32_t flow = 0;
    uint32_t material = 0;
    bool operator==(const Key&) const = default;
  };
  TerrainColours colours(const Key& key, std::span<const uint16_t, 256> palette);
  uint64_t searches() const { return searches_; }

 private:
  std::optional<Key> key_;
  TerrainColours value_;
  uint64_t searches_ = 0;
};

// One listed patch: its grid cell, detail level and where its origin and centre lie in camera
// space.
struct TerrainDraw {
  int32_t column = 0;
  int32_t row = 0;
  uint32_t detail = 0;  // 2 near, 1 middle, 0 far
  double x = 0;
  double y = 0;
  double depth = 0;
  double centre_depth = 0;
};

struct TerrainView {
  std::array<double, 3> eye{};  // world position of the camera
  simulation::MatrixQ15 view{};
  int16_t ground = 0;  // "SHADOWHEIGHT"
  uint32_t width = 256;
};

// The cells in front of the camera within 3072 units of depth, farthest first.
void list_terrain_patches(const TerrainView& view, std::vector<TerrainDraw>& list);

struct TerrainTargets {
  render::Framebuffer* scene_layer = nullptr;
  render::SurfaceBuffer* surfaces = nullptr;  // none: no surface samples
  render::shadows::Scene* scene = nullptr;    // none: the patches cast no shadows
  // A recorded frame records its patches instead of drawing them: in batches of several
  // patches, or one model per patch when `unbatched`. Software patches drawn into the caster
  // scene withdraw the resident casters' permission.
  FrameRecordings* recordings = nullptr;
  bool unbatched = false;
  bool reflection = false;   // the records' reflection flag
  bool fast_raster = false;  // the records' rasters are bounded to their screen box
};

struct TerrainFrameInputs {
  TerrainView view;
  bool tunnel = false;
  TerrainColourCache::Key key;  // its material is filled here
  std::span<const uint16_t, 256> palette;
  render::RenderSettings settings;  // the scene renderer's
  std::array<double, 2> vanish{};
};

// The per-run terrain: its patch cache and the remembered colour set.
class TerrainFrame {
 public:
  // Draws the frame's terrain when the request asks for ground, or only empties the cache.
  // Returns the number of patches drawn.
  size_t run(const TerrainFrameInputs& in, render::EnvironmentEffects& request,
             const TerrainTargets& targets);

  size_t cached_patches() const { return terrain_.cached_patches(); }
  // The material of the last frame's drawn patches; none when it drew none.
  std::optional<uint32_t> drawn_material() const { return drawn_material_; }
  // How many draws the last frame's patches took: one per batch when they were recorded in
  // batches, else one per patch.
  size_t submissions() const { return submissions_; }

 private:
  void record_batches(const TerrainTargets& targets, const render::RenderPose& pose,
                      const render::RenderSettings& settings, uint8_t colour_row, uint32_t material,
                      const std::array<uint8_t, 4>& colours);

  render::EnhancedTerrain terrain_;
  TerrainColourCache colours_;
  std::vector<TerrainDraw> list_;
  std::optional<uint32_t> drawn_material_;
  size_t submissions_ = 0;
  // The frame's batches and where each batch's first patch lies in camera space; the records
  // point at the batches' shapes until the next frame.
  std::deque<render::EnhancedTerrain::Batch> batches_;
  std::vector<const TerrainDraw*> batch_origins_;
};

}  // namespace zorvane::app
