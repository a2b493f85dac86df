// Colour tables, colour animations, 4-bit textures and the shade tables of a shape.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "assets/rom_image.h"
#include "assets/shape_decoder.h"
#include "assets/symbol_map.h"

namespace zorvane::assets {

namespace {

// 12 entries of 10 bytes fill the 120 bytes of one shade table.
constexpr uint32_t kShadeEntries = 12;
constexpr uint32_t kShadeEntryBytes = 10;
constexpr uint32_t kMaxColourFrames = 128;
constexpr uint32_t kMaxCoordinateSet = 8;

bool is_animated_colour(uint16_t value) {
  return value >= 0x8000 && value <= 0xBFFF;
}

}  // namespace

// Fills the decoder's tables, which decode_colours copies into each shape, so this has to run
// first for a shape to receive them.
void ShapeDecoder::read_shade_tables(const SymbolMap& symbols) {
  const RomImage& rom = *rom_;
  for (int n = 0; n < 4; ++n) {
    const auto table = symbols.first("SHADESTAB2_" + std::to_string(n), SymbolSpace::kRom);
    if (!table) return;  // has_shade_tables stays false; the tables read so far stay filled
    for (uint32_t k = 0; k < kShadeEntries; ++k) {
      // The table holds 16-bit pointers into its own bank: with a table at 0x038000, the word
      // 0x9000 leads to 0x039000.
      const uint32_t entry = (*table & 0xFF0000) | rom.read16(*table + 2 * k);
      for (uint32_t j = 0; j < kShadeEntryBytes; ++j) {
        shade_tables_[n][kShadeEntryBytes * k + j] = rom.read8(entry + j);
      }
    }
  }
  has_shade_tables_ = true;
}

void ShapeDecoder::decode_colours(Shape& shape, uint16_t colour_count) const {
  const RomImage& rom = *rom_;
  shape.shade_tables = shade_tables_;
  shape.has_shade_tables = has_shade_tables_;
  // A shape without faces or requested colours still gets the shade tables, but its colour table
  // is not read.
  if (shape.faces.empty() && colour_count == 0) return;
  uint32_t entries = colour_count;
  // The list must reach the highest index a face uses: a count of 4 and a face with colour 9 give
  // 10 entries.
  for (const Face& face : shape.faces) entries = std::max<uint32_t>(entries, face.colour + 1u);

  const uint32_t bank = uint32_t{colour_bank_} << 16;
  const uint32_t table = bank | shape.header.colour_table;
  for (uint32_t i = 0; i < entries; ++i) {
    ColourMaterial material;
    material.value = rom.read16(table + 2 * i);
    if (is_animated_colour(material.value)) {
      // Animated values have bit 15 set, so they serve directly as LoROM addresses within the
      // colour bank.
      const uint32_t animation = bank + material.value;
      const uint8_t frames = rom.read8(animation);
      if (frames == 0 || frames > kMaxColourFrames) {
        throw std::runtime_error("invalid colour animation frame count");
      }
      for (uint32_t k = 0; k < frames; ++k) {
        // The frame words follow the count byte directly, at offsets 1, 3, 5 and so on.
        material.frames.push_back(rom.read16(animation + 1 + 2 * k));
      }
    }
    // `colours` and `colour_materials` grow together, so a face's colour index fits both.
    shape.colours.push_back(material.value);
    add_texture(shape, material.value);
    // Frames can name textures too. This has to come before the move below, which gives
    // `material.frames` away.
    for (const uint16_t frame : material.frames) add_texture(shape, frame);
    shape.colour_materials.push_back(std::move(material));
  }
}

// Colour values $4000-$7FFF name a texture: bits 0-7 the texture, bits 8-12 the coordinate set,
// bit 13 the nibble. Values that name none are skipped silently.
void ShapeDecoder::add_texture(Shape& shape, uint16_t value) const {
  if ((value & 0xC000) != 0x4000) return;
  if (texture_address_table_ == 0 || texture_coordinate_table_ == 0) return;
  // Example: 0x6305 names texture 5 with coordinate set 3 and, as bit 13 is set, the high nibble.
  const uint32_t coordinate_set = (value >> 8) & 0x1F;
  const uint32_t texture = value & 0xFF;
  // The address table is taken to end where the coordinate table starts, at 3 bytes an entry: 0x30
  // bytes apart means 16 textures.
  const uint32_t texture_count = (texture_coordinate_table_ - texture_address_table_) / 3;
  if (coordinate_set > kMaxCoordinateSet || texture >= texture_count) return;
  // The whole value is compared, so the same texture with another nibble or coordinate set becomes
  // an image of its own.
  const auto known = [value](const TextureImage& image) { return image.id == value; };
  if (std::any_of(shape.textures.begin(), shape.textures.end(), known)) return;

  const RomImage& rom = *rom_;
  TextureImage image;
  image.id = value;
  const uint32_t entry = texture_address_table_ + 3 * texture;
  const uint16_t pointer = rom.read16(entry);
  const uint8_t source_bank = rom.read8(entry + 2);
  image.source = uint32_t{source_bank} << 16 | pointer;

  const uint32_t record = (texture_coordinate_table_ & 0xFF0000) |
                          rom.read16(texture_coordinate_table_ + 2 * coordinate_set);
  image.mask_x = rom.read8(record);
  image.mask_y = rom.read8(record + 1);
  // Masks stop at 0x7F, so a side is at most 128 pixels and a row fits within the 256-byte
  // spacing.
  if ((image.mask_x & 0x80) != 0 || (image.mask_y & 0x80) != 0) {
    throw std::runtime_error("invalid texture-coordinate mask");
  }
  for (uint32_t j = 0; j < image.coordinates.size(); ++j) {
    image.coordinates[j] = rom.read8(record + 2 + j);
  }

  // Pixels come from the file itself, bank x 32 KiB, not through the LoROM view; rows are 256
  // bytes apart.
  const auto bytes = rom.bytes();
  // Bank 0x12 with pointer 0x8100 gives 0x90100; the mask wraps the offset at 4 MiB.
  const uint32_t first_row = (uint32_t{source_bank} * 0x8000 + (pointer & 0x7FFF)) & 0x3FFFFF;
  const uint32_t width = image.mask_x + 1u;
  const uint32_t height = image.mask_y + 1u;
  const bool high_nibble = (value & 0x2000) != 0;
  image.pixels.reserve(width * height);
  for (uint32_t row = 0; row < height; ++row) {
    const std::size_t start = first_row + 256 * row;
    // Checked for each row before its pixels are read, since the span does not check its index.
    if (start + width > bytes.size()) {
      throw std::runtime_error("texture pixels exceed the ROM image");
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t byte = bytes[start + x];
      // One byte carries a pixel of two different textures, one in each nibble.
      image.pixels.push_back(high_nibble ? byte >> 4 : byte & 0x0F);
    }
  }
  shape.textures.push_back(std::move(image));
}

}  // namespace zorvane::assets
