// The lookups over the built-in tables, the decomposition table and the dialogue tables.
#include "render/text/localization.h"

#include <algorithm>

namespace zorvane::localization {

namespace {

// No message text of the cartridge is carried: every retail message keeps its number's slot,
// so a table filled later needs no change in the lookups.
constexpr std::array<OriginalDialogue, kOriginalMessageCount> kOriginalDialogue{};

}  // namespace

// Exactly the Latin-1 letters whose canonical decomposition is an ASCII letter and one mark.
constinit const std::array<char32_t, kDecompositionCount> decomposed_letters{
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB,
    0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D9,
    0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F1, 0x00F2, 0x00F3,
    0x00F4, 0x00F5, 0x00F6, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FF,
};
// Entry i belongs to entry i of the letters and of the marks: index 6 holds 0x00C7, 'C' and
// kCedilla. A new letter has to go in at the same index in all three arrays, or every later letter
// gets the wrong base or mark.
constinit const std::array<char32_t, kDecompositionCount> decomposed_bases{
    U'A', U'A', U'A', U'A', U'A', U'A', U'C', U'E', U'E', U'E', U'E', U'I', U'I', U'I',
    U'I', U'N', U'O', U'O', U'O', U'O', U'O', U'U', U'U', U'U', U'U', U'Y', U'a', U'a',
    U'a', U'a', U'a', U'a', U'c', U'e', U'e', U'e', U'e', U'i', U'i', U'i', U'i', U'n',
    U'o', U'o', U'o', U'o', U'o', U'u', U'u', U'u', U'u', U'y', U'y',
};
// The rows here hold seven entries and those of the bases fourteen, so match entries by index and
// not by line. An array left short still compiles, with zeros filling its end.
constinit const std::array<char32_t, kDecompositionCount> decomposed_marks{
    kGrave,      kAcute,     kCircumflex, kTilde,     kDiaeresis,  kRing,      kCedilla,
    kGrave,      kAcute,     kCircumflex, kDiaeresis, kGrave,      kAcute,     kCircumflex,
    kDiaeresis,  kTilde,     kGrave,      kAcute,     kCircumflex, kTilde,     kDiaeresis,
    kGrave,      kAcute,     kCircumflex, kDiaeresis, kAcute,      kGrave,     kAcute,
    kCircumflex, kTilde,     kDiaeresis,  kRing,      kCedilla,    kGrave,     kAcute,
    kCircumflex, kDiaeresis, kGrave,      kAcute,     kCircumflex, kDiaeresis, kTilde,
    kGrave,      kAcute,     kCircumflex, kTilde,     kDiaeresis,  kGrave,     kAcute,
    kCircumflex, kDiaeresis, kAcute,      kDiaeresis,
};

// All 142 slots exist but their texts are empty, which the message lookup treats as having no
// translation.
constinit const std::span<const OriginalDialogue> original_dialogue{kOriginalDialogue};
// With no records, find_ov_dialogue returns null for every address.
constinit const std::span<const OvDialogue> ov_dialogue{};

// Only the spans are copied; the records stay in static storage, so the result can be kept for the
// whole run.
Tables built_in_tables() {
  return {glyphs, menu_text, original_dialogue, ov_dialogue};
}

const GlyphRecord* find_glyph(std::span<const GlyphRecord> table, char32_t code_point) {
  const auto found = std::lower_bound(
      table.begin(), table.end(), code_point,
      [](const GlyphRecord& record, char32_t code) { return record.code_point < code; });
  // The search stops at the first record not below the code, which may be a higher one or the end,
  // so the end is tested before the record is read.
  return found != table.end() && found->code_point == code_point ? &*found : nullptr;
}

const GlyphRecord* glyph_or_fallback(std::span<const GlyphRecord> table, char32_t code_point) {
  if (const GlyphRecord* record = find_glyph(table, code_point)) return record;
  return find_glyph(table, U'?');
}

// Plain ASCII and letters outside the table give nullopt, and callers then use the code point
// itself. For 0x00E9 the match at index 34 gives 'e' and kAcute.
std::optional<Decomposition> decompose(char32_t code_point) {
  for (size_t i = 0; i < kDecompositionCount; ++i) {
    if (decomposed_letters[i] == code_point)
      return Decomposition{decomposed_bases[i], decomposed_marks[i]};
  }
  return std::nullopt;
}

// A record that is found may still have an empty text for a language, so callers test the text as
// well as the pointer.
const MenuText* find_menu_text(std::span<const MenuText> table, std::string_view key) {
  for (const MenuText& record : table) {
    if (record.key == key) return &record;
  }
  return nullptr;
}

const OvDialogue* find_ov_dialogue(std::span<const OvDialogue> table, uint32_t address) {
  for (const OvDialogue& record : table) {
    if (record.address == address) return &record;
  }
  return nullptr;
}

}  // namespace zorvane::localization
