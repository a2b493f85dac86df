// A decoded 3D model: the cartridge's byte-code shape turned into plain vectors that the
// renderers, the shadow and reflection passes and the model cache read every frame.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zorvane::assets {

struct ShapeHeader {
  uint32_t address = 0;
  bool simple = false;  // failed the full-header test: defaults stand in for the extra fields
  uint32_t points = 0;  // 24-bit address of the point command stream
  uint32_t faces = 0;   // 24-bit address of the face command stream
  int16_t value_5 = 0;
  uint8_t scale_shift = 0;  // coordinates are scaled by 2^scale_shift
  uint16_t value_8 = 0;
  std::array<int16_t, 4> values_10{};
  uint16_t colour_table = 0;  // in the decoder's colour bank
  uint16_t value_20 = 0;
  std::array<uint16_t, 3> lod{};  // header pointers for 1000, 2000 and 3000 units and beyond

  bool operator==(const ShapeHeader&) const = default;
};

struct Vec3i {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;

  bool operator==(const Vec3i&) const = default;
};

// One point command of a frame, its points as stored (mirror copies are not repeated here).
struct PointBlock {
  static constexpr uint8_t kPoints8 = 0;
  static constexpr uint8_t kPoints16 = 1;
  static constexpr uint8_t kMirrored8 = 2;
  static constexpr uint8_t kMirrored16 = 3;

  uint8_t kind = kPoints8;
  std::vector<Vec3i> points;

  bool operator==(const PointBlock&) const = default;
};

struct ShapeFrame {
  std::vector<PointBlock> blocks;
  std::vector<Vec3i> points;      // vertex list in face-index order, mirror copies included
  std::vector<bool> wide_points;  // per vertex: from a 16-bit point command

  bool operator==(const ShapeFrame&) const = default;
};

struct Face {
  int16_t id = -1;
  uint8_t colour = 0;  // index into Shape::colours
  int32_t normal_x = 0;
  int32_t normal_y = 0;
  int32_t normal_z = 0;
  std::vector<uint8_t> vertices;  // indices into the frame's points, 1 to 12
  uint8_t is_point = 0;
  uint8_t point_id = 0;
  uint8_t point_extra = 0;

  bool operator==(const Face&) const = default;
};

struct Visibility {
  std::array<uint8_t, 3> bytes{};

  bool operator==(const Visibility&) const = default;
};

struct FaceBatch {
  uint32_t address = 0;  // the BSP face list's ROM address
  std::vector<Face> faces;

  bool operator==(const FaceBatch&) const = default;
};

struct BspNode {
  uint32_t address = 0;
  uint8_t parameter = 0;
  uint32_t faces = 0;
  uint32_t front = 0;
  uint32_t back = 0;  // 0 when the node has no second child

  bool operator==(const BspNode&) const = default;
};

struct BspLeaf {
  uint32_t address = 0;
  uint32_t faces = 0;  // 0 for an empty leaf

  bool operator==(const BspLeaf&) const = default;
};

struct ColourMaterial {
  uint16_t value = 0;
  std::vector<uint16_t> frames;  // animation frames' colour values; empty when not animated

  bool operator==(const ColourMaterial&) const = default;
};

// A 4-bit texture; width mask_x + 1, height mask_y + 1, pixels row by row.
struct TextureImage {
  uint16_t id = 0;  // the colour value that names it
  uint32_t source = 0;
  uint8_t mask_x = 0;
  uint8_t mask_y = 0;
  std::array<uint8_t, 8> coordinates{};
  std::vector<uint8_t> pixels;

  bool operator==(const TextureImage&) const = default;
};

using ShadeTables = std::array<std::array<uint8_t, 120>, 4>;

struct Shape {
  std::string name;
  ShapeHeader header;
  uint8_t frame_count = 1;  // declared animation frames
  std::vector<PointBlock> blocks;
  std::vector<Vec3i> points;
  std::vector<bool> wide_points;
  std::vector<ShapeFrame> frames;  // the decodable ones, at most frame_count
  std::vector<Visibility> visibility;
  std::vector<Face> faces;
  std::vector<FaceBatch> face_batches;
  std::vector<BspNode> bsp_nodes;
  std::vector<BspLeaf> bsp_leaves;
  uint32_t bsp_root = 0;
  std::vector<uint16_t> colours;
  std::vector<ColourMaterial> colour_materials;
  std::vector<TextureImage> textures;
  ShadeTables shade_tables{};
  bool has_shade_tables = false;

  bool operator==(const Shape&) const = default;
};

}  // namespace zorvane::assets
