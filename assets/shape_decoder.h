// Turns the cartridge's byte-code shapes into Shape records. Built once per run after the ROM
// image and symbol map; immutable afterwards, so its const operations may run concurrently.
#pragma once

#include <cstdint>
#include <string>

#include "assets/shape.h"

namespace zorvane::assets {

class RomImage;
class SymbolMap;

class ShapeDecoder {
 public:
  // Without symbols: no null shape, no textures, no shade tables, the level-of-detail layout.
  explicit ShapeDecoder(const RomImage& rom);
  ShapeDecoder(const RomImage& rom, const SymbolMap& symbols);
  // The decoder keeps a pointer to the image: a temporary would dangle.
  explicit ShapeDecoder(RomImage&&) = delete;
  ShapeDecoder(RomImage&&, const SymbolMap&) = delete;

  // colour_override: a colour table pointer replacing the header's (0 keeps it);
  // colour_count: the minimum number of colour entries (at most 256).
  Shape decode(uint32_t address, std::string name = {}, uint16_t colour_override = 0,
               uint16_t colour_count = 0) const;
  Shape decode_lod(const ShapeHeader& base, uint16_t pointer, uint16_t colour_override = 0,
                   uint16_t colour_count = 0) const;
  static uint16_t select_lod_pointer(const ShapeHeader& header, double distance);
  Shape decode_by_name(const SymbolMap& symbols, const std::string& name) const;
  bool looks_like_shape_header(uint32_t address) const;
  ShapeHeader decode_header(uint32_t address) const;

  uint32_t null_shape() const { return null_shape_; }
  uint32_t texture_address_table() const { return texture_address_table_; }
  uint32_t texture_coordinate_table() const { return texture_coordinate_table_; }
  uint16_t colour_bank() const { return colour_bank_; }
  uint16_t default_colour_table() const { return default_colour_table_; }
  const ShadeTables& shade_tables() const { return shade_tables_; }
  bool has_shade_tables() const { return has_shade_tables_; }
  bool lod_layout() const { return lod_layout_; }

 private:
  struct FaceWalk;  // per-decode bookkeeping of the face side

  void decode_points(Shape& shape) const;
  int count_frames(Shape& shape) const;
  template <typename OnBlock>
  void walk_frame(uint32_t start, int frame, OnBlock&& on_block) const;

  void decode_faces(Shape& shape) const;
  uint32_t read_face(uint32_t address, uint8_t count, Face& face) const;
  void walk_bsp(Shape& shape, FaceWalk& walk) const;
  void read_face_list(Shape& shape, FaceWalk& walk, uint32_t address) const;

  void decode_colours(Shape& shape, uint16_t colour_count) const;
  void add_texture(Shape& shape, uint16_t value) const;
  void read_shade_tables(const SymbolMap& symbols);

  const RomImage* rom_;
  uint32_t null_shape_ = 0;
  uint32_t texture_address_table_ = 0;
  uint32_t texture_coordinate_table_ = 0;
  uint16_t colour_bank_ = 3;
  uint16_t default_colour_table_ = 0x8213;
  ShadeTables shade_tables_{};
  bool has_shade_tables_ = false;
  bool lod_layout_ = true;
};

}  // namespace zorvane::assets
