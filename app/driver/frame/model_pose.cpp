/*
 * Turns one visible object and the frame's camera state into the pose its model is drawn with. The
 * object record is first reduced to a small set of draw fields, whose flag bits then steer both
 * the choice of colour frame and the shape of the pose. Building a pose places the object in
 * camera space, combines its rotation with the camera's, adds the lighting, and then applies the
 * frame's modes, the intro's special cases and the depth tables. The same path serves drop
 * shadows, which differ by a flattened matrix and, for objects without the flat flag, a
 * ground-level position and a forced colour. Nothing here keeps state between calls.
 */
#include "app/driver/frame/model_pose.h"

#include "assets/shape.h"
#include "simulation/objects/game_object.h"

namespace zorvane::app {
namespace {

// Clears the second entry of each row of three, which takes one axis out of the rotation and
// leaves the other two as they were.
constexpr simulation::MatrixQ15 flatten_column(simulation::MatrixQ15 m) {
  m[1] = 0;
  m[4] = 0;
  m[7] = 0;
  return m;
}

// Bit 7 tells an explicit value from an unset one, so 0x85 gives 5 and 0x80 gives an explicit 0,
// while 0x05 is ignored and gives the fallback.
uint32_t explicit_or(uint8_t value, uint8_t fallback) {
  return (value & 0x80) != 0 ? uint32_t{static_cast<uint8_t>(value & 0x7F)} : uint32_t{fallback};
}

}  // namespace

// The casts to unsigned bytes keep bit 7 of the two frame bytes, which explicit_or tests later.
ObjectDrawFields object_draw_fields(const simulation::GameObject& object) {
  return {.shape = object.shape,
          .strategy = object.strategy,
          .draw_flags = object.strategy_flags[0],
          .own_frame = object.anim_frame,
          .offset = object.skid_y,
          .sprite = static_cast<uint8_t>(object.strategy_bytes[3]),
          .frames = {static_cast<uint8_t>(object.strategy_bytes[4]),
                     static_cast<uint8_t>(object.strategy_bytes[5])},
          .texture_scroll = {object.tx, object.ty}};
}

// The tests run in order of priority: the override beats every flag, and text beats the remaining
// ones. Flags 0x03 give red and 0x02 white, but 0x23 has the sprite bit too and so falls through
// to id_1.
uint16_t choose_object_frame(const ObjectDrawFields& object, const FrameChoiceValues& values) {
  if (values.colour_table_override) return *values.colour_table_override;
  const uint8_t f = object.draw_flags;
  if ((f & draw_flag::kText) != 0) return 0;
  const bool second = (f & draw_flag::kFrameChoice) != 0;
  if ((f & draw_flag::kAlternatePair) != 0 && (f & draw_flag::kSprite) == 0) {
    return second ? values.red : values.white;
  }
  return second ? values.id_1 : object.own_frame;
}

// With offset 5, shift 2 and a header value of 10, the steps give 20, 30 and then 60. A negative
// offset is sign-extended before the shifts.
int16_t sprite_model_size(int8_t offset, const assets::ShapeHeader& header) {
  // 16-bit wrapping arithmetic, as the cartridge computes it.
  uint16_t s = static_cast<uint16_t>(offset);
  for (uint8_t i = 0; i < header.scale_shift; ++i) s = static_cast<uint16_t>(s << 1);
  s = static_cast<uint16_t>(s + static_cast<uint16_t>(header.values_10[3]));
  s = static_cast<uint16_t>(s << 1);
  const auto size = static_cast<int16_t>(s);
  // The last doubling makes the size even, so this catches zero and whatever reads as negative
  // after the wrap.
  return size < 2 ? int16_t{1} : size;
}

std::array<double, 2> model_vanishing_point(uint16_t vanish_x, uint16_t vanish_y,
                                            int32_t message_left, uint32_t viewport_height) {
  // Narrowing to 16 signed bits lets a RAM word stand for a negative coordinate: 0xFFF0 with no
  // message offset becomes -16.
  const auto cut = [](int32_t v) { return static_cast<double>(static_cast<int16_t>(v)); };
  return {cut(vanish_x + message_left), cut(vanish_y + (viewport_height == 224 ? 16 : 0))};
}

void apply_model_modes(const ModelModes& modes, render::RenderPose& pose) {
  pose.wire_mode = modes.wire;
  pose.wobble_mode = modes.wobble;
  pose.wabble = modes.wabble;
  pose.cel = modes.cel;
  pose.sine_offset = modes.sine_offset;
  pose.colour_warp = modes.colour_warp;
  pose.projected_points_address = modes.colour_warp_seed;
}

render::RenderPose pose_for_visible_object(const VisibleObject& entry,
                                           const ObjectDrawFields& object, const PoseFrame& frame,
                                           bool flatten) {
  render::RenderPose pose;
  const bool flat = (object.draw_flags & draw_flag::kFlat) != 0;
  std::array<double, 3> position = entry.camera_space;
  // The shadow's camera position is worked out again from the world position with the ground
  // height in place of its own. A flat object skips this and keeps the position already computed
  // for it.
  if (flatten && !flat) {
    position = camera_space({entry.world.position[0], static_cast<double>(frame.ground_height),
                             entry.world.position[2]},
                            frame.camera_position, frame.camera_matrix);
  }
  pose.x = position[0];
  pose.y = position[1];
  pose.z = position[2];
  for (size_t i = 0; i < 3; ++i) pose.angles[i] = entry.world.angles[i] - frame.camera_angles[i];
  pose.scale = frame.model_scale;
  pose.vanish = frame.vanish;

  simulation::MatrixQ15 model = entry.model_rotation;
  if (flatten) {
    model = flatten_column(model);
    // Only shadows of ordinary objects are painted in the single forced colour; a flat object
    // keeps its own colours even when flattened.
    if (!flat) {
      pose.force = true;
      pose.forced_colour = 9;
    }
  }
  // Between ticks the blended matrices may overshoot Q15: saturate instead of wrapping.
  const bool between = frame.alpha > 0.0 && frame.alpha < 1.0;
  pose.rotation = between ? simulation::multiply_presentation_matrix_q15(frame.camera_matrix, model)
                          : simulation::multiply_matrix_q15(frame.camera_matrix, model);
  pose.matrix = true;
  // Lighting has its own rotation and never passes through the camera matrix, but it must be
  // flattened along with the model for a shadow.
  const simulation::MatrixQ15 lighting =
      flatten ? flatten_column(entry.lighting_rotation) : entry.lighting_rotation;
  pose.lighting_matrix = simulation::multiply_matrix_q15(lighting, frame.lighting_matrix);
  pose.lighting = true;
  pose.depth = entry.depth;

  // At 20 frames per second or fewer every draw keeps the coprocessor's own arithmetic.
  if (frame.presentation_fps > 20) {
    // Objects running the trail strategy are left out of continuous drawing, and therefore of
    // subpixel drawing as well, which also needs an unpaused frame strictly between two ticks.
    pose.continuous = object.strategy != frame.trail_strategy;
    pose.subpixel = pose.continuous && !frame.paused && between;
  }

  pose.frame = explicit_or(object.frames[0], frame.default_frame);
  pose.colour_frame = explicit_or(object.frames[1], frame.default_frame);
  pose.texture_scroll = object.texture_scroll;

  apply_model_modes(frame.modes, pose);
  pose.explosion_fraction = entry.explosion_phase;

  if (frame.intro) {
    // On a canvas wider than 256 the intro is confined to the game's own columns, so a game_left
    // of 72 clips to 72 through 328.
    if (frame.canvas_width > 256) pose.clip_columns = {frame.game_left, frame.game_left + 256};
    // The test against 0 keeps an unbound elaser2a from matching an object whose shape is 0.
    pose.line_model = object.shape == frame.elaser2a && frame.elaser2a != 0 && pose.z < 1024.0;
  }
  if (frame.rom != nullptr) {
    render::apply_source_depth_tables(*frame.rom, frame.depth_tables,
                                      frame.depth_thresholds_pointer, frame.depth_tables_pointer,
                                      object.sprite, pose);
  }
  return pose;
}

}  // namespace zorvane::app
