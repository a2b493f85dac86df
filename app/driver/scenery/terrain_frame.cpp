/*
 * Picks a ground material and four palette colours for it, lists the patches around the camera far
 * to near, then draws them or records them. TerrainFrame::run drives these steps and fetches
 * patches between the cache's begin_frame and end_frame. The colour search is skipped while its
 * key matches the remembered one. In recorded frames neighbours in the list can share a batch, and
 * the batches stay in members because the records still point at their shapes after run returns.
 */
#include "app/driver/scenery/terrain_frame.h"

#include <algorithm>
#include <cmath>

#include "app/driver/frame/frame_recordings.h"
#include "app/driver/frame/recorded_model.h"
#include "app/driver/frame/visible_objects.h"
#include "render/software/software_renderer.h"

namespace zorvane::app {

namespace {

// Material base colours in 5-bit console units; material 5 (water) has none.
constexpr std::array<std::array<double, 3>, 5> kMaterialColours{{
    {0, 0, 0},
    {7, 16, 5},
    {18, 12, 7},
    {25, 19, 10},
    {28, 29, 31},
}};
// Factors on the base colour: the green 16 of material 1 is sought as 11.2, 13.12, 15.04 and
// 16.96.
constexpr std::array<double, 4> kShades{0.7, 0.82, 0.94, 1.06};
constexpr uint16_t kColourWarpSeed = 2975;

// A patch (or a batch, from its first patch) placed at its origin in camera space.
void place_patch(const TerrainDraw& draw, render::RenderPose& pose) {
  pose.x = draw.x;
  pose.y = draw.y;
  pose.z = draw.depth;
  pose.depth = draw.depth;
}

void record_patch(const TerrainTargets& targets, const assets::Shape& shape,
                  const render::RenderPose& pose, const render::RenderSettings& settings,
                  uint8_t colour_row) {
  // Polygon faces matter only to surface samples and casters, so the shape is not examined for
  // them when neither target is set.
  const bool faces_read = targets.surfaces != nullptr || targets.scene != nullptr;
  targets.recordings->append_model(
      recorded_model_draw(shape, pose, settings, std::nullopt,
                          {.surfaces = targets.surfaces != nullptr,
                           .polygon_faces = faces_read && shape_has_polygon_faces(shape),
                           .reflection = targets.reflection,
                           .casters = targets.scene != nullptr,
                           .fast_raster = targets.fast_raster,
                           .colour_row = colour_row}));
}

// Splits a 15-bit colour from its lowest five bits upward: 0x03E0 gives {0, 31, 0}.
std::array<double, 3> channels(uint16_t colour) {
  return {static_cast<double>(colour & 31), static_cast<double>((colour >> 5) & 31),
          static_cast<double>((colour >> 10) & 31)};
}

}  // namespace

// Counts the ground codes, then lets the mode either follow the most frequent one or name a
// material. Mode 3 gives material 2 whatever the count says, as long as some code from 1 to 5
// occurs. Mode 1 with code 5 in front sets the ground value to 5 and no material, so nothing is
// drawn.
TerrainMaterial choose_terrain_material(uint32_t ground, std::span<const int32_t, 256> codes) {
  std::array<uint32_t, 6> counts{};
  for (int32_t code : codes)
    if (code >= 1 && code <= 5) ++counts[static_cast<size_t>(code)];
  // The comparison is strict, so a tie goes to the lower code.
  uint32_t frequent = 1;
  for (uint32_t code = 2; code <= 5; ++code)
    if (counts[code] > counts[frequent]) frequent = code;
  TerrainMaterial out;
  // With no usable code even a mode that names a material draws nothing.
  if (counts[frequent] == 0) {
    if (ground == 10) out.ground_value = 2.0F;
    return out;
  }
  const uint32_t material = ground == 1 ? frequent : ground - 1;
  out.ground_value = static_cast<float>(frequent);
  // A mode of 10 gives 9 here and so keeps the most frequent code as its ground value, without a
  // material.
  if (material >= 1 && material <= 4) {
    out.ground_value = static_cast<float>(material);
    out.material = material;
  }
  return out;
}

// Adds up, for each row, the squared distance from each of the four shades to its nearest entry
// and keeps the row with the lowest sum. Shades are matched independently, so one entry may serve
// several of them.
TerrainColours search_terrain_colours(std::span<const uint16_t, 256> palette, uint32_t material) {
  // The clamp keeps the lookup inside the five-entry table.
  const std::array<double, 3>& base = kMaterialColours[std::min<uint32_t>(material, 4)];
  TerrainColours best;
  double best_cost = 0;
  for (uint32_t row = 0; row < 16; ++row) {
    TerrainColours candidate{.row = row};
    double cost = 0;
    for (size_t k = 0; k < kShades.size(); ++k) {
      double nearest = 0;
      bool found = false;
      for (uint32_t j = 0; j < 16; ++j) {
        const uint32_t index = row * 16 + j;
        // Palette entry 0 is never chosen, which leaves row 0 with fifteen candidates.
        if (index == 0) continue;
        const std::array<double, 3> c = channels(palette[index]);
        double d = 0;
        for (size_t i = 0; i < 3; ++i) {
          const double e = c[i] - base[i] * kShades[k];
          d += e * e;
        }
        if (!found || d < nearest) {
          nearest = d;
          found = true;
          candidate.indices[k] = static_cast<uint8_t>(index);
        }
      }
      cost += nearest;
    }
    // Row 0 is taken unconditionally because best_cost holds no real cost yet; later rows must be
    // strictly better, so ties keep the lower row.
    if (row == 0 || cost < best_cost) {
      best = candidate;
      best_cost = cost;
    }
  }
  double brightest = 0;
  for (uint8_t index : best.indices)
    for (double c : channels(palette[index])) brightest = std::max(brightest, c);
  best.lit = brightest >= 10;
  return best;
}

// The palette is not part of the key, so a change of palette that should show must also change the
// key. A dark result is returned but forgets the earlier key too, and the next call searches
// again.
TerrainColours TerrainColourCache::colours(const Key& key, std::span<const uint16_t, 256> palette) {
  if (key_ == key) return value_;
  ++searches_;
  const TerrainColours found = search_terrain_colours(palette, key.material);
  if (found.lit) {
    key_ = key;
    value_ = found;
  } else {
    key_.reset();
  }
  return found;
}

void list_terrain_patches(const TerrainView& view, std::vector<TerrainDraw>& list) {
  list.clear();
  const double width = view.width;
  // Floor, not truncation, keeps cells west and north of zero apart: an eye at -1 lies in cell -1.
  const auto column = static_cast<int32_t>(std::floor(view.eye[0] / kTerrainPatchSize));
  const auto row = static_cast<int32_t>(std::floor(view.eye[2] / kTerrainPatchSize));
  // Reach in cells: a width of 256 gives 6, 1024 gives 12, and 3328 would give 39 but is held at
  // 38.
  const auto reach = std::min<int32_t>(
      static_cast<int32_t>(std::ceil(std::max(width / kTerrainPatchSize, 1.0) * 6)),
      kTerrainMaxReach);
  const double ground = view.ground;
  // Brings a distance into the signed 16-bit range, so 40000 becomes -25536; only the detail
  // choice uses it.
  const auto wrapped = [](double d) {
    return static_cast<double>(static_cast<int16_t>(static_cast<int64_t>(std::floor(d))));
  };
  for (int32_t r = row - reach - 2; r <= row + reach + 2; ++r) {
    for (int32_t c = column - reach - 2; c <= column + reach + 2; ++c) {
      const std::array<double, 3> centre{static_cast<double>(c) * kTerrainPatchSize + 256, ground,
                                         static_cast<double>(r) * kTerrainPatchSize + 256};
      const std::array<double, 3> seen = camera_space(centre, view.eye, view.view);
      const double depth = seen[2];
      // Patches up to 512 units behind the camera stay, since their near part can still reach into
      // view.
      if (depth < -512 || depth > kTerrainFarDepth) continue;
      // The sideways limit widens with depth: at width 256 and depth 1024 it is 1280. Clamping the
      // depth at 0 keeps the margin at 768 behind the camera.
      if (std::abs(seen[0]) > width * std::max(depth, 0.0) / 512 + 768) continue;
      const double distance =
          std::hypot(wrapped(centre[0] - view.eye[0]), wrapped(centre[2] - view.eye[2]));
      const std::array<double, 3> origin =
          camera_space({static_cast<double>(c) * kTerrainPatchSize, ground,
                        static_cast<double>(r) * kTerrainPatchSize},
                       view.eye, view.view);
      list.push_back({.column = c,
                      .row = r,
                      .detail = distance < 512    ? 2U
                                : distance < 1024 ? 1U
                                                  : 0U,
                      .x = origin[0],
                      .y = origin[1],
                      .depth = origin[2],
                      .centre_depth = depth});
    }
  }
  // Far patches come first so nearer ones are drawn over them; the stable sort leaves equal depths
  // in scan order.
  std::stable_sort(list.begin(), list.end(), [](const TerrainDraw& a, const TerrainDraw& b) {
    return a.centre_depth > b.centre_depth;
  });
}

// Fills batches strictly in list order, which keeps far to near both inside a batch and between
// batches. A patch the current batch refuses opens the next one and gives it its origin.
void TerrainFrame::record_batches(const TerrainTargets& targets, const render::RenderPose& base,
                                  const render::RenderSettings& settings, uint8_t colour_row,
                                  uint32_t material, const std::array<uint8_t, 4>& colours) {
  for (const TerrainDraw& draw : list_) {
    const render::EnhancedTerrain::Patch& patch =
        terrain_.patch(draw.column, draw.row, material, draw.detail, colours);
    if (batches_.empty() || !batches_.back().append(patch)) {
      // Growing a deque at its end leaves the earlier batches where they are, so pointers to their
      // shapes hold.
      batches_.emplace_back();
      // Points into list_, which must not change before the loop below has placed the batches.
      batch_origins_.push_back(&draw);
      batches_.back().append(patch);
    }
  }
  for (size_t k = 0; k < batches_.size(); ++k) {
    render::RenderPose pose = base;
    place_patch(*batch_origins_[k], pose);
    record_patch(targets, batches_[k].shape, pose, settings, colour_row);
  }
  submissions_ = batches_.size();
}

// Resets the last frame's results before looking at the request, so a frame without ground reports
// no patches, submissions or material. The request's ground class may change even when no patch is
// drawn.
size_t TerrainFrame::run(const TerrainFrameInputs& in, render::EnvironmentEffects& request,
                         const TerrainTargets& targets) {
  terrain_.begin_frame();
  list_.clear();
  batches_.clear();
  batch_origins_.clear();
  submissions_ = 0;
  drawn_material_.reset();
  if (request.kind != 0 && !in.tunnel) {
    const TerrainMaterial chosen = choose_terrain_material(request.kind, request.regions);
    if (chosen.ground_value) request.ground_class = *chosen.ground_value;
    if (chosen.material && targets.scene_layer != nullptr) {
      TerrainColourCache::Key key = in.key;
      key.material = *chosen.material;
      const TerrainColours colours = colours_.colours(key, in.palette);
      const auto colour_row = static_cast<uint8_t>(colours.row * 16);
      render::RenderSettings settings = in.settings;
      // Only the direct renderer gets the colour base through its settings; the recorded paths
      // pass the untouched settings and the row separately.
      settings.colour_base = colour_row;
      const render::SoftwareRenderer renderer(settings);

      render::RenderPose pose;
      pose.scale = 1.0;
      pose.vanish = in.vanish;
      pose.projected_points_address = kColourWarpSeed;
      pose.rotation = in.view.view;
      pose.matrix = true;
      pose.subpixel = true;
      pose.continuous = true;
      pose.alternate_layer = true;  // the terrain's own pixel layer

      list_terrain_patches(in.view, list_);
      if (!list_.empty()) drawn_material_ = chosen.material;
      const bool recorded = targets.recordings != nullptr && targets.recordings->recorded();
      if (recorded && !targets.unbatched) {
        record_batches(targets, pose, in.settings, colour_row, *chosen.material, colours.indices);
      } else {
        for (const TerrainDraw& draw : list_) {
          const render::EnhancedTerrain::Patch& patch =
              terrain_.patch(draw.column, draw.row, *chosen.material, draw.detail, colours.indices);
          // The pose is shared by the whole loop, and only its position fields change per patch.
          place_patch(draw, pose);
          if (recorded) {
            record_patch(targets, patch.shape, pose, in.settings, colour_row);
            continue;
          }
          renderer.draw(patch.shape, pose, *targets.scene_layer, false, targets.surfaces,
                        targets.scene);
          if (targets.scene != nullptr && targets.recordings != nullptr) {
            targets.recordings->withdraw_resident_casters();
          }
        }
        submissions_ = list_.size();
      }
    }
  }
  // Whatever the frame did not ask for leaves the cache.
  terrain_.end_frame();
  // Counts patches, not draws: several patches in one batch are still counted singly.
  return list_.size();
}

}  // namespace zorvane::app
