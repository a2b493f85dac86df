/*
 * Resolves a face to a pair of palette nibbles or a texture. The pose's flat and forced colours
 * win outright; otherwise a 16-bit entry comes from the colour warp or the shape's animated table,
 * and its high bits decide how the rest is read. Shade rows also need a light in model space,
 * which model_light derives from the pose and the caller passes in.
 */
#include "render/software/face_colour.h"

#include <algorithm>

#include "simulation/math/fixed_point.h"

namespace zorvane::render {

namespace {

// The colour value of entry `index` (which must exist) at `frame` of its animation, if any.
uint16_t animated_entry(const assets::Shape& shape, uint8_t index, uint32_t frame) {
  uint16_t value = shape.colours[index];
  if (index < shape.colour_materials.size()) {
    const auto& frames = shape.colour_materials[index].frames;
    // The frames repeat: frame 7 of a list of 3 reads frames[1].
    if (!frames.empty()) value = frames[frame % frames.size()];
  }
  return value;
}

const assets::TextureImage* texture_with_id(const assets::Shape& shape, uint16_t id) {
  const auto found = std::find_if(shape.textures.begin(), shape.textures.end(),
                                  [id](const assets::TextureImage& t) { return t.id == id; });
  return found == shape.textures.end() ? nullptr : &*found;
}

FaceColour plain(uint8_t nibble) {
  return {nibble, nibble, false};
}

// The low nibble comes first: 0x53 gives 3 and 5, dithered, while 0x44 is a plain 4.
FaceColour from_byte(uint8_t c) {
  const auto first = static_cast<uint8_t>(c & 15), second = static_cast<uint8_t>(c >> 4);
  return {first, second, first != second};
}

// Shade rows light a face by its normal: the brighter, the later the entry (6 to 15).
uint8_t shaded(const assets::Shape& shape, const assets::Face& face, uint16_t entry, int band,
               std::array<int8_t, 3> light) {
  const int64_t dot = int64_t{light[0]} * face.normal_x + int64_t{light[1]} * face.normal_y +
                      int64_t{light[2]} * face.normal_z;
  const int32_t s = std::clamp(
      simulation::arithmetic_shift_right(static_cast<int32_t>(static_cast<uint64_t>(dot)), 10), 6,
      15);
  // A row has ten entries, so entry 0x0200 with s = 9 reads 2 * 10 + 3 = 23.
  return shape.shade_tables[band][(entry >> 8) * 10 + (s - 6)];
}

}  // namespace

FaceMaterial face_material(const assets::Shape& shape, const assets::Face& face,
                           uint32_t colour_frame, int band, std::array<int8_t, 3> light,
                           const RenderPose& pose, std::optional<uint16_t> colour_warp,
                           uint8_t colour_base) {
  // The base is taken off here because it is added to the nibbles later; the two cancel out.
  if (pose.flat) return {plain(static_cast<uint8_t>(pose.flat_index - colour_base))};
  if (pose.force) return {from_byte(pose.forced_colour)};
  uint16_t entry = 0;
  if (colour_warp) {
    entry = *colour_warp;
  } else if (face.colour >= shape.colours.size()) {
    return {plain(face.colour & 15)};
  } else {
    entry = animated_entry(shape, face.colour, colour_frame);
  }
  // The id is the whole entry, class bits included; if no texture has it, the pointer is null and
  // colour 15 remains.
  if ((entry & 0xC000) == 0x4000) return {plain(15), texture_with_id(shape, entry)};
  if (entry >= 0xC000) return {plain(entry & 15)};
  const int b = std::clamp(band, 0, 3);
  // High bytes 0 to 11 name shade rows; without tables such an entry falls through to its low
  // byte.
  if (entry <= 0x0BFF && shape.has_shade_tables) {
    return {from_byte(shaded(shape, face, entry, b, light))};
  }
  if ((entry >> 8) == 0x3E && pose.depth_tables_loaded) {
    return {from_byte(pose.depth_tables[b][entry & 0x1F])};
  }
  return {from_byte(static_cast<uint8_t>(entry & 0xFF))};
}

std::array<int8_t, 3> model_light(const RenderPose& pose) {
  if (!pose.matrix) return {73, 73, 73};
  const simulation::MatrixQ15& m = pose.lighting ? pose.lighting_matrix : pose.rotation;
  // The transpose of a rotation is its inverse, so this takes the light into the model's axes.
  const simulation::VectorQ15 v =
      simulation::transform_q15(simulation::transpose_q15(m), {18917, 18917, 18917});
  std::array<int8_t, 3> light{};
  for (size_t i = 0; i < 3; ++i) {
    // The sign survives: -18917 is 0xB61B, whose high byte 0xB6 reads as -74.
    light[i] = static_cast<int8_t>(static_cast<uint16_t>(v[i]) >> 8);
  }
  return light;
}

const assets::TextureImage* texture_for_colour(const assets::Shape& shape, uint8_t colour,
                                               uint32_t frame) {
  if (colour >= shape.colours.size()) return nullptr;
  return texture_with_id(shape, animated_entry(shape, colour, frame));
}

}  // namespace zorvane::render
