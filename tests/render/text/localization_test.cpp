/*
 * Checks the built-in glyph, menu and dialogue tables together with the functions that search
 * them. Each search takes the table as an argument, so the same functions are also run on empty or
 * tiny tables. A failed search gives null, except that glyph_or_fallback first tries the question
 * mark. Drawing relies on the table rules held here: glyphs in ascending order, menu keys that
 * occur once, and a picture for every character of the menu translations.
 */
#include "render/text/localization.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zorvane::localization {
namespace {

TEST(GlyphTable, IsStrictlyAscendingFromSpaceWithUniformRecords) {
  // ASSERT ends the test at this point, because front() on an empty table is undefined.
  ASSERT_FALSE(glyphs.empty());
  EXPECT_EQ(glyphs.front().code_point, 0x20U);
  for (size_t i = 1; i < glyphs.size(); ++i) {
    // Strictly less, so a code point cannot occur twice either.
    EXPECT_LT(glyphs[i - 1].code_point, glyphs[i].code_point) << "record " << i;
  }
  for (const GlyphRecord& record : glyphs) {
    EXPECT_TRUE(record.advance == 4 || record.advance == 8) << std::hex << record.code_point;
    EXPECT_EQ(record.zero, (std::array<uint8_t, 3>{})) << std::hex << record.code_point;
  }
  // All of Basic Latin, so plain text never needs the fallback for ASCII.
  for (char32_t c = 0x20; c <= 0x7E; ++c) {
    EXPECT_NE(find_glyph(glyphs, c), nullptr) << static_cast<uint32_t>(c);
  }
}

TEST(GlyphTable, LookupsFindTheEndsAndFallBackToTheQuestionMark) {
  EXPECT_EQ(find_glyph(glyphs, 0x20), &glyphs.front());
  EXPECT_EQ(find_glyph(glyphs, glyphs.back().code_point), &glyphs.back());
  const GlyphRecord* question = find_glyph(glyphs, U'?');
  ASSERT_NE(question, nullptr);
  // The table ascends, so the code after its last record is sure to be absent.
  EXPECT_EQ(find_glyph(glyphs, glyphs.back().code_point + 1), nullptr);
  EXPECT_EQ(glyph_or_fallback(glyphs, glyphs.back().code_point + 1), question);
  EXPECT_EQ(glyph_or_fallback(glyphs, 0x1F), question);
  // An empty table has no question mark to fall back on, so callers must still be ready for null.
  EXPECT_EQ(glyph_or_fallback({}, U'A'), nullptr);
}

// Every character a translated menu string draws must have a picture: printable ASCII and the
// decomposable accented letters come from the cartridge font, everything else from the table.
TEST(GlyphTable, CoversEveryCharacterOfTheMenuTranslations) {
  std::set<uint32_t> missing;
  for (const MenuText& record : menu_text) {
    for (const std::u32string_view text : record.texts) {
      for (const char32_t c : text) {
        // An accented letter counts as covered when it decomposes, since the menu font draws its
        // base letter and adds the mark.
        const bool cartridge = (c >= 0x20 && c <= 0x7E) || decompose(c).has_value();
        if (!cartridge && find_glyph(glyphs, c) == nullptr) missing.insert(c);
      }
    }
  }
  EXPECT_THAT(missing, ::testing::IsEmpty());
}

TEST(MenuText, HasEveryKeyOnceWithFourTexts) {
  EXPECT_EQ(menu_text.size(), 214U);
  std::set<std::string_view> keys;
  for (const MenuText& record : menu_text) {
    // insert() reports false in `second` when the key is already in the set, which exposes a
    // duplicate.
    EXPECT_TRUE(keys.insert(record.key).second) << record.key;
    for (const std::u32string_view text : record.texts) EXPECT_FALSE(text.empty()) << record.key;
  }
  EXPECT_EQ(menu_text.front().key, "PLANET SELECT CHEAT");
  EXPECT_EQ(menu_text.back().key, "RIPPLE WARP");
}

TEST(MenuText, KeysMatchExactly) {
  const MenuText* yes_no = find_menu_text(menu_text, "YES       NO");
  ASSERT_NE(yes_no, nullptr);
  EXPECT_EQ(yes_no->texts[2], U"OUI       NON");
  EXPECT_EQ(yes_no->texts[0], U"はい       いいえ");
  // Spacing is part of the key: this one has one space fewer. The next two differ only in case and
  // in a trailing space.
  EXPECT_EQ(find_menu_text(menu_text, "YES      NO"), nullptr);
  EXPECT_EQ(find_menu_text(menu_text, "Resume"), nullptr);
  EXPECT_EQ(find_menu_text(menu_text, "RESUME "), nullptr);
  const MenuText* resume = find_menu_text(menu_text, "RESUME");
  ASSERT_NE(resume, nullptr);
  // The order is Japanese, German, French, Spanish, so the renderer's language n reads text n - 1.
  EXPECT_EQ(resume->texts, (std::array<std::u32string_view, 4>{U"再開", U"FORTSETZEN", U"REPRENDRE",
                                                               U"CONTINUAR"}));
  EXPECT_EQ(find_menu_text(menu_text, "OFF")->texts[2], U"NON");
  EXPECT_EQ(find_menu_text(menu_text, "SCALEFX")->texts[0], U"SCALEFX");
}

TEST(Decomposition, CoversTheLatin1LettersWithOneMark) {
  struct Case {
    char32_t letter, base, mark;
  };
  const Case cases[] = {{U'À', U'A', kGrave},   {U'É', U'E', kAcute},     {U'Î', U'I', kCircumflex},
                        {U'Ñ', U'N', kTilde},   {U'Ü', U'U', kDiaeresis}, {U'å', U'a', kRing},
                        {U'Ç', U'C', kCedilla}, {U'ÿ', U'y', kDiaeresis}};
  for (const Case& c : cases) {
    const auto d = decompose(c.letter);
    ASSERT_TRUE(d.has_value()) << static_cast<uint32_t>(c.letter);
    EXPECT_EQ(d->base, c.base);
    EXPECT_EQ(d->mark, c.mark);
  }
  // The multiplication sign lies among the accented letters of Latin-1, so a plain range check
  // would not do. The others are letters without a separate mark.
  for (const char32_t none : {U'Æ', U'×', U'Ø', U'ß', U'Þ', U'A', U'Œ'}) {
    EXPECT_FALSE(decompose(none).has_value()) << static_cast<uint32_t>(none);
  }
}

TEST(DialogueTables, KeepOneSlotPerRetailMessage) {
  EXPECT_EQ(original_dialogue.size(), kOriginalMessageCount);
  const OvDialogue records[] = {{0x8000, 0, {}}, {0x9000, 0, {U"A"}}, {0x9000, 0, {U"B"}}};
  // Two records share 0x9000, and the search must return the earlier one.
  EXPECT_EQ(find_ov_dialogue(records, 0x9000), &records[1]);
  EXPECT_EQ(find_ov_dialogue(records, 0xA000), nullptr);
}

}  // namespace
}  // namespace zorvane::localization
