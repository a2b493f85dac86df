// The cartridge's radio messages: the ROM text word-wrapped in the cartridge font, or its
// translation word-wrapped in the Unicode glyphs.
#include <algorithm>
#include <optional>
#include <vector>

#include "assets/rom_image.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kMaxMessageBytes = 256;
constexpr int32_t kRomLineStep = 13;
constexpr int32_t kTranslatedLineStep = 10;
constexpr int32_t kSpaceAdvance = 5;

// Where one laid-out line ends and the next begins.
struct LineBreak {
  size_t end = 0;
  size_t next = 0;
};

// Breaks the line starting at `first` once `overflows(index, width so far)` says the code at
// `index` does not fit: at the line's last space (dropped), else before the code that overflows.
// A line that would be empty skips its first code so that layout always advances.
template <typename Text, typename Advance, typename Overflows>
LineBreak break_line(const Text& text, size_t first, Advance advance, Overflows overflows) {
  std::optional<size_t> last_space;
  int64_t width = 0;
  for (size_t i = first; i < text.size(); ++i) {
    const int64_t next_width = width + advance(text[i]);
    if (overflows(i, next_width)) {
      if (last_space) return {*last_space, *last_space + 1};
      if (i == first) return {first, first + 1};
      return {i, i};
    }
    if (text[i] == ' ') last_space = i;
    width = next_width;
  }
  return {text.size(), text.size()};
}

bool language_has_table_slot(uint8_t language) {
  return language >= 1 && language <= 4;
}

}  // namespace

std::optional<std::u32string_view> ScaledTextRenderer::translation(uint32_t address) const {
  if (symbols_.faces_alt != 0) {
    // The OV edition's messages are translated by their own address.
    if (!language_has_table_slot(language)) return std::nullopt;
    const localization::OvDialogue* record =
        localization::find_ov_dialogue(tables_.ov_dialogue, address);
    if (record == nullptr || record->texts[language - 1U].empty()) return std::nullopt;
    return record->texts[language - 1U];
  }
  const auto number = message_numbers.find(address);
  if (number == message_numbers.end() || number->second < 1 ||
      number->second > tables_.original_dialogue.size()) {
    return std::nullopt;
  }
  // Slot 0, the English text, serves a language the tables do not have.
  const size_t slot = language_has_table_slot(language) ? language : 0;
  const std::u32string_view text = tables_.original_dialogue[number->second - 1].texts[slot];
  if (text.empty()) return std::nullopt;
  return text;
}

std::vector<std::u32string_view> ScaledTextRenderer::translated_game_text_lines(
    uint32_t address, int32_t width, uint32_t budget) const {
  std::vector<std::u32string_view> lines;
  if (language == 0 || width < 1) return lines;
  const std::optional<std::u32string_view> found = translation(address);
  if (!found) return lines;
  const std::u32string_view text = found->substr(0, budget);
  auto advance = [&](char32_t c) -> int64_t {
    if (c == U'\n') return 0;  // a newline neither counts nor breaks here
    const auto* record = localization::glyph_or_fallback(tables_.glyphs, c);
    return record != nullptr ? record->advance : 0;
  };
  for (size_t first = 0; first < text.size();) {
    const LineBreak line = break_line(
        text, first, advance, [&](size_t i, int64_t sum) { return sum > width && i != first; });
    lines.push_back(text.substr(first, line.end - first));
    first = line.next;
  }
  return lines;
}

void ScaledTextRenderer::draw_game_text(uint32_t address, int32_t x, int32_t y, Framebuffer& target,
                                        uint8_t palette, std::optional<uint8_t> colour_override,
                                        int32_t right_edge, uint32_t budget) const {
  if ((address & 0x8000U) == 0) return;
  const uint8_t colour = colour_override.value_or(rom_.read8(address)) & 15;
  if (language != 0 && translation(address)) {
    const auto lines = translated_game_text_lines(address, right_edge - x, budget);
    for (const std::u32string_view line : lines) {
      draw_unicode(line, x, y, target, colour, palette, false);
      y += kTranslatedLineStep;
    }
    return;
  }
  draw_rom_game_text(address, x, y, target, static_cast<uint8_t>(palette + colour), right_edge,
                     budget);
}

ScaledTextRenderer::GameTextLayout ScaledTextRenderer::game_text_layout(uint32_t address, int32_t x,
                                                                        int32_t right_edge,
                                                                        uint32_t budget) const {
  if ((address & 0x8000U) == 0) return {};
  if (language != 0 && translation(address)) {
    const auto lines = translated_game_text_lines(address, right_edge - x, budget);
    return {static_cast<uint32_t>(lines.size()), kTranslatedLineStep};
  }
  const std::vector<uint8_t> text = rom_game_text(address, budget);
  const auto lines = rom_game_text_lines(text, x, right_edge, text.size());
  return {static_cast<uint32_t>(lines.size()), kRomLineStep};
}

int32_t ScaledTextRenderer::rom_text_advance(uint8_t byte) const {
  if (byte == ' ') return kSpaceAdvance;
  return byte >= 32 ? cartridge_width(byte) : 0;
}

std::vector<uint8_t> ScaledTextRenderer::rom_game_text(uint32_t address, uint32_t budget) const {
  std::vector<uint8_t> text;
  const uint32_t limit = std::min(budget, kMaxMessageBytes);
  for (uint32_t i = 0; i < limit; ++i) {
    const uint8_t byte = rom_.read8(address + 1 + i);
    if (byte == 0) break;
    text.push_back(byte);
  }
  return text;
}

std::vector<ScaledTextRenderer::RomTextLine> ScaledTextRenderer::rom_game_text_lines(
    const std::vector<uint8_t>& text, int32_t x, int32_t right_edge, size_t max_lines) const {
  auto advance = [&](uint8_t byte) -> int64_t { return rom_text_advance(byte); };
  // Newlines mean nothing here: the ROM text is wrapped only at the right edge.
  std::vector<RomTextLine> lines;
  for (size_t first = 0; first < text.size() && lines.size() < max_lines;) {
    const LineBreak line = break_line(
        text, first, advance, [&](size_t, int64_t sum) { return int64_t{x} + sum > right_edge; });
    lines.push_back({first, line.end});
    first = line.next;
  }
  return lines;
}

void ScaledTextRenderer::draw_rom_game_text(uint32_t address, int32_t x, int32_t y,
                                            Framebuffer& target, uint8_t fill, int32_t right_edge,
                                            uint32_t budget) const {
  const std::vector<uint8_t> text = rom_game_text(address, budget);
  // Lines from the frame's bottom on are not laid out.
  const int64_t bottom = target.logical_height();
  const size_t visible = y < bottom ? static_cast<size_t>((bottom - y - 1) / kRomLineStep + 1) : 0;
  for (const RomTextLine& line : rom_game_text_lines(text, x, right_edge, visible)) {
    int32_t pen = x;
    for (size_t i = line.first; i < line.end; ++i) {
      const uint8_t byte = text[i];
      if (byte >= 33) {
        const CartridgeGlyph glyph = cartridge_glyph(byte);
        if (glyph.width != 0) {
          target.glyph12(pen, y, std::min<uint32_t>(glyph.width, 16), glyph.rows, fill, 12);
        }
      }
      pen += rom_text_advance(byte);
    }
    y += kRomLineStep;
  }
}

}  // namespace zorvane::render
