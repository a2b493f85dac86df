// The main loop's own test fixtures, applied at the head of a chosen frame: an object defeated
// (ZORVANE_TEST_DEFEAT) and the ship's wings broken from a frame on (ZORVANE_TEST_BROKEN_WINGS);
// and the render-scale audit of frame preparation (ZORVANE_TEST_RENDER_SCALE_AUDIT).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorvane::assets {
class SymbolMap;
}
namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

// "SHAPE,STRATEGY,FRAME": both symbols by name.
struct ScheduledDefeat {
  std::string shape;
  std::string strategy;
  uint64_t frame = 0;
  bool operator==(const ScheduledDefeat&) const = default;
};
// Throws "ZORVANE_TEST_DEFEAT needs SHAPE,STRATEGY,FRAME" without two distinct commas; the frame
// is read with stoull.
ScheduledDefeat parse_scheduled_defeat(const std::string& text);

// "FLAGS,FRAME": the flags in decimal, "0x" hexadecimal or leading-0 octal.
struct BrokenWings {
  uint8_t flags = 0;
  uint64_t frame = 0;
  bool operator==(const BrokenWings&) const = default;
};
// Throws "ZORVANE_TEST_BROKEN_WINGS needs FLAGS,FRAME" for an empty value or one without a comma.
BrokenWings parse_broken_wings(const std::string& text);

// At the defeat's frame: the first active object, in the pool's order, of the shape gets hit
// points 0, its defeated flag and the strategy; prints "scheduled-defeat frame=F objects=N".
void apply_scheduled_defeat(const ScheduledDefeat& defeat, const assets::SymbolMap& symbols,
                            simulation::GameSimulation& game, uint64_t frame);
// From the wings' frame on, "PSHIPFLAGS" takes the damage bits (0x18) of the flags.
void apply_broken_wings(const BrokenWings& wings, const assets::SymbolMap& symbols,
                        simulation::GameSimulation& game, uint64_t frame);

// ZORVANE_TEST_CAMERA_OFF_FRAME and _ON_FRAME: the camera response switched off, and on again with
// the value of ZORVANE_TEST_CAMERA_RESPONSE, at the head of those frames' preparation.
struct CameraResponseSchedule {
  std::optional<uint64_t> off_frame{};
  std::optional<uint64_t> on_frame{};
  std::optional<uint8_t> on_value{};  // the response switch's value (any base) masked to 4 bits
};
void apply_camera_response_schedule(const CameraResponseSchedule& schedule, uint64_t frame,
                                    uint8_t& camera_response);

// The render scale the settings select: RENDER_SCALE + 1 (at most 10), the index first raised to
// ANTI_ALIASING for supersampling (AA_TYPE 3) when that is larger.
uint32_t selected_render_scale(uint32_t render_scale_index, uint32_t aa_type,
                               uint32_t anti_aliasing);

struct RenderScaleAudit {
  uint32_t selected = 1;
  uint32_t effective = 1;     // the frame's render scale
  uint32_t canvas_scale = 1;  // the canvas's and the scene layer's scales
  uint32_t scene_scale = 1;
  uint32_t width = 0, height = 0;  // the canvas in physical pixels
  uint32_t dlss = 0, dlss45 = 0;
};
// The "render-scale-audit:" line when every scale is the selected one; throws "Selected render
// upscale was overridden" otherwise.
std::string render_scale_audit_line(const RenderScaleAudit& audit);

}  // namespace zorvane::app
