// Every piece of text that is not part of the console's own picture: the menu strings (in the
// cartridge's proportional font or translated), the radio messages and the portraits beside them,
// and text the game places in the 3D scene. Fonts, messages and portraits come from the ROM
// through symbols bound once; the Unicode glyphs and translations from the built-in tables.
//
// Coordinates are logical pixels except in draw_projected, which works in physical pixels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/software/render_pose.h"
#include "render/text/localization.h"

namespace zorvane::assets {
class RomImage;
class SymbolMap;
}  // namespace zorvane::assets

namespace zorvane::render {

class ScaledTextRenderer {
 public:
  // One 3D-placed text, prepared: sixteen 16-bit rows per cell (bit 15 leftmost); only the
  // pose's x, y and z (the depth) are read.
  struct ProjectedFrame {
    std::vector<std::array<uint16_t, 16>> cells;
    RenderPose pose{};
    int32_t size = 0;    // the size byte + 127
    uint8_t colour = 0;  // colour + palette
  };

  // Binds the ROM symbols (std::runtime_error "missing scaled-text ROM symbol: " + name) and,
  // for a ROM without the second portrait set, the message numbers. The image must outlive the
  // renderer.
  ScaledTextRenderer(const assets::RomImage& rom, const assets::SymbolMap& symbols);
  ScaledTextRenderer(const assets::RomImage& rom, const assets::SymbolMap& symbols,
                     const localization::Tables& tables);

  // Menu strings: the cartridge font in language 0 (or above 4), else the translation.
  void draw_ascii(std::string_view text, int32_t x, int32_t y, Framebuffer& target, uint8_t colour,
                  uint8_t palette) const;
  // As draw_ascii, but the cartridge font is drawn 8 rows tall.
  void draw_ascii_compact(std::string_view text, int32_t x, int32_t y, Framebuffer& target,
                          uint8_t colour, uint8_t palette) const;
  // The width of the widest line as draw_ascii would draw it.
  uint32_t measure_ascii(std::string_view text) const;

  // UTF-32 text: menu font mode (cartridge letters with drawn accents, Unicode glyphs at 12
  // pixels) or plain mode (Unicode glyphs at 8 pixels). Fill colour = colour + palette.
  void draw_unicode(std::u32string_view text, int32_t x, int32_t y, Framebuffer& target,
                    uint8_t colour, uint8_t palette, bool menu_font) const;
  uint32_t measure_unicode(std::u32string_view text) const;
  uint32_t measure_menu_unicode(std::u32string_view text) const;
  uint32_t menu_glyph_advance(char32_t code_point) const;

  // The cartridge message at `address` (colour byte, then text) between x and `right_edge`, at
  // most `budget` characters of it; the override replaces the message's colour byte.
  void draw_game_text(uint32_t address, int32_t x, int32_t y, Framebuffer& target, uint8_t palette,
                      std::optional<uint8_t> colour_override, int32_t right_edge,
                      uint32_t budget) const;
  // The message's translation wrapped to `width` pixels: views into the table, empty when none.
  std::vector<std::u32string_view> translated_game_text_lines(uint32_t address, int32_t width,
                                                              uint32_t budget) const;
  // How draw_game_text lays the message out between x and `right_edge`: its line count and the
  // rows from one line's top to the next's (each line's glyphs are 12 rows tall).
  struct GameTextLayout {
    uint32_t lines = 0;
    int32_t line_step = 0;
  };
  GameTextLayout game_text_layout(uint32_t address, int32_t x, int32_t right_edge,
                                  uint32_t budget) const;

  // The 32x40 portrait `portrait` at (x, y), opaque; the second set when asked and present.
  void draw_face(uint8_t portrait, int32_t x, int32_t y, Framebuffer& target, uint8_t palette,
                 bool second_set) const;

  ProjectedFrame prepare_projected(uint16_t text_id, uint8_t colour, int8_t size,
                                   const RenderPose& pose, uint8_t palette) const;
  // Static: a prepared frame carries its glyphs, so the scene replay needs no renderer.
  static void draw_projected(const ProjectedFrame& frame, Framebuffer& target);
  void draw(uint16_t text_id, uint8_t colour, int8_t size, const RenderPose& pose,
            Framebuffer& target, uint8_t palette) const;

  // 0 the cartridge's text, 1 Japanese, 2 German, 3 French, 4 Spanish; written by the driver
  // between frames.
  uint8_t language = 0;
  // A retail message's console address to its number 1-142 (empty with the second portrait set).
  std::unordered_map<uint32_t, uint32_t> message_numbers;

  // The bound ROM addresses.
  struct Symbols {
    uint32_t scale_chars = 0;       // "MSCALECHARS"
    uint32_t messages = 0;          // "PELLIOMSGS": only its bank is used
    uint32_t font_widths = 0;       // "FONT0WID"
    uint32_t font_glyphs = 0;       // "FONT0FON"
    uint32_t font_translation = 0;  // "FONT0TRN"
    uint32_t faces = 0;             // "FACEDATA"
    uint32_t faces_alt = 0;         // "FACEDATA2", 0 when absent
  };
  const Symbols& symbols() const { return symbols_; }

 private:
  struct CartridgeGlyph {
    uint8_t width = 0;
    std::array<uint8_t, 24> rows{};
  };
  // The layout of the cartridge-font path of draw_ascii and draw_ascii_compact.
  struct FontForm {
    uint32_t glyph_height;
    int32_t line_step;
  };

  uint8_t cartridge_width(uint8_t code) const;
  CartridgeGlyph cartridge_glyph(uint8_t code) const;
  // Draws the cartridge glyph of `code` at its advance width; returns nothing drawn for width 0.
  void draw_cartridge_glyph(uint8_t code, int32_t x, int32_t y, Framebuffer& target, uint8_t fill,
                            uint32_t height) const;
  void draw_cartridge_ascii(std::string_view text, int32_t x, int32_t y, Framebuffer& target,
                            uint8_t fill, FontForm form) const;
  void draw_translated_ascii(std::string_view text, int32_t x, int32_t y, Framebuffer& target,
                             uint8_t colour, uint8_t palette) const;
  // The translation of the menu key for the current language, else the key widened.
  template <typename Use>
  auto with_menu_text(std::string_view text, Use&& use) const;
  bool uses_cartridge_font() const { return language == 0 || language > 4; }

  // The message's translation in the current language, when one exists.
  std::optional<std::u32string_view> translation(uint32_t address) const;
  void draw_rom_game_text(uint32_t address, int32_t x, int32_t y, Framebuffer& target, uint8_t fill,
                          int32_t right_edge, uint32_t budget) const;
  // The ROM message's text bytes (after its colour byte) and where each of its lines ends.
  struct RomTextLine {
    size_t first = 0;
    size_t end = 0;
  };
  std::vector<uint8_t> rom_game_text(uint32_t address, uint32_t budget) const;
  int32_t rom_text_advance(uint8_t byte) const;
  std::vector<RomTextLine> rom_game_text_lines(const std::vector<uint8_t>& text, int32_t x,
                                               int32_t right_edge, size_t max_lines) const;

  const assets::RomImage& rom_;
  Symbols symbols_;
  localization::Tables tables_;
};

}  // namespace zorvane::render
