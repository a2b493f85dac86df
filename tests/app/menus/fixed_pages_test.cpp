// The pages with their own layouts: OPTIONS with its scrolling, CHEATS, STEREOSCOPIC 3D and
// GAME UPDATES with the wrapped status message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/menus/update_message.h"
#include "render/gpu/scene/stereo_output.h"
#include "tests/app/menus/menu_fixture.h"

namespace zorvane::app {
namespace {

using menus_test::MenuFixture;
using simulation::PregamePage;

// The page shows 14 rows at a time and scrolls with the cursor. pregame_row holds a row's id, not
// its place on screen: id 16 is the first row and id 11 the last. Each end is drawn in its own
// fixture, and a hint may appear only on the side where rows are hidden.
TEST(OptionsPage, ScrollsToBackAndShowsTheHints) {
  MenuFixture at_top;
  at_top.game.pregame_page = PregamePage::kOptions;
  at_top.game.pregame_row = 16;  // RENDERER, position 0
  at_top.draw();
  EXPECT_TRUE(at_top.shows_centred("OPTIONS", 5, 10));
  EXPECT_TRUE(at_top.shows_label("RENDERER", 25, 14));
  EXPECT_TRUE(at_top.shows_value("GPU", 25, 14));
  // The marker is looked for 3 below the y of its row's label, here 25 + 3.
  EXPECT_EQ(at_top.at(20, 28), 126);
  EXPECT_TRUE(at_top.shows_centred("DOWN: MORE OPTIONS", 202, 7));
  EXPECT_FALSE(at_top.shows_centred("UP: MORE OPTIONS", 13, 7));

  MenuFixture at_back;
  at_back.game.pregame_page = PregamePage::kOptions;
  at_back.game.pregame_row = 11;  // BACK, position 15
  at_back.draw();
  // Rows 3 to 16 of the order: STEREOSCOPIC 3D (id 9) first.
  EXPECT_TRUE(at_back.shows_label("STEREOSCOPIC 3D", 25, 7));
  EXPECT_TRUE(at_back.shows_label("BACK", 25 + 12 * 13, 14));
  EXPECT_TRUE(at_back.shows_centred("UP: MORE OPTIONS", 13, 7));
  EXPECT_FALSE(at_back.shows_centred("DOWN: MORE OPTIONS", 202, 7));
}

// The OUTPUT row names each stereo format after its enumerator; the SR platform, which does not
// exist here, reads as unavailable and a value past the last names nothing.
TEST(StereoPage, NamesEveryOutputInTheEnumerationsOrder) {
  using render::StereoOutput;
  // Lists every format by enumerator instead of looping over numbers, so an enumerator and label
  // that drift apart are caught.
  const struct {
    StereoOutput output;
    const char* name;
  } outputs[] = {
      {StereoOutput::off, "OFF"},
      {StereoOutput::half_side_by_side, "HALF SBS"},
      {StereoOutput::full_side_by_side, "FULL SBS"},
      {StereoOutput::half_top_bottom, "HALF TOP/BOTTOM"},
      {StereoOutput::full_top_bottom, "FULL TOP/BOTTOM"},
      {StereoOutput::interlaced_left_right, "INTERLACED L/R"},
      {StereoOutput::interlaced_right_left, "INTERLACED R/L"},
      {StereoOutput::anaglyph_red_cyan, "ANAGLYPH R/C"},
      {StereoOutput::crossview, "CROSSVIEW"},
      {StereoOutput::sr_platform, "SR UNAVAILABLE"},
  };
  for (const auto& row : outputs) {
    // A new fixture for each format, so text drawn for an earlier one cannot satisfy the check.
    MenuFixture f;
    f.game.pregame_page = PregamePage::kStereoscopic;
    // The game state keeps the format as a plain number, so it can also hold values that no
    // enumerator has, as tested further down.
    f.game.stereo_output = static_cast<uint8_t>(row.output);
    f.draw();
    EXPECT_TRUE(f.shows_value(row.name, 40, 14)) << row.name;
  }
  // The label table itself still says SR PLATFORM. The replacement is made when the page is drawn,
  // so code that reads the table directly gets the plain name.
  EXPECT_EQ(render::kStereoOutputLabels[static_cast<uint8_t>(StereoOutput::sr_platform)],
            "SR PLATFORM");
  MenuFixture past_the_last;
  past_the_last.game.pregame_page = PregamePage::kStereoscopic;
  // The count is one past the last valid index, the nearest value that must not be used to look up
  // a label.
  past_the_last.game.stereo_output = render::kStereoOutputCount;
  past_the_last.draw();
  // Goes through the whole table, because falling back to any of the labels would be as wrong as
  // showing the last one.
  for (const std::string_view name : render::kStereoOutputLabels) {
    EXPECT_FALSE(past_the_last.shows_value(name, 40, 14)) << name;
  }
}

// One drawn row: the state that leads to it and what must appear on screen. The cases use
// designated initialisers, which have to follow the order of these fields, so moving a field means
// reordering the cases.
struct FixedRowCase {
  const char* name;
  PregamePage page;
  // The row's id as the game stores it, which need not match its place on the page.
  uint8_t cursor = 0;
  // Changes the fixture before drawing. The default does nothing, so a case without it tests the
  // fixture's initial state; it must stay callable, since the test calls it without checking.
  std::function<void(MenuFixture&)> set = [](MenuFixture&) {};
  const char* label;
  // An empty string means that the row has no value to look for, as with BACK. It must not be
  // null, because its first character is read.
  const char* value;
  int32_t y;
  // Written out for each case, though it is y + 3 in all of them.
  int32_t marker_y;
};

class FixedRows : public ::testing::TestWithParam<FixedRowCase> {};

TEST_P(FixedRows, DrawTheSelectedRowAndItsMarker) {
  const FixedRowCase& c = GetParam();
  MenuFixture f;
  f.game.pregame_page = c.page;
  f.game.pregame_row = c.cursor;
  // Runs after the page and cursor are set and before the drawing, so a case can change whatever
  // the page reads.
  c.set(f);
  f.draw();
  EXPECT_TRUE(f.shows_label(c.label, c.y, 14));
  // Skipped for rows without a value, where there is no text to search for.
  if (*c.value != 0) {
    EXPECT_TRUE(f.shows_value(c.value, c.y, 14));
  }
  // Two points of the marker on the same line are checked, at x 20 and x 24.
  EXPECT_EQ(f.at(20, c.marker_y), 126);
  EXPECT_EQ(f.at(24, c.marker_y), 126);
}

const FixedRowCase kFixedRows[] = {
    {.name = "crosshair_out_of_range_reads_green",
     .page = PregamePage::kOptions,
     .cursor = 2,
     .set = [](MenuFixture& f) { f.game.crosshair_colour = simulation::CrosshairColour{12}; },
     .label = "CROSSHAIR COLOR",
     .value = "GREEN",
     .y = 25 + 12 * 5,
     .marker_y = 28 + 12 * 5},
    {.name = "music_volume",
     .page = PregamePage::kOptions,
     .cursor = 6,
     .set = [](MenuFixture& f) { f.game.music_volume = 40; },
     .label = "MUSIC VOLUME",
     .value = "40%",
     .y = 25 + 12 * 9,
     .marker_y = 28 + 12 * 9},
    {.name = "fullscreen_from_the_window",
     .page = PregamePage::kOptions,
     .cursor = 14,
     .set = [](MenuFixture& f) { f.window.fullscreen = true; },
     .label = "FULLSCREEN",
     .value = "ON",
     .y = 25 + 12 * 13,
     .marker_y = 28 + 12 * 13},
    {.name = "god_mode",
     .page = PregamePage::kCheats,
     .cursor = 0,
     .set = [](MenuFixture& f) { f.game.god_mode = true; },
     .label = "GOD MODE",
     .value = "ON",
     .y = 55,
     .marker_y = 58},
    {.name = "laser",
     .page = PregamePage::kCheats,
     .cursor = 2,
     .set = [](MenuFixture& f) { f.game.default_laser = 2; },
     .label = "DEFAULT LASER",
     .value = "BEAM",
     .y = 85,
     .marker_y = 88},
    {.name = "planet_cheat_above_back",
     .page = PregamePage::kCheats,
     .cursor = 7,
     .label = "PLANET SELECT CHEAT",
     .value = "OFF",
     .y = 145,
     .marker_y = 148},
    {.name = "cheats_back",
     .page = PregamePage::kCheats,
     .cursor = 6,
     .label = "BACK",
     .value = "",
     .y = 160,
     .marker_y = 163},
    {.name = "stereo_sr_unavailable",
     .page = PregamePage::kStereoscopic,
     .cursor = 0,
     .set = [](MenuFixture& f) { f.game.stereo_output = 9; },
     .label = "OUTPUT",
     .value = "SR UNAVAILABLE",
     .y = 40,
     .marker_y = 43},
    {.name = "reticle_screen",
     .page = PregamePage::kStereoscopic,
     .cursor = 3,
     .label = "RETICLE DEPTH",
     .value = "SCREEN",
     .y = 115,
     .marker_y = 118},
    {.name = "reticle_one",
     .page = PregamePage::kStereoscopic,
     .cursor = 3,
     .set = [](MenuFixture& f) { f.game.stereo_reticle_depth = 1; },
     .label = "RETICLE DEPTH",
     .value = "1",
     .y = 115,
     .marker_y = 118},
    {.name = "leia_unavailable",
     .page = PregamePage::kStereoscopic,
     .cursor = 6,
     .label = "DISPLAYXR LEIA",
     .value = "UNAVAILABLE",
     .y = 165,
     .marker_y = 168},
    {.name = "stereo_back",
     .page = PregamePage::kStereoscopic,
     .cursor = 5,
     .label = "BACK",
     .value = "",
     .y = 190,
     .marker_y = 193},
    {.name = "updates_check",
     .page = PregamePage::kGameUpdates,
     .cursor = 0,
     .label = "CHECK NOW",
     .value = "A  CHECK",
     .y = 122,
     .marker_y = 125},
    {.name = "updates_cancel_while_checking",
     .page = PregamePage::kGameUpdates,
     .cursor = 0,
     .set = [](MenuFixture& f) { f.updates.status.phase = UpdatePhase::kChecking; },
     .label = "CANCEL",
     .value = "A  CANCEL",
     .y = 122,
     .marker_y = 125},
    {.name = "install_manual_without_support",
     .page = PregamePage::kGameUpdates,
     .cursor = 1,
     .set =
         [](MenuFixture& f) {
           // A newer release with an address is known, but install_supported keeps the fixture's
           // value, so the row offers MANUAL instead of an install.
           f.updates.status.phase = UpdatePhase::kNewerAvailable;
           f.updates.status.release.newer = true;
           // The .invalid domain is reserved and never resolves, so this address cannot lead to a
           // real download.
           f.updates.status.release.download_url = "https://example.invalid/p.zip";
         },
     .label = "INSTALL UPDATE",
     .value = "MANUAL",
     .y = 146,
     .marker_y = 149},
    {.name = "install_confirm",
     .page = PregamePage::kGameUpdates,
     .cursor = 1,
     .set =
         [](MenuFixture& f) {
           // Compared with the case above, installing is now supported.
           f.updates.install_supported = true;
           f.updates.status.release.newer = true;
           f.updates.status.release.download_url = "https://example.invalid/p.zip";
           // With the confirmation pending the same row asks for A again, so the value reads A
           // CONFIRM.
           f.confirm_download = true;
         },
     .label = "INSTALL UPDATE",
     .value = "A  CONFIRM",
     .y = 146,
     .marker_y = 149},
    {.name = "restart",
     .page = PregamePage::kGameUpdates,
     .cursor = 1,
     .set = [](MenuFixture& f) { f.updates.status.phase = UpdatePhase::kReadyToRestart; },
     .label = "RESTART TO UPDATE",
     .value = "A  RESTART",
     .y = 146,
     .marker_y = 149},
};

// The case name becomes part of the test's name, so it has to be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pages, FixedRows, ::testing::ValuesIn(kFixedRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdatesPage, ShowsVersionsFooterAndProgress) {
  MenuFixture f;
  f.game.pregame_page = PregamePage::kGameUpdates;
  f.updates.status.phase = UpdatePhase::kDownloading;
  f.updates.status.progress = 42;
  // Given in lower case and expected in capitals, because the page converts the message before
  // drawing it.
  f.updates.status.message = "downloading";
  f.draw();
  EXPECT_TRUE(f.shows_value("1.2.3", 28, 7));
  // This test sets no result of an update check, so the second version row has nothing to show
  // yet.
  EXPECT_TRUE(f.shows_value("NOT CHECKED", 46, 7));
  EXPECT_TRUE(f.shows_centred("DOWNLOADING", 70, 14));
  EXPECT_TRUE(f.shows_centred("42%", 98, 10));
  // While a download runs, the install row at y 146 offers no action and asks the player to wait.
  EXPECT_TRUE(f.shows_value("PLEASE WAIT", 146, 7));
  EXPECT_TRUE(f.shows_centred("SAVES / SETTINGS ARE KEPT", 212, 10));
}

TEST(UpdatesPage, ALongErrorIsWrappedSoItsEndIsReadable) {
  MenuFixture f;
  f.game.pregame_page = PregamePage::kGameUpdates;
  f.updates.status.phase = UpdatePhase::kFailed;
  // Lines hold 32 characters. The first stops after COULD at 29, since adding " NOT" would make
  // 33; the second stops after PACKAGE at 24, since " CHECKSUM" would also make 33. The rest fits
  // on a third line, and the lines are drawn 12 apart from y 70.
  f.updates.status.message =
      "the release description could not be read: the package checksum is missing";
  f.draw();
  EXPECT_TRUE(f.shows_centred("THE RELEASE DESCRIPTION COULD", 70, 14));
  EXPECT_TRUE(f.shows_centred("NOT BE READ: THE PACKAGE", 82, 14));
  EXPECT_TRUE(f.shows_centred("CHECKSUM IS MISSING", 94, 14));
}

// One message and the exact lines it must become, in order; an empty list means that nothing is
// drawn.
struct WrapCase {
  const char* name;
  // Owns its text, because several cases join temporary strings and a plain pointer would be left
  // dangling.
  std::string message;
  // True when a percentage is shown as well, which leaves the message one line less.
  bool progress = false;
  std::vector<std::string> lines;
};

class UpdateMessageWrap : public ::testing::TestWithParam<WrapCase> {};

// Calls the wrapping function directly, without drawing a page, so a failure here points at the
// line breaks and not at the layout.
TEST_P(UpdateMessageWrap, BreaksAtSpacesWithinThirtyTwoCharacters) {
  EXPECT_EQ(update_message_lines(GetParam().message, GetParam().progress), GetParam().lines);
}

// There are at most four lines of 32 characters, or three with progress. A word longer than a line
// is cut hard: 40 letters become 32 and 8. When text is left over, the last line gives up three
// characters for the dots, 29 + 3 = 32, so it never exceeds the width. Spaces at the end are not
// text left over: four full words followed by three spaces fill the four lines exactly and must
// get no dots.
INSTANTIATE_TEST_SUITE_P(
    Messages, UpdateMessageWrap,
    ::testing::Values(WrapCase{.name = "empty", .message = "", .lines = {}},
                      WrapCase{.name = "short_upper_cased",
                               .message = "No newer release",
                               .lines = {"NO NEWER RELEASE"}},
                      WrapCase{.name = "seventy_characters_all_shown",
                               .message = std::string(31, 'a') + " " + std::string(31, 'b') +
                                          " end of it",
                               .lines = {std::string(31, 'A'), std::string(31, 'B'), "END OF IT"}},
                      WrapCase{.name = "trailing_spaces_are_no_cut",
                               .message = std::string(32, 'w') + " " + std::string(32, 'w') + " " +
                                          std::string(32, 'w') + " " + std::string(32, 'w') + "   ",
                               .lines = {std::string(32, 'W'), std::string(32, 'W'),
                                         std::string(32, 'W'), std::string(32, 'W')}},
                      WrapCase{.name = "word_longer_than_a_line_is_cut",
                               .message = std::string(40, 'x'),
                               .lines = {std::string(32, 'X'), std::string(8, 'X')}},
                      WrapCase{.name = "too_long_ends_with_dots",
                               .message = std::string(200, 'y'),
                               .lines = {std::string(32, 'Y'), std::string(32, 'Y'),
                                         std::string(32, 'Y'), std::string(29, 'Y') + "..."}},
                      WrapCase{.name = "one_line_fewer_with_progress",
                               .message = std::string(200, 'z'),
                               .progress = true,
                               .lines = {std::string(32, 'Z'), std::string(32, 'Z'),
                                         std::string(29, 'Z') + "..."}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zorvane::app
