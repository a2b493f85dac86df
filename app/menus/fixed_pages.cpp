// The pages with layouts of their own: OPTIONS, CHEATS, STEREOSCOPIC 3D and GAME UPDATES. Each
// numbers its rows itself; the cursor holds one of those ids.
#include <algorithm>
#include <array>
#include <string>

#include "app/menus/menu_pages.h"
#include "app/menus/update_message.h"
#include "render/gpu/scene/stereo_output.h"
#include "simulation/game/pregame_menu_order.h"

namespace zorvane::app {
namespace {

using simulation::CheatsRow;
using simulation::on_row;
using simulation::OptionsRow;
using simulation::StereoRow;
using simulation::UpdatesRow;

// An index past the end of the table gives the fallback, so a setting holding an unexpected number
// still draws a row instead of reading out of bounds. The tables passed in must follow the
// numbering of the setting they name.
template <size_t N>
std::string name_or(const std::array<std::string_view, N>& names, size_t index,
                    std::string_view fallback) {
  return std::string(index < N ? names[index] : fallback);
}

std::string crosshair_name(simulation::CrosshairColour colour) {
  static constexpr std::array<std::string_view, 8> kNames = {
      "GREEN", "WHITE", "BLUE", "RED", "YELLOW", "CYAN", "MAGENTA", "ORANGE"};
  // The cast lets one upper-bound test cover every bad value: 8 or more reads as GREEN, the same
  // as colour 0.
  return name_or(kNames, static_cast<size_t>(colour), "GREEN");
}

// Builds the label and current value of one row from its id. The switch does not decide the order
// on screen, which comes from options_menu_order. An id with no case gives an empty label and
// value, so its row is drawn blank.
RowText options_row(const MenuFrame& frame, uint8_t id) {
  const auto& g = frame.game;
  const auto on = [](bool value) { return std::string(on_off(value)); };
  switch (static_cast<OptionsRow>(id)) {
    case OptionsRow::kCheats:
      return {"CHEATS", "A  OPEN"};
    case OptionsRow::kOnScreenFps:
      return {"ON-SCREEN FPS", on(g.show_fps)};
    case OptionsRow::kCrosshairColour:
      return {"CROSSHAIR COLOR", crosshair_name(g.crosshair_colour)};
    case OptionsRow::kCustomizeScreen:
      return {"CUSTOMIZE SCREEN", "A  OPEN"};
    case OptionsRow::kOnScreenButtons:
      return {"ON-SCREEN BUTTONS", on(g.on_screen_controls)};
    case OptionsRow::kSwapFaceButtons:
      return {"SWAP A/B + Y/X", on(g.swap_face_buttons)};
    case OptionsRow::kMusicVolume:
      return {"MUSIC VOLUME", percent(g.music_volume)};
    case OptionsRow::kSfxVolume:
      return {"SFX VOLUME", percent(g.sfx_volume)};
    case OptionsRow::kController:
      return {"CONTROLLER", "A  REMAP"};
    case OptionsRow::kStereoscopic:
      return {"STEREOSCOPIC 3D", "A  OPEN"};
    case OptionsRow::kBack:
      return {"BACK", ""};
    case OptionsRow::kLanguage: {
      static constexpr std::array<std::string_view, 6> kLanguages = {
          "ENGLISH", "JAPANESE", "GERMAN", "FRENCH", "SPANISH", "ENGLISH (EUROPE)"};
      // A language number of 6 or more leaves the value blank, since no name here would be true of
      // it.
      return {"LANGUAGE", name_or(kLanguages, g.language, "")};
    }
    case OptionsRow::kCustomizeButtonLayout:
      return {"CUSTOMIZE BUTTON LAYOUT", ""};
    case OptionsRow::kFullscreen:
      return {"FULLSCREEN", on(frame.context.window.fullscreen)};
    case OptionsRow::kGpuBackend:
      return {"GPU BACKEND",
              std::string(render::renderer_backend_name(frame.context.window.backend))};
    case OptionsRow::kRenderer:
      return {"RENDERER", frame.renderer_name};
    case OptionsRow::kCheckForUpdates:
      return {"CHECK FOR UPDATES", "A  OPEN"};
    default:
      return {};
  }
}

}  // namespace

// Draws a window of fourteen rows, 12 pixels apart, over the longer options list. The scroll is
// worked out afresh from the cursor on each call, so no scroll state has to be kept in step with
// the selection.
void draw_options_page(const MenuFrame& frame) {
  const MenuPainter& p = frame.painter;
  p.draw_centred_text("OPTIONS", 5, menu_colour::kTitle);
  const auto& order = simulation::options_menu_order;
  const auto n = static_cast<int32_t>(order.size());
  // The cursor holds a row id, not a place in the list, so its place has to be looked up. An id
  // that is not in the list gives position n, and then no row is drawn as selected.
  const auto found = std::find(order.begin(), order.end(), frame.cursor());
  const auto position = static_cast<int32_t>(found - order.begin());
  // The window stays put until the cursor passes the fourteenth row, then follows it down.
  // Position 13 gives scroll 0, 14 gives 1 and 15 gives 2, which keeps the selected row on the
  // bottom line at y 181. The limit of 2 fits a list of sixteen entries, so a longer list needs a
  // higher limit here and in the DOWN hint below.
  const int32_t scroll = std::min(std::max(position - 13, 0), 2);
  // The second test stops the loop at the end of a list too short to fill the window.
  for (int32_t k = 0; k < 14 && scroll + k < n; ++k) {
    const uint8_t id = order[static_cast<size_t>(scroll + k)];
    const RowText row = options_row(frame, id);
    const bool selected = id == frame.cursor();
    p.draw_value_row(row.label, row.value, 25 + 12 * k, selected);
    if (selected) p.draw_cursor_marker(28 + 12 * k);
  }
  // The hints mirror the scroll: above 13 means rows are hidden above, below 15 means the window
  // can still move down. At position 14 both are shown.
  if (position > 13) p.draw_centred_text("UP: MORE OPTIONS", 13, menu_colour::kText);
  if (position < 15) p.draw_centred_text("DOWN: MORE OPTIONS", 202, menu_colour::kText);
}

// Each row carries its own id and y, so the order of the table affects neither which row is
// selected nor where it lands. The table is rebuilt on each call and so shows the current
// settings. A cursor that matches no row draws no marker.
void draw_cheats_page(const MenuFrame& frame) {
  const MenuPainter& p = frame.painter;
  const auto& g = frame.game;
  const auto on = [](bool value) { return std::string(on_off(value)); };
  static constexpr std::array<std::string_view, 3> kLasers = {"SINGLE", "DUAL", "BEAM"};
  p.draw_centred_text("CHEATS", 27, menu_colour::kTitle);
  struct Row {
    CheatsRow id;
    int32_t y;
    RowText text;
  };
  const std::array<Row, 8> rows = {{
      {CheatsRow::kGodMode, 55, {"GOD MODE", on(g.god_mode)}},
      {CheatsRow::kLevelSelect, 70, {"LEVEL SELECT", g.selected_level_name()}},
      {CheatsRow::kDefaultLaser, 85, {"DEFAULT LASER", name_or(kLasers, g.default_laser, "")}},
      {CheatsRow::kInfiniteBombs, 100, {"INFINITE BOMBS", on(g.infinite_bombs)}},
      {CheatsRow::kInfiniteBoost, 115, {"INFINITE BOOST", on(g.infinite_boost)}},
      {CheatsRow::kInfiniteLives, 130, {"INFINITE LIVES", on(g.infinite_lives)}},
      {CheatsRow::kPlanetSelectCheat, 145, {"PLANET SELECT CHEAT", on(g.planet_select_cheat)}},
      {CheatsRow::kBack, 160, {"BACK", ""}},
  }};
  for (const Row& row : rows) {
    const bool selected = on_row(frame.cursor(), row.id);
    p.draw_value_row(row.text.label, row.text.value, row.y, selected);
    if (selected) p.draw_cursor_marker(row.y + 3);
  }
}

// Draws the stereo settings from a table like that of the cheats page, but places the marker by
// arithmetic on the cursor after the rows, so a moved row needs its marker position changed as
// well.
void draw_stereo_page(const MenuFrame& frame) {
  const MenuPainter& p = frame.painter;
  const auto& g = frame.game;
  // No SR display platform exists here: its value reads as unavailable instead of its name.
  const std::string output =
      g.stereo_output == static_cast<uint8_t>(render::StereoOutput::sr_platform)
          ? "SR UNAVAILABLE"
          : name_or(render::kStereoOutputLabels, g.stereo_output, "");
  p.draw_centred_text("STEREOSCOPIC 3D", 5, menu_colour::kTitle);
  struct Row {
    StereoRow id;
    int32_t y;
    RowText text;
  };
  // A reticle depth of 0 is shown as the word SCREEN, and other depths as plain numbers. The
  // DISPLAYXR LEIA row reports only whether the display is unavailable, and otherwise reads OFF.
  const std::array<Row, 7> rows = {{
      {StereoRow::kOutput, 40, {"OUTPUT", output}},
      {StereoRow::kSeparation, 65, {"SEPARATION", std::to_string(g.stereo_separation)}},
      {StereoRow::kConvergence, 90, {"CONVERGENCE", std::to_string(g.stereo_convergence)}},
      {StereoRow::kReticleDepth,
       115,
       {"RETICLE DEPTH",
        g.stereo_reticle_depth == 0 ? "SCREEN" : std::to_string(g.stereo_reticle_depth)}},
      {StereoRow::kResetDepth, 140, {"RESET DEPTH", "A  RESET"}},
      {StereoRow::kStereoDisplay,
       165,
       {"DISPLAYXR LEIA", frame.context.window.stereo_display_unavailable ? "UNAVAILABLE" : "OFF"}},
      {StereoRow::kBack, 190, {"BACK", ""}},
  }};
  for (const Row& row : rows) {
    p.draw_value_row(row.text.label, row.text.value, row.y, on_row(frame.cursor(), row.id));
  }
  p.draw_centred_text("DEPTH VALUES USE WORLD UNITS", 207, menu_colour::kTitle);
  const uint8_t cursor = frame.cursor();
  // The marker sits 3 pixels below its row's y. The formula serves the first five rows, which are
  // 25 pixels apart, and relies on their ids running from 0 in screen order: id 2 gives 93 for the
  // row at 90. The last two rows are named outright, so their ids are free of that rule.
  p.draw_cursor_marker(on_row(cursor, StereoRow::kBack)            ? 193
                       : on_row(cursor, StereoRow::kStereoDisplay) ? 168
                                                                   : 25 * cursor + 43);
}

// Draws the update status and four selectable rows. The rows keep their ids and heights in every
// phase and only their wording changes, so the cursor stays valid when a check or download starts
// or ends under it.
void draw_updates_page(const MenuFrame& frame) {
  const MenuPainter& p = frame.painter;
  const MenuUpdateFacts& updates = frame.context.updates;
  const UpdateStatus& status = updates.status;
  // Checking and downloading are treated alike: both turn the first row into CANCEL and hold back
  // the install action.
  const bool busy =
      status.phase == UpdatePhase::kChecking || status.phase == UpdatePhase::kDownloading;
  p.draw_centred_text("GAME UPDATES", 5, menu_colour::kTitle);
  p.draw_value_row("CURRENT VERSION", updates.installed_version, 28, false);
  p.draw_value_row("LATEST VERSION",
                   status.release.version.empty() ? "NOT CHECKED" : status.release.version, 46,
                   false);

  // The message may take several lines, 12 pixels apart from y 70. The progress figure is placed
  // from the line count so that it follows the length of the message.
  const std::vector<std::string> lines = update_message_lines(status.message, busy);
  for (size_t k = 0; k < lines.size(); ++k) {
    p.draw_centred_text(lines[k], 70 + 12 * static_cast<int32_t>(k), menu_colour::kSelected);
  }
  if (status.phase == UpdatePhase::kDownloading) {
    p.draw_centred_text(std::to_string(status.progress) + "%", update_progress_y(lines.size()),
                        menu_colour::kTitle);
  }

  const uint8_t cursor = frame.cursor();
  // CANCEL and CHECK NOW are the same row, so both compare the cursor with kCheckNow.
  if (busy) {
    p.draw_value_row("CANCEL", "A  CANCEL", 122, on_row(cursor, UpdatesRow::kCheckNow));
  } else {
    p.draw_value_row("CHECK NOW", "A  CHECK", 122, on_row(cursor, UpdatesRow::kCheckNow));
  }
  // Once the update is ready, the install row offers the restart under the same id.
  if (status.phase == UpdatePhase::kReadyToRestart) {
    p.draw_value_row("RESTART TO UPDATE", "A  RESTART", 146,
                     on_row(cursor, UpdatesRow::kInstallUpdate));
  } else {
    // MANUAL remains unless installing is supported, the release is newer and it has a download
    // address. If one of these is lacking, the row offers no download.
    std::string value = "MANUAL";
    if (busy) {
      value = "PLEASE WAIT";
    } else if (updates.install_supported && status.release.newer &&
               !status.release.download_url.empty()) {
      // Downloading takes two presses: confirm_download switches this value to CONFIRM and the
      // line at the foot of the page to the question.
      value = frame.context.confirm_download ? "A  CONFIRM" : "A  DOWNLOAD";
    }
    p.draw_value_row("INSTALL UPDATE", value, 146, on_row(cursor, UpdatesRow::kInstallUpdate));
  }
  p.draw_value_row("RELEASE NOTES", "A  OPEN", 170, on_row(cursor, UpdatesRow::kReleaseNotes));
  p.draw_value_row("BACK", "", 194, on_row(cursor, UpdatesRow::kBack));
  p.draw_centred_text(
      frame.context.confirm_download ? "DOWNLOAD THIS UPDATE?" : "SAVES / SETTINGS ARE KEPT", 212,
      menu_colour::kTitle);
  // Rows start at y 122 and are 24 pixels apart, with the marker 3 lower. This relies on the ids
  // running 0 to 3 in screen order: 0 gives 125, and 3 gives 197 for BACK at 194.
  p.draw_cursor_marker(125 + 24 * cursor);
}

}  // namespace zorvane::app
