// The built-in, read-only tables that let the text renderer draw what the cartridge's own font
// cannot: an 8x8 Unicode bitmap font, the decompositions of accented Latin-1 letters, the menu
// translations and the radio-message translations. Languages are numbered as the renderer's
// `language`: 1 Japanese, 2 German, 3 French, 4 Spanish (0 is the cartridge's own text).
//
// Every text is a view into constant storage: nothing is loaded or allocated at run time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace zorvane::localization {

inline constexpr int kLanguageCount = 4;

// One 16-byte glyph record: bit 7 of a row is the leftmost column; half-width glyphs advance 4,
// full-width ones 8.
struct GlyphRecord {
  uint32_t code_point = 0;
  uint8_t advance = 0;
  std::array<uint8_t, 8> rows{};
  std::array<uint8_t, 3> zero{};
};
static_assert(sizeof(GlyphRecord) == 16);

// An English menu string exactly as the menus pass it, and its four translations.
struct MenuText {
  std::string_view key;
  std::array<std::u32string_view, kLanguageCount> texts;
};

// A retail message by number: slot 0 its English text, slots 1-4 the translations.
struct OriginalDialogue {
  std::array<std::u32string_view, kLanguageCount + 1> texts;
};

// An OV-edition message by the console address the game passes for it.
struct OvDialogue {
  uint32_t address = 0;
  uint32_t zero = 0;
  std::array<std::u32string_view, kLanguageCount> texts;
};

inline constexpr size_t kOriginalMessageCount = 142;

// Strictly ascending by code point (the lookup is a binary search).
extern const std::span<const GlyphRecord> glyphs;
extern const std::span<const MenuText> menu_text;
extern const std::span<const OriginalDialogue> original_dialogue;
extern const std::span<const OvDialogue> ov_dialogue;

// The Latin-1 letters that decompose into an ASCII letter and one combining mark, as three
// parallel arrays.
inline constexpr size_t kDecompositionCount = 53;
extern const std::array<char32_t, kDecompositionCount> decomposed_letters;
extern const std::array<char32_t, kDecompositionCount> decomposed_bases;
extern const std::array<char32_t, kDecompositionCount> decomposed_marks;

// Combining marks the decompositions use.
inline constexpr char32_t kGrave = 0x0300;
inline constexpr char32_t kAcute = 0x0301;
inline constexpr char32_t kCircumflex = 0x0302;
inline constexpr char32_t kTilde = 0x0303;
inline constexpr char32_t kDiaeresis = 0x0308;
inline constexpr char32_t kRing = 0x030A;
inline constexpr char32_t kCedilla = 0x0327;

// The tables one renderer reads; tests hand in their own dialogue.
struct Tables {
  std::span<const GlyphRecord> glyphs;
  std::span<const MenuText> menu_text;
  std::span<const OriginalDialogue> original_dialogue;
  std::span<const OvDialogue> ov_dialogue;
};

Tables built_in_tables();

// The record of exactly `code_point`, or null.
const GlyphRecord* find_glyph(std::span<const GlyphRecord> table, char32_t code_point);
// The record of `code_point`, else the record of "?", else null.
const GlyphRecord* glyph_or_fallback(std::span<const GlyphRecord> table, char32_t code_point);

struct Decomposition {
  char32_t base = 0;
  char32_t mark = 0;
};
std::optional<Decomposition> decompose(char32_t code_point);

// The first record whose key equals `key` byte for byte (case-sensitive), or null.
const MenuText* find_menu_text(std::span<const MenuText> table, std::string_view key);
// The first record for `address`, or null.
const OvDialogue* find_ov_dialogue(std::span<const OvDialogue> table, uint32_t address);

}  // namespace zorvane::localization
