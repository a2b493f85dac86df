// Every page of the menu, and both editors, captured over the demo cartridge's font and checked
// against the checksums in menu_page_goldens.txt.
//
// After a deliberate change to what the menu draws, regenerate the file with
//   ZORVANE_REGENERATE_MENU_GOLDENS=1 ctest --test-dir build/test -R MenuCaptures
// and review the new captures, which a mismatch (or the regeneration) writes as PGM images into
// the system's temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "assets/crc32.h"
#include "tests/app/menus/menu_fixture.h"

namespace zorvane::app {
namespace {

using menus_test::MenuFixture;
using simulation::PregamePage;

// Draws a fixed list of menu states, each on a fresh fixture, and compares the CRC-32 of the
// canvas pixels with the value stored under the capture's name. A Capture pairs that name with a
// function that changes the fixture before it draws. The name is also the key in the goldens and
// part of the image's file name, so it must be unique and hold no spaces. When regenerating, the
// same loop collects a new table instead of comparing.
struct Capture {
  const char* name;
  std::function<void(MenuFixture&)> set;
};

const Capture kCaptures[] = {
    {"main", [](MenuFixture& f) { f.game.pregame_row = 0; }},
    {"main_wide_modern",
     [](MenuFixture& f) {
       // At 400 pixels the 256-pixel menu column starts at 400 / 2 - 128 = 72, so the margins are
       // captured too.
       f.canvas_width = 400;
       f.game.gpu_renderer = 2;
       f.game.pregame_row = 4;
     }},
    {"options",
     [](MenuFixture& f) {
       f.game.pregame_page = PregamePage::kOptions;
       f.game.pregame_row = 6;
     }},
    {"two_d_options",
     [](MenuFixture& f) {
       f.game.pregame_page = PregamePage::kTwoDOptions;
       f.game.pregame_row = 13;
     }},
    {"three_d_options",
     [](MenuFixture& f) {
       f.game.pregame_page = PregamePage::kThreeDOptions;
       f.game.pregame_row = 35;
     }},
    {"cheats",
     [](MenuFixture& f) {
       f.game.pregame_page = PregamePage::kCheats;
       f.game.pregame_row = 1;
     }},
    {"global_enhancements",
     [](MenuFixture& f) {
       f.game.pregame_page = PregamePage::kGlobalEnhancements;
       f.game.pregame_row = 50;
     }},
    {"stereoscopic",
     [](MenuFixture& f) {
       f.game.pregame_page = PregamePage::kStereoscopic;
       f.game.pregame_row = 2;
     }},
    {"game_updates",
     [](MenuFixture& f) {
       f.game.pregame_page = PregamePage::kGameUpdates;
       f.game.pregame_row = 1;
       f.updates.status.phase = UpdatePhase::kFailed;
       f.updates.status.message = "the release description is not valid JSON at its end";
     }},
    {"hud_editor",
     [](MenuFixture& f) {
       f.canvas_width = 400;
       f.game.display_mode = simulation::DisplayMode::kWide16By9;
       f.hud_editor.active = true;
       f.hud_editor.pointer_x = 200;
       f.hud_editor.pointer_y = 215;
       // The moved element is the one marked as dragged below, so one image covers both.
       f.hud_layouts[1].elements[3] = {-40, -20};
       f.hud_editor.dragged = 3;
     }},
    {"remap",
     [](MenuFixture& f) {
       f.remap.active = true;
       f.remap.row = 10;
     }},
};

std::filesystem::path capture_path(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("zorvane-menu-" + name + ".pgm");
}

// The canvas as a grey-level image, one palette index per byte, for a person to look at.
void write_capture(const render::Framebuffer& canvas, const std::string& name) {
  // The header declares 255 as white, so a palette index such as 14 comes out almost black in a
  // viewer.
  std::ofstream out(capture_path(name), std::ios::binary);
  out << "P5\n" << canvas.width << " " << canvas.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(canvas.pixels.data()),
            static_cast<std::streamsize>(canvas.pixels.size()));
}

std::map<std::string, uint32_t> read_goldens() {
  std::map<std::string, uint32_t> goldens;
  // A file that cannot be opened gives an empty map rather than an error, so regeneration can
  // start without one.
  std::ifstream in(ZORVANE_MENU_GOLDENS_PATH);
  std::string name;
  std::string crc;
  while (in >> name >> crc) goldens[name] = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
  return goldens;
}

TEST(MenuCaptures, EveryPageMatchesItsGolden) {
  // Only the variable's presence counts: a value of 0 regenerates as well.
  const bool regenerate = std::getenv("ZORVANE_REGENERATE_MENU_GOLDENS") != nullptr;
  const std::map<std::string, uint32_t> goldens = read_goldens();
  std::ostringstream table;
  for (const Capture& capture : kCaptures) {
    MenuFixture f;
    capture.set(f);
    f.draw();
    const uint32_t crc = assets::crc32(f.canvas.pixels);
    // Eight hexadecimal digits and the terminating zero.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", crc);
    table << capture.name << " " << hex << "\n";
    const auto golden = goldens.find(capture.name);
    // The image is written before the assertions, so it exists whichever of them fails.
    if (regenerate || golden == goldens.end() || golden->second != crc) {
      write_capture(f.canvas, capture.name);
    }
    if (regenerate) continue;
    // This has to stop the test, because the next check dereferences the iterator.
    ASSERT_NE(golden, goldens.end()) << "no golden for " << capture.name;
    EXPECT_EQ(golden->second, crc)
        << capture.name << " differs; its capture is " << capture_path(capture.name);
  }
  if (regenerate) {
    // The whole table replaces the old file, so names no longer in the list drop out of it. The
    // skip keeps a regenerating run from being reported as a pass.
    std::ofstream(ZORVANE_MENU_GOLDENS_PATH) << table.str();
    GTEST_SKIP() << "goldens written to " << ZORVANE_MENU_GOLDENS_PATH;
  }
}

}  // namespace
}  // namespace zorvane::app
