// Radio messages (ROM text and translations), portraits and text placed in the 3D scene.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/software/raster_commands.h"
#include "render/software/raster_replay.h"
#include "render/text/scaled_text_renderer.h"
#include "tests/render/text/font_cartridge.h"

namespace zorvane::render {
namespace {

using namespace text_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Added to the low four bits of a colour: 0x23 gives 32 + 3 = 35. It must not be 0, because
// drawn() counts non-zero pixels and a portrait's value 0 is drawn as the bare palette base.
constexpr uint8_t kPalette = 32;

// Message 1 in French only; its English slot stays empty.
const localization::OriginalDialogue kOriginal[2] = {
    {{U"", U"", U"", U"ABC DEF GHIJKLMNOP", U""}},
    {{U"ENGLISH", U"", U"", U"", U""}},
};
// The first record is one byte off, so only an exact address match passes, and the last two share
// an address, so the earlier one must win. These records have no English slot: language 3 reads
// text 2 here but text 3 in kOriginal.
const localization::OvDialogue kOv[] = {
    {kOvMessage + 1, 0, {U"", U"", U"OUI", U""}},
    {kOvMessage, 0, {U"", U"", U"AB CD", U""}},
    {kOvMessage, 0, {U"", U"", U"SECOND RECORD", U""}},
};

// Only the dialogue is replaced; glyphs and menu strings stay the built-in ones. The arrays are at
// namespace scope because the lines the renderer returns point into them.
localization::Tables tables() {
  localization::Tables t = localization::built_in_tables();
  t.original_dialogue = kOriginal;
  t.ov_dialogue = kOv;
  return t;
}

// Members are initialised in the order they are declared, and each is built from the one before,
// so kit, rom and text must keep this order.
struct Fixture {
  explicit Fixture(bool ov_edition = false)
      : kit(font_cartridge(ov_edition)), rom(kit.rom()), text(rom, kit.symbols(), tables()) {}
  testing::CartridgeKit kit;
  assets::RomImage rom;
  ScaledTextRenderer text;
};

Framebuffer canvas() {
  return Framebuffer(256, 224, 1);
}

// Counts the pixels that are not 0, so it works only on a canvas that started blank and with
// colours that do not come out as 0.
size_t drawn(const Framebuffer& f) {
  return f.pixels.size() - static_cast<size_t>(std::count(f.pixels.begin(), f.pixels.end(), 0));
}

// The expected picture of ROM text: one 6 x 12 block per letter.
void blocks(Framebuffer& target, std::initializer_list<std::pair<int, int>> letters,
            uint8_t colour) {
  // Each pair is the top left corner of a letter. The font rows have nine bits set (0xFF80), but
  // the width of 6 cuts them, so six pixels are expected.
  for (const auto& [x, y] : letters) {
    for (int row = 0; row < 12; ++row) target.set_solid_indexed_row(x, y + row, 6, colour);
  }
}

TEST(MessageNumbers, ComeFromTheTableWithTheLowerNumberWinning) {
  Fixture retail;
  // Table entries hold the low 16 bits of the message address less 2, so 0x81FE stands for
  // $038200. Entries 0 and 1 both give that address, which leaves one key, numbered from 1.
  EXPECT_EQ(retail.text.message_numbers.size(), 1U);
  EXPECT_EQ(retail.text.message_numbers.at(kMessage), 1U);
  EXPECT_EQ(retail.text.symbols().faces_alt, 0U);
  // The two cartridges differ only in the FACEDATA2 symbol. With it present no numbers are
  // collected, since that edition looks its messages up by address.
  Fixture ov(true);
  EXPECT_THAT(ov.text.message_numbers, IsEmpty());
  EXPECT_EQ(ov.text.symbols().faces_alt, kFacesAlt);
}

TEST(RomMessages, WrapAtTheLastSpaceBeforeTheRightEdge) {
  Fixture f;
  Framebuffer target = canvas(), expected = canvas();
  // "AB CD EFG", colour byte 0x23: AB (12) + space (17) + C would reach 23 > 20.
  f.text.draw_game_text(kMessage, 0, 10, target, kPalette, std::nullopt, 20, 256);
  // Lines are 13 rows apart, and the space at a break is not drawn. CD breaks from EFG as AB did
  // from CD: 12 + 5 + 6 = 23 > 20, while EFG alone takes 18.
  blocks(expected, {{0, 10}, {6, 10}, {0, 23}, {6, 23}, {0, 36}, {6, 36}, {12, 36}}, kPalette + 3);
  EXPECT_EQ(target.pixels, expected.pixels);
}

TEST(RomMessages, AWordWiderThanTheLineIsBrokenByCharacter) {
  Fixture f;
  put_message(f.kit, kMessage, 0x01, "ABCDEFGJ");  // H is the diagonal letter
  // The fixture built its image before the message was changed, so a new image and a new renderer
  // are needed to see the new text.
  const assets::RomImage rom = f.kit.rom();
  const ScaledTextRenderer text(rom, f.kit.symbols());
  Framebuffer target = canvas(), expected = canvas();
  // The limit 24 is a right edge in canvas coordinates, not a width: from x 4 three letters end at
  // 22 and a fourth would reach 28.
  text.draw_game_text(kMessage, 4, 0, target, kPalette, uint8_t{0x47}, 24, 256);
  blocks(expected, {{4, 0}, {10, 0}, {16, 0}, {4, 13}, {10, 13}, {16, 13}, {4, 26}, {10, 26}},
         kPalette + 7);  // the override replaces the colour byte
  EXPECT_EQ(target.pixels, expected.pixels);
  // A line too narrow for any letter skips one letter per line and still ends.
  Framebuffer narrow = canvas();
  text.draw_game_text(kMessage, 0, 0, narrow, kPalette, std::nullopt, 3, 256);
  EXPECT_EQ(drawn(narrow), 0U);
}

TEST(RomMessages, BudgetAddressAndFrameHeightLimitTheText) {
  Fixture f;
  Framebuffer target = canvas(), expected = canvas();
  // The last argument is the number of characters that may be drawn: 2 leaves only A and B.
  f.text.draw_game_text(kMessage, 0, 0, target, kPalette, std::nullopt, 200, 2);
  blocks(expected, {{0, 0}, {6, 0}}, kPalette + 3);
  EXPECT_EQ(target.pixels, expected.pixels);
  Framebuffer untouched = canvas();
  // Three separate reasons to draw nothing: a budget of 0, an address with bit 15 clear ($030200),
  // and a start at y 224, the first row below the frame.
  f.text.draw_game_text(kMessage, 0, 0, untouched, kPalette, std::nullopt, 200, 0);
  f.text.draw_game_text(kMessage & 0xFF7FFF, 0, 0, untouched, kPalette, std::nullopt, 200, 256);
  f.text.draw_game_text(kMessage, 0, 224, untouched, kPalette, std::nullopt, 200, 256);
  EXPECT_EQ(drawn(untouched), 0U);
}

TEST(TranslatedMessages, WrapByPlainGlyphAdvancesAndBreakLongWords) {
  Fixture f;
  // kMessage is message 1, which is record 0 of kOriginal, and language 3 picks its French text.
  f.text.language = 3;
  // Advances of 4: "ABC DEF" would be 28 > 20, breaking at the space; "GHIJKLMNOP" has none.
  EXPECT_THAT(f.text.translated_game_text_lines(kMessage, 20, 256),
              ElementsAre(U"ABC", U"DEF", U"GHIJK", U"LMNOP"));
  // The space dropped at the break still uses up budget: ABC takes 3, the space 1, and 2 remain
  // for DE.
  EXPECT_THAT(f.text.translated_game_text_lines(kMessage, 20, 6), ElementsAre(U"ABC", U"DE"));
  EXPECT_THAT(f.text.translated_game_text_lines(kMessage, 0, 256), IsEmpty());
  // Lines are views into the table.
  EXPECT_EQ(f.text.translated_game_text_lines(kMessage, 20, 256)[0].data(),
            kOriginal[0].texts[3].data());
}

TEST(TranslatedMessages, LanguagesWithoutATextFallBack) {
  Fixture f;
  f.text.language = 2;  // German: empty slot, so the ROM text is drawn
  EXPECT_THAT(f.text.translated_game_text_lines(kMessage, 200, 256), IsEmpty());
  f.text.language = 0;
  EXPECT_THAT(f.text.translated_game_text_lines(kMessage, 200, 256), IsEmpty());
  // A language above 4 reads slot 0 (empty for message 1).
  f.text.language = 7;
  EXPECT_THAT(f.text.translated_game_text_lines(kMessage, 200, 256), IsEmpty());
}

TEST(TranslatedMessages, AreDrawnInPlainTextTenPixelsApart) {
  Fixture f;
  f.text.language = 3;
  Framebuffer target = canvas(), expected = canvas();
  // The right edge 30 less the start 10 leaves a width of 20, so the lines break as they do for
  // translated_game_text_lines with 20.
  f.text.draw_game_text(kMessage, 10, 40, target, kPalette, std::nullopt, 30, 256);
  int y = 40;
  for (const auto line : {U"ABC", U"DEF", U"GHIJK", U"LMNOP"}) {
    // With no override the translation takes its colour from the ROM message: 3 is the low half of
    // its colour byte 0x23.
    f.text.draw_unicode(line, 10, y, expected, 3, kPalette, false);
    y += 10;
  }
  EXPECT_EQ(target.pixels, expected.pixels);
}

TEST(TranslatedMessages, TheOvEditionFindsThemByAddress) {
  Fixture f(true);
  f.text.language = 3;
  EXPECT_THAT(f.text.translated_game_text_lines(kOvMessage, 200, 256), ElementsAre(U"AB CD"));
  // kMessage has a French text in kOriginal, but this edition searches only its own records, and
  // none has that address.
  EXPECT_THAT(f.text.translated_game_text_lines(kMessage, 200, 256), IsEmpty());
  // Language n reads text n - 1 of four, so 5 is past the last one and must give no lines.
  f.text.language = 5;
  EXPECT_THAT(f.text.translated_game_text_lines(kOvMessage, 200, 256), IsEmpty());
}

TEST(Portraits, AreOpaqueTilesFromTheChosenSet) {
  struct Case {
    const char* name;
    bool ov_edition;
    bool second_set;
    uint8_t value;  // of pixel (8, 16)
  };
  // The first set has only plane 0 set at this pixel (value 1) and the second only plane 1 (value
  // 2), so the value tells which set was read. Retail has no second set, its address being 0, and
  // must use the first.
  const Case cases[] = {
      {"retail", false, false, 1},
      {"retail asking for the second set", false, true, 1},
      {"OV edition, second set", true, true, 2},
      {"OV edition, first set", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.ov_edition);
    Framebuffer target = canvas();
    target.enable_layer_tags(true);
    f.text.draw_face(1, 100, 50, target, kPalette, c.second_set);
    EXPECT_EQ(target.pixels[(50 + 16) * 256 + 100 + 8], kPalette + c.value);
    EXPECT_EQ(target.pixels[(50 + 16) * 256 + 100 + 9], kPalette);  // value 0 is drawn
    // A portrait is four columns of five 8 x 8 tiles. All 1280 pixels count as drawn because the
    // palette base is added to value 0 as well.
    EXPECT_EQ(drawn(target), 32U * 40);
    EXPECT_EQ(target.layer_tags[50 * 256 + 100], static_cast<uint8_t>(PixelLayer::Overlay));
    // The overlay tag applies only while the portrait is drawn; afterwards the earlier tag is
    // back.
    EXPECT_EQ(target.current_tag, kNoTag);
  }
}

TEST(Portraits, RecordOneCommandThatReplaysAsDrawn) {
  Fixture f(true);
  Framebuffer direct(256, 224, 2), recorded(256, 224, 2);
  // A tag other than Overlay, so that the check after drawing shows it was put back.
  recorded.current_tag = static_cast<uint8_t>(PixelLayer::Dust);
  RasterCommands commands(recorded.width, recorded.height);
  recorded.recorder = &commands;
  f.text.draw_face(0, 10, 20, recorded, kPalette, true);
  recorded.recorder = nullptr;
  EXPECT_EQ(recorded.current_tag, static_cast<uint8_t>(PixelLayer::Dust));
  ASSERT_EQ(commands.commands.size(), 1U);
  const RasterCommand& c = commands.commands[0];
  EXPECT_EQ(c.kind(), RasterKind::kPortrait);
  // Physical pixels at scale 2: (10, 20) becomes (20, 40), and the 32 x 40 picture adds 64 and 80.
  EXPECT_EQ((std::array{c.left, c.top, c.right, c.bottom}), (std::array{20, 40, 84, 120}));
  EXPECT_EQ((std::array{c.u, c.v, c.du, c.dv}), (std::array{20, 40, 2, 0}));
  EXPECT_EQ(c.tag, 1U);
  EXPECT_EQ(c.colour_base, kPalette);
  // Replay is given no cartridge, so the portrait's 20 tiles of 32 bytes must travel with the
  // command.
  EXPECT_EQ(commands.texels.size(), 640U);
  f.text.draw_face(0, 10, 20, direct, kPalette, true);
  Framebuffer replayed(256, 224, 2);
  replay_raster_commands(commands, replayed, nullptr, true);
  EXPECT_EQ(direct.pixels, replayed.pixels);
}

RenderPose depth(double z, double x = 0, double y = 0) {
  RenderPose pose;
  pose.x = x;
  pose.y = y;
  pose.z = z;
  return pose;
}

TEST(ProjectedText, CellsAreSizedByDepthAndCentred) {
  Fixture f;
  Framebuffer target(256, 224, 2);
  // Size byte -63 is size 64; at depth 256 and scale 2 a cell is 64 * 512 / 256 = 128 pixels.
  f.text.draw(kScaledText, 5, -63, depth(256), target, kPalette);
  EXPECT_EQ(target.scale, 2U);
  // The text is four solid characters, so the row is 4 * 128 = 512 pixels wide and fills the 512
  // pixel canvas from edge to edge.
  EXPECT_EQ(drawn(target), 512U * 128);
  for (uint32_t y = 0; y < target.height; ++y) {
    // The canvas has 448 physical rows; the cell is centred on row 224 and reaches 64 rows each
    // way.
    const bool inside = y >= 224 - 64 && y < 224 + 64;
    EXPECT_EQ(target.pixels[y * target.width + 0], inside ? kPalette + 5 : 0) << y;
    EXPECT_EQ(target.pixels[y * target.width + 511], inside ? kPalette + 5 : 0) << y;
  }
}

TEST(ProjectedText, PreparedFramesHoldCellsAndTheyAreDrawnAtPhysicalPixels) {
  Fixture f;
  f.kit.bytes(0x038100, {2, 50, 0});  // a diagonal, then a blank cell
  const assets::RomImage rom = f.kit.rom();
  const ScaledTextRenderer text(rom, f.kit.symbols());
  const auto frame = text.prepare_projected(kScaledText, 250, 0, depth(512, 64, -32), 10);
  // The size is the size byte plus 127: 0 gives 127 here, as -63 gives 64 in the test above.
  EXPECT_EQ(frame.size, 127);
  EXPECT_EQ(frame.colour, 4);  // 260 wraps
  ASSERT_EQ(frame.cells.size(), 2U);
  // Cells hold one word for each source row. Row 3 of the diagonal is 0x8000 >> 3 = 0x1000.
  EXPECT_EQ(frame.cells[0][3], 0x1000);
  EXPECT_EQ(frame.cells[1][0], 0);
  Framebuffer target(256, 224, 1);
  text.draw_projected(frame, target);
  // n = 127 * 256 / 512 = 63; left = 128 + 32 - 63 = 97; top = 112 - 31 - 16 = 65. The diagonal
  // samples column 16 i / 63 == row 16 j / 63.
  EXPECT_EQ(target.pixels[65 * 256 + 97], 4);
  EXPECT_EQ(target.pixels[(65 + 62) * 256 + 97 + 62], 4);
  // Target column 8 samples source column 16 * 8 / 63 = 2, which is clear in row 0 of the
  // diagonal.
  EXPECT_EQ(target.pixels[65 * 256 + 97 + 8], 0);
  // Fifteen of the sixteen source rows cover 4 x 4 pixels, the last 3 x 3.
  EXPECT_EQ(drawn(target), 15U * 16 + 9);
}

// Codes 1 to 41 are the cartridge's scaled characters; 42 and above are blank cells.
TEST(ProjectedText, TheLastScaledCharacterIsDrawnAndTheNextIsBlank) {
  Fixture f;
  f.kit.bytes(0x038100, {41, 42, 0});
  // Code c is stored at (c - 1) * 32. Code 42 gets solid data on purpose: its cell can then be
  // blank only because the code is out of range, not because the ROM holds zeros there.
  for (uint32_t row = 0; row < 16; ++row) {
    f.kit.word(kScaleChars + 40 * 32 + row * 2, 0x0FF0);
    f.kit.word(kScaleChars + 41 * 32 + row * 2, 0xFFFF);
  }
  const assets::RomImage rom = f.kit.rom();
  const ScaledTextRenderer text(rom, f.kit.symbols());
  const auto frame = text.prepare_projected(kScaledText, 1, 0, depth(512), 0);
  ASSERT_EQ(frame.cells.size(), 2U);
  EXPECT_THAT(frame.cells[0], ::testing::Each(0x0FF0));
  EXPECT_THAT(frame.cells[1], ::testing::Each(0));
}

TEST(ProjectedText, NothingIsDrawnTooNearTooSmallOrWithoutTheTextBit) {
  Fixture f;
  Framebuffer target(256, 224, 2);
  // At this depth a cell would be about 256 pixels wide, so only the limit on nearness can keep it
  // off the canvas.
  f.text.draw(kScaledText, 5, -63, depth(127.9), target, kPalette);
  f.text.draw(kScaledText, 5, -127, depth(256), target, kPalette);   // size 0
  // Size byte -126 is size 1, and 1 * 512 / 4000 is about 0.13 of a pixel.
  f.text.draw(kScaledText, 5, -126, depth(4000), target, kPalette);  // a cell under a pixel
  f.text.draw(kScaledText & 0x7FFF, 5, 0, depth(256), target, kPalette);
  // Comparisons such as z < limit are false for NaN, so a check written that way alone would let
  // this depth through.
  f.text.draw(kScaledText, 5, 0, depth(std::nan("")), target, kPalette);
  EXPECT_EQ(drawn(target), 0U);
  EXPECT_TRUE(f.text.prepare_projected(kScaledText, 0, 0, depth(127.9), 0).cells.empty());
}

}  // namespace
}  // namespace zorvane::render
