// The pose of one visible object's model draw: the object's interpolated transform seen from the
// camera, with the per-frame model modes, frames and depth tables the cartridge keeps in RAM.
// Pure functions over explicit inputs, so every rule can be checked without a running game.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/driver/frame/visible_objects.h"
#include "render/software/render_pose.h"
#include "simulation/math/fixed_point.h"

namespace zorvane::assets {
class RomImage;
struct ShapeHeader;
}  // namespace zorvane::assets
namespace zorvane::simulation {
struct GameObject;
}

namespace zorvane::app {

// Bits of the object's draw-flag byte (AL_SFLAGS).
namespace draw_flag {
inline constexpr uint8_t kFrameChoice = 0x01;    // picks the second of the two global frames
inline constexpr uint8_t kAlternatePair = 0x02;  // with kSprite clear: the RED_C/WHITE_C pair
inline constexpr uint8_t kFlat = 0x04;           // no model; its drop shadow at its own height
inline constexpr uint8_t kDropShadow = 0x08;
inline constexpr uint8_t kParticles = 0x10;  // its particles are drawn instead of a model
inline constexpr uint8_t kSprite = 0x20;
inline constexpr uint8_t kText = 0x40;  // a scaled ROM message instead of a model
}  // namespace draw_flag

// The object record's bytes the model passes read, gathered in one place.
struct ObjectDrawFields {
  uint16_t shape = 0;
  uint32_t strategy = 0;
  uint8_t draw_flags = 0;
  uint16_t own_frame = 0;
  int8_t offset = 0;  // projected texts: the message offset; sprites: the size seed
  uint8_t sprite = 0;
  std::array<uint8_t, 2> frames{};  // bit 7 marks an explicit frame and colour frame
  std::array<uint32_t, 2> texture_scroll{};
};
ObjectDrawFields object_draw_fields(const simulation::GameObject& object);

// Caches key decoded shapes by sprite (sprite objects only), header pointer and frame.
constexpr uint64_t shape_key(bool sprite_object, uint8_t sprite, uint16_t pointer, uint16_t frame) {
  return (uint64_t{sprite_object ? sprite : uint8_t{0}} << 48) | (uint64_t{pointer} << 16) |
         uint64_t{frame};
}

// The frame values an object's colour frame is chosen from ("ID_1_C", "RED_C", "WHITE_C").
struct FrameChoiceValues {
  std::optional<uint16_t> colour_table_override{};
  uint16_t id_1 = 0;
  uint16_t red = 0;
  uint16_t white = 0;
};
uint16_t choose_object_frame(const ObjectDrawFields& object, const FrameChoiceValues& values);

// A sprite model's size from its offset byte and its header: never below 1.
int16_t sprite_model_size(int8_t offset, const assets::ShapeHeader& header);

// The cartridge's model modes, read from RAM once per frame (0 where unbound).
struct ModelModes {
  uint8_t wire = 0;
  uint8_t wobble = 0;
  bool wabble = false;
  bool cel = false;
  int16_t sine_offset = 0;
  bool colour_warp = false;
  uint16_t colour_warp_seed = 2975;
};

void apply_model_modes(const ModelModes& modes, render::RenderPose& pose);

// Everything a pose reads besides the object, fixed once per frame.
struct PoseFrame {
  std::array<double, 3> camera_position{};
  std::array<double, 3> camera_angles{};
  simulation::MatrixQ15 camera_matrix{};
  simulation::MatrixQ15 lighting_matrix{};
  double model_scale = 1.0;
  std::array<double, 2> vanish{};  // already offset by the message area and the viewport
  double alpha = 1.0;
  uint32_t presentation_fps = 60;
  bool paused = false;
  uint32_t trail_strategy = 0;  // "TRAIL_ISTRAT" + 25; 0 when unbound
  uint8_t default_frame = 0;
  ModelModes modes;
  int16_t ground_height = 0;  // "SHADOWHEIGHT"
  bool intro = false;
  uint32_t canvas_width = 256;
  int32_t game_left = 0;
  uint16_t elaser2a = 0;
  const assets::RomImage* rom = nullptr;  // none: the depth tables stay at their defaults
  uint32_t depth_tables = 0;              // "DEPTHTABLES"
  uint16_t depth_thresholds_pointer = 0;  // "M_DEPTHSTAB"
  uint16_t depth_tables_pointer = 0;      // "M_DEPTHTABLE"
};

// The vanishing point in logical pixels from the RAM words and the frame's layout.
std::array<double, 2> model_vanishing_point(uint16_t vanish_x, uint16_t vanish_y,
                                            int32_t message_left, uint32_t viewport_height);

// The pose of `entry`; `flatten` squashes it onto the ground as a drop shadow.
render::RenderPose pose_for_visible_object(const VisibleObject& entry,
                                           const ObjectDrawFields& object, const PoseFrame& frame,
                                           bool flatten);

}  // namespace zorvane::app
