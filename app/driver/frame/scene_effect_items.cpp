/*
 * Projects world-space effects to screen rows for the scene-effect pass, pairs their points with
 * earlier motion and filters out invalid payloads. project_scene_fx must fill a frame before
 * match_scene_motion_points sees it, because the item count travels in the frame's camera row.
 */
#include "app/driver/frame/scene_effect_items.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "app/driver/frame/visible_objects.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

constexpr auto kHeat = static_cast<float>(render::SceneFxType::kHeat);
constexpr auto kLight = static_cast<float>(render::SceneFxType::kLight);

}  // namespace

uint32_t project_scene_fx(const render::SceneFxWorldFrame& world, const SceneFxView& view,
                          render::SceneFxFrame& out) {
  const double s = view.render_scale;
  const double focal = 256.0 * s;
  // Heat closer than 60% of the player's depth is dropped: at player depth 500 the limit is 300.
  // The general near limit still holds when the player is very close.
  const double heat_nearest = std::max(0.6 * view.player_depth, kSceneFxNearest);
  uint32_t count = 0;
  // Skipped items take no output slot, so the rows stay packed; once kMaxItems are written, the
  // remaining world items are left out.
  for (uint32_t i = 0; i < world.count && count < render::SceneFxFrame::kMaxItems; ++i) {
    const render::SceneFxWorldItem& item = world.items[i];
    const std::array<double, 3> c =
        camera_space({item.x, item.y, item.z}, view.camera_position, view.camera);
    const double depth = c[2];
    if (depth < kSceneFxNearest || depth > kSceneFxFarthest) continue;
    const bool heat = item.type == kHeat;
    if (heat && depth < heat_nearest) continue;
    const double largest = (heat ? 30.0 : 180.0) * s;
    // At scale 2, radius 10 and depth 512 give a size of 10, within 1 to 60 for heat or 1 to 360
    // for other types.
    const double size = std::clamp(item.radius * 256.0 * s / depth, 0.5 * s, largest);
    auto& rows = out.items[count++];
    rows[0] = {static_cast<float>(view.vanish[0] + focal * c[0] / depth),
               static_cast<float>(view.vanish[1] + focal * c[1] / depth), static_cast<float>(size),
               item.strength};
    rows[1] = {item.type, static_cast<float>(depth), item.age, 0.0f};
    const bool keyed = item.motion_key != std::array<uint64_t, 4>{};
    out.motion_points[count - 1] = {.key = item.motion_key,
                                    .x = rows[0][0],
                                    .y = rows[0][1],
                                    .depth = static_cast<float>(depth),
                                    .valid = keyed};
    // The third row depends on the type. For heat its second value is half the player's depth but
    // at least 64: depth 100 gives 64, depth 200 gives 100.
    if (item.type == kLight) {
      rows[2] = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(depth),
                 item.radius};
    } else if (heat) {
      rows[2] = {static_cast<float>(view.player_depth),
                 static_cast<float>(std::max(0.5 * view.player_depth, 64.0)), 0.0f, 0.0f};
    } else {
      rows[2] = {item.colour[0], item.colour[1], item.colour[2], item.spare};
    }
  }
  // Rows past the count are not cleared, so readers must stop at the count stored here.
  out.camera = {static_cast<float>(view.vanish[0]), static_cast<float>(view.vanish[1]),
                static_cast<float>(focal), static_cast<float>(count)};
  return count;
}

void match_scene_motion_points(GpuSceneRoad& road, render::SceneFxFrame& frame, uint32_t width,
                               uint32_t height, bool paused, bool traced) {
  // The clamp keeps both spans inside their arrays whatever the float holds within its normal
  // range.
  const auto count = static_cast<size_t>(
      std::clamp(frame.camera[3], 0.0F, static_cast<float>(render::SceneFxFrame::kMaxItems)));
  const std::optional<size_t> matched =
      road.match_scene_motion(std::span(frame.motion_points).first(count), width, height, paused,
                              std::span(frame.motion_samples).first(count));
  if (matched && traced) {
    diagnostics::write_line("scene-motion: points=" + std::to_string(count) + " matched=" +
                            std::to_string(*matched) + " paused=" + (paused ? "1" : "0"));
  }
}

bool SceneFxPayloadCheck::accept(const render::SceneFxWorldFrame& world) {
  if (render::valid_scene_fx_world_frame(world)) {
    warned_ = false;
    return true;
  }
  // A run of bad payloads writes one line; the next valid payload arms the warning again.
  if (!warned_) {
    diagnostics::write_line("scene effects dropped: Invalid world-space effect payload");
    warned_ = true;
  }
  return false;
}

}  // namespace zorvane::app
