/*
 * Turns a shape's cartridge bytes into a Shape record: the header is read and checked first, then
 * points, faces and colours are decoded in that order into the one Shape passed along. Table
 * addresses and the header layout are settled at construction, so the ROM image must be in place
 * before a decoder exists and outlive it. Lookup by name and detail levels both go through the
 * same decode; a detail level then borrows scale, colours and bank from its base header.
 */
#include "assets/shape_decoder.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <utility>

#include "assets/rom_image.h"
#include "assets/symbol_map.h"
#include "diagnostics/console_address.h"

namespace zorvane::assets {

namespace {

// The point commands and the frame table. A jump or an end opcode is refused here, although the
// point walk accepts both later in a stream.
bool accepted_first_point_opcode(uint8_t opcode) {
  return opcode == 0x04 || opcode == 0x08 || opcode == 0x1C || opcode == 0x34 || opcode == 0x38;
}

// 0x00 ends a face stream, so a shape with points but no faces still passes.
bool accepted_first_face_opcode(uint8_t opcode) {
  return opcode == 0x00 || opcode == 0x14 || opcode == 0x30 || opcode == 0x3C || opcode == 0x50 ||
         opcode == 0x54;
}

}  // namespace

ShapeDecoder::ShapeDecoder(const RomImage& rom) : rom_(&rom) {}

ShapeDecoder::ShapeDecoder(const RomImage& rom, const SymbolMap& symbols) : rom_(&rom) {
  texture_address_table_ = symbols.first("TEXTUREADDRTAB", SymbolSpace::kRom).value_or(0);
  texture_coordinate_table_ = symbols.first("TEXTUREXYTAB", SymbolSpace::kRom).value_or(0);
  if (const auto colours = symbols.first("ID_0_C", SymbolSpace::kRom)) {
    // An address of $038213 splits into bank 3 and table 0x8213, the same pair the members hold
    // when the symbol is missing.
    colour_bank_ = static_cast<uint16_t>((*colours >> 16) & 0xFF);
    default_colour_table_ = static_cast<uint16_t>(*colours);
  }
  // An address in this space is at least $8000, which leaves 0 free to mean "no null shape".
  if (const auto null_shape = symbols.first("NULLSHAPE", SymbolSpace::kBankZeroRom)) {
    null_shape_ = *null_shape;
  }
  lod_layout_ = !symbols.contains("PLANETSEQ2_L");
  read_shade_tables(symbols);
}

ShapeHeader ShapeDecoder::decode_header(uint32_t address) const {
  const RomImage& rom = *rom_;
  ShapeHeader header;
  header.address = address;
  const uint16_t points = rom.read16(address);
  // One bank byte sits between the two pointers and serves both: bank 0x05 with a points word of
  // 0x9000 gives $059000.
  const uint32_t bank = uint32_t{rom.read8(address + 2)} << 16;
  const uint16_t faces = rom.read16(address + 3);
  header.points = bank | points;
  header.faces = bank | faces;
  header.value_5 = rom.read_i16(address + 5);
  header.scale_shift = rom.read8(address + 7);
  header.value_8 = rom.read16(address + 8);
  for (uint32_t i = 0; i < 4; ++i) header.values_10[i] = rom.read_i16(address + 10 + 2 * i);
  header.colour_table = rom.read16(address + 18);
  header.value_20 = rom.read16(address + 20);
  // Without the level-of-detail layout the words from offset 22 are not read as pointers; each
  // level points back at this header, so every distance gives the base shape.
  const auto own_pointer = static_cast<uint16_t>(address);
  for (uint32_t i = 0; i < 3; ++i) {
    header.lod[i] = lod_layout_ ? rom.read16(address + 22 + 2 * i) : own_pointer;
  }

  if (points == 0 && faces == 0) return header;
  // Both words need bit 15, so a header with just one of them zero is refused too.
  if ((points & 0x8000) == 0 || (faces & 0x8000) == 0) {
    throw std::runtime_error("shape stream is outside the cartridge window");
  }
  if (!accepted_first_point_opcode(rom.read8(header.points)) ||
      !accepted_first_face_opcode(rom.read8(header.faces))) {
    throw std::runtime_error("symbol does not reference a supported shape header");
  }
  // A shift of 16 or more, or a colour table without bit 15, means these bytes are not the fields
  // of a full header. The streams have passed their checks, so the shape is kept as simple, with
  // neutral values and the default colours.
  if (header.scale_shift < 16 && (header.colour_table & 0x8000) != 0) return header;

  header.simple = true;
  header.value_5 = 0;
  header.scale_shift = 0;
  header.value_8 = 0;
  header.values_10 = {};
  header.colour_table = default_colour_table_;
  header.lod = {own_pointer, own_pointer, own_pointer};
  return header;
}

Shape ShapeDecoder::decode(uint32_t address, std::string name, uint16_t colour_override,
                           uint16_t colour_count) const {
  if (colour_count > 256) {
    throw std::invalid_argument("Shape colour count exceeds byte index range");
  }
  Shape shape;
  shape.name = std::move(name);
  // Matched before any ROM read: the result has a name and an address but no frames, points or
  // faces.
  if (null_shape_ != 0 && address == null_shape_) {
    shape.header.address = address;
    return shape;
  }
  shape.header = decode_header(address);
  if (shape.header.points == 0 && shape.header.faces == 0) return shape;
  // Must come before decode_colours, which gets its table through the shape's header.
  if (colour_override != 0) shape.header.colour_table = colour_override;
  decode_points(shape);
  decode_faces(shape);
  decode_colours(shape, colour_count);
  return shape;
}

Shape ShapeDecoder::decode_lod(const ShapeHeader& base, uint16_t pointer, uint16_t colour_override,
                               uint16_t colour_count) const {
  // A level pointer holds 16 bits and lies in the base header's bank: base $05A000 with pointer
  // 0xB000 gives $05B000.
  const uint32_t address = (base.address & 0xFF0000) | pointer;
  if (address == base.address) return decode(base.address, {}, colour_override, colour_count);
  const uint16_t colour_table = colour_override != 0 ? colour_override : base.colour_table;
  Shape level = decode(address, {}, colour_table, colour_count);
  // A simple level had these fields zeroed by decode_header, so it takes the base's; a full header
  // keeps its own. Scale and colour table come from the base in both cases.
  if (level.header.simple) {
    level.header.value_5 = base.value_5;
    level.header.value_8 = base.value_8;
    level.header.values_10 = base.values_10;
  }
  level.header.scale_shift = base.scale_shift;
  level.header.colour_table = colour_table;
  return level;
}

uint16_t ShapeDecoder::select_lod_pointer(const ShapeHeader& header, double distance) {
  // Comparisons with NaN are false, so a NaN distance draws the base shape.
  if (distance >= 3000) return header.lod[2];
  // Tested from far to near, so the first match wins: 2500 gives lod[1], 1000 gives lod[0] and 999
  // the base pointer.
  if (distance >= 2000) return header.lod[1];
  if (distance >= 1000) return header.lod[0];
  return static_cast<uint16_t>(header.address);
}

Shape ShapeDecoder::decode_by_name(const SymbolMap& symbols, const std::string& name) const {
  std::string notes;
  // Addresses are tried in symbol text order and the first that decodes wins. Each failure is
  // noted for the final message; an unknown name skips the loop and throws with no notes.
  for (const uint32_t address : symbols.find(name)) {
    try {
      return decode(address, name);
    } catch (const std::exception& error) {
      notes += " " + diagnostics::console_address(address) + " (" + error.what() + ")";
    }
  }
  throw std::runtime_error("no decodable shape header found for " + name + notes);
}

bool ShapeDecoder::looks_like_shape_header(uint32_t address) const {
  try {
    // Checks the header and the first opcode of each stream only, so a true result does not
    // promise that decode will succeed.
    decode_header(address);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace zorvane::assets
