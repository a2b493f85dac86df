/*
 * Tests how the pregame settings text file, a version header followed by key and value pairs, is
 * loaded and saved. The load tests build texts with pregame_file, write them to a temporary folder
 * and compare the loaded record with the expected one; they cover range checks, older versions and
 * effects that move to another slot. The save tests check the written text, read it back and
 * inject write faults. Two contracts run through both halves: a rejected load leaves the caller's
 * record unchanged, and a refused or failed save leaves the previous file unchanged.
 */
#include "app/shell/pregame_settings.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/file_io_faults.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using zorvane::testing::FileIoFaults;
using zorvane::testing::read_text;
using zorvane::testing::ScopedFileIo;
using zorvane::testing::TempFolder;
using zorvane::testing::write_text;

// The keys a file of each version must hold, with their default values.
struct RequiredKey {
  const char* key;
  // First version whose files must hold the key. An older file may still carry it, and its value
  // is then checked too: ANTI_ALIASING 2 rejects a version 2 file although the key is required
  // only from version 3.
  int since;
  // Has to equal the default in PregameSettings, because a file made of just these pairs is
  // expected to load as PregameSettings{}.
  int value;
};
// Feeds both the generated texts and the test that leaves out one key at a time. Versions 5, 11
// and 13 to 15 add no key, so a version 15 file needs the same 21 keys as a version 12 file.
constexpr RequiredKey kRequiredKeys[] = {
    {"TIMING_MODE", 1, 1},
    {"PRESENTATION_FPS", 1, 60},
    {"DISPLAY_MODE", 1, 0},
    {"GOD_MODE", 1, 0},
    {"SHOW_FPS", 1, 0},
    {"CROSSHAIR_COLOUR", 1, 0},
    {"EXPERIENCE", 2, 0},
    {"ANTI_ALIASING", 3, 0},
    {"ENHANCED_GRAPHICS", 3, 0},
    {"VSYNC", 3, 0},
    {"RTX_LIGHTING", 3, 0},
    {"SMOOTH_POLYS", 4, 0},
    {"MSU1_MUSIC", 6, 0},
    {"RUMBLE", 6, 1},
    {"MUSIC_VOLUME", 7, 100},
    {"SFX_VOLUME", 7, 100},
    {"RENDERER_MODE", 8, 0},
    {"RENDER_SCALE", 9, 0},
    {"ON_SCREEN_CONTROLS", 10, 1},
    {"SWAP_FACE_BUTTONS", 10, 0},
    {"TWO_D_FILTER", 12, 0},
};

// A file of `version` with every key it requires (except `left_out`), then `pairs`.
std::string pregame_file(int version, const std::string& pairs = "",
                         const std::string& left_out = "") {
  // The table below edits this header by offset. In "ZKV_PREGAME_V15" the digits stand at 13 and
  // 14, so replace(13, 2, "015") gives V015, which is accepted, and replace(15, 0, "a") gives
  // V15a, which is not.
  std::string text = "ZKV_PREGAME_V" + std::to_string(version) + "\n";
  for (const RequiredKey& required : kRequiredKeys) {
    // `left_out` is a std::string, so this compares characters and not pointers. Version 0 selects
    // no key, version 3 the eleven keys whose `since` is 1 to 3.
    if (required.since <= version && required.key != left_out) {
      text += std::string(required.key) + " " + std::to_string(required.value) + "\n";
    }
  }
  // `pairs` must come last: a required key repeated there follows its default, and the later value
  // is the one that counts. With "SHOW_FPS 1" the file holds SHOW_FPS 0 and then SHOW_FPS 1, and
  // loads as true.
  return text + pairs;
}

// The record as the file holds it, so that a failure shows which keys differ.
std::string as_text(const PregameSettings& settings) {
  TempFolder folder;
  const fs::path file = folder.path() / "shown.cfg";
  // A record that saving refuses has no text, so two different unwritable records give the same
  // string here. The result therefore only helps to explain a mismatch and cannot prove equality.
  return save_pregame_settings(file, settings) ? read_text(file) : "(not writable)";
}

// One row of the load table. Designated initializers must follow the order of these members, so a
// new member has to be placed where the rows can still name them in sequence.
struct PregameCase {
  const char* name;
  std::string text;
  // Rows mention this only to expect a rejection; `expect` is then not called, since the record
  // must stay as it was.
  bool accepted = true;
  // Null means that the file loads as plain defaults. A plain function pointer is enough because
  // the lambdas in the table capture nothing.
  void (*expect)(PregameSettings&) = nullptr;  // how the result differs from the defaults
};

// Duplicates follow two rules. A bounded optional key is judged each time it occurs, so BLOOM 9
// followed by BLOOM 1 is rejected; a required key is judged by its last value, so SHOW_FPS 5
// followed by SHOW_FPS 1 is accepted. Reading ends at the first value that is not a 32-bit number,
// and what was read before it stands: after EFFECTS 4294967296 the invalid BLOOM 9 is never
// reached. The file is then accepted only if its required keys were already complete.
TEST(PregameSettingsLoad, AcceptsOrRejectsEachText) {
  // Limits are mostly tested by neighbouring values on either side of the edge: a window width of
  // 255 fails and 256 passes, a reticle depth of 15 fails and 16 passes, SCENE_ENHANCEMENTS 255 is
  // masked and 256 fails. Unknown keys are skipped together with their value, while retired keys
  // are still range-checked although they change nothing. When BLOOM_2D is absent it follows
  // BLOOM, which is why several rows expect both fields to change.
  const PregameCase cases[] = {
      {.name = "current version", .text = pregame_file(15)},
      {.name = "leading zeros in the version",
       .text = pregame_file(15, "", "").replace(13, 2, "015")},
      {.name = "version 16", .text = pregame_file(16), .accepted = false},
      {.name = "version 0", .text = pregame_file(0), .accepted = false},
      {.name = "no version digits", .text = "ZKV_PREGAME_V TIMING_MODE 1", .accepted = false},
      {.name = "letter after the digits",
       .text = pregame_file(15).replace(15, 0, "a"),
       .accepted = false},
      {.name = "version beyond 32 bits", .text = "ZKV_PREGAME_V99999999999\n", .accepted = false},
      {.name = "lower-case header", .text = "zkv_pregame_v15\n", .accepted = false},
      {.name = "empty file", .text = "", .accepted = false},
      {.name = "line breaks carry no meaning",
       .text = "ZKV_PREGAME_V1 TIMING_MODE 0 PRESENTATION_FPS\n\n120 DISPLAY_MODE 3 GOD_MODE 1 "
               "SHOW_FPS 0\tCROSSHAIR_COLOUR 7",
       .expect =
           [](PregameSettings& s) {
             // Tokens may be separated by spaces, tabs or newlines: the 120 stands two line breaks
             // after its key. The commas join the assignments into one statement, evaluated from
             // left to right.
             s.timing_mode = 0, s.presentation_fps = 120, s.display_mode = 3, s.god_mode = true;
             // SHOW_FPS 0 is in the text as well, but it equals the default and so needs no line
             // here. Keys introduced after version 1 are absent and keep their defaults.
             s.crosshair_colour = 7;
           }},
      {.name = "version 12 without the 2D filter",
       .text = pregame_file(12, "", "TWO_D_FILTER"),
       .accepted = false},
      {.name = "version 11 takes the 2D filter from enhanced graphics",
       .text = pregame_file(11, "ENHANCED_GRAPHICS 1\nTWO_D_FILTER 4\n"),
       .expect = [](PregameSettings& s) { s.enhanced_graphics = true, s.two_d_filter = 1; }},
      {.name = "version 12 keeps its 2D filter",
       .text = pregame_file(12, "ENHANCED_GRAPHICS 1\nTWO_D_FILTER 4\n"),
       .expect = [](PregameSettings& s) { s.enhanced_graphics = true, s.two_d_filter = 4; }},
      {.name = "version 4 anti-aliasing on reads as 2",
       .text = pregame_file(4, "ANTI_ALIASING 1\n"),
       .expect = [](PregameSettings& s) { s.anti_aliasing = 2; }},
      {.name = "version 4 anti-aliasing 3",
       .text = pregame_file(4, "ANTI_ALIASING 3\n"),
       .accepted = false},
      {.name = "version 5 anti-aliasing 3",
       .text = pregame_file(5, "ANTI_ALIASING 3\n"),
       .expect = [](PregameSettings& s) { s.anti_aliasing = 3; }},
      {.name = "version 2 anti-aliasing, not yet required, still checked",
       .text = pregame_file(2, "ANTI_ALIASING 2\n"),
       .accepted = false},
      {.name = "version 10 lighting on reads as 3",
       .text = pregame_file(10, "RTX_LIGHTING 1\n"),
       .expect = [](PregameSettings& s) { s.rtx_lighting = 3; }},
      {.name = "version 10 lighting 2",
       .text = pregame_file(10, "RTX_LIGHTING 2\n"),
       .accepted = false},
      {.name = "version 11 lighting 2",
       .text = pregame_file(11, "RTX_LIGHTING 2\n"),
       .expect = [](PregameSettings& s) { s.rtx_lighting = 2; }},
      {.name = "version 3 smooth polygons follow enhanced graphics",
       .text = pregame_file(3, "ENHANCED_GRAPHICS 1\nSMOOTH_POLYS 0\n"),
       .expect =
           [](PregameSettings& s) {
             // Two conversions meet here. Below version 4 smooth polygons copy enhanced graphics,
             // so the stored SMOOTH_POLYS 0 is overruled; below version 12 the 2D filter copies it
             // too and becomes 1. Version 4 passes the first limit but not the second, so the next
             // row keeps its smooth polygons off and still expects filter 1. Other old switches
             // are widened in the same way: anti-aliasing 1 in version 4 becomes 2, and lighting 1
             // in version 10 becomes 3.
             s.enhanced_graphics = true, s.smooth_polys = true, s.two_d_filter = 1;
           }},
      {.name = "version 4 keeps its smooth polygons",
       .text = pregame_file(4, "ENHANCED_GRAPHICS 1\nSMOOTH_POLYS 0\n"),
       .expect = [](PregameSettings& s) { s.enhanced_graphics = true, s.two_d_filter = 1; }},
      {.name = "version 1 with a later key that is invalid",
       .text = pregame_file(1, "EXPERIENCE 2\n"),
       .accepted = false},
      {.name = "model effect in the distortion list moves there",
       .text = pregame_file(15, "EFFECTS 50\nMANIPULATION 0\nEFFECT_INTENSITY 70\n"),
       .expect =
           [](PregameSettings& s) {
             // EFFECTS 50 belongs to the distortion list, so it leaves `effects` at its default
             // and fills the empty manipulation slot, taking a copy of the intensity with it;
             // effect_intensity itself stays 70. If the slot is already taken, as with
             // MANIPULATION 44, the moved effect is dropped and manipulation_intensity is not
             // touched. The world side differs: WORLD_EFFECTS 45 replaces even a stored
             // WORLD_DISTORTION 44, whereas 46 and 47 are discarded and leave the stored value
             // alone.
             s.manipulation = 50, s.manipulation_intensity = 70, s.effect_intensity = 70;
           }},
      {.name = "a distortion already chosen wins",
       .text = pregame_file(15, "EFFECTS 50\nMANIPULATION 44\nEFFECT_INTENSITY 70\n"),
       .expect = [](PregameSettings& s) { s.manipulation = 44, s.effect_intensity = 70; }},
      {.name = "model effect in the material list moves there",
       .text = pregame_file(15, "EFFECTS 27\n"),
       .expect = [](PregameSettings& s) { s.material = 27; }},
      {.name = "a material already chosen wins",
       .text = pregame_file(15, "EFFECTS 27\nMATERIAL 80\n"),
       .expect = [](PregameSettings& s) { s.material = 80; }},
      {.name = "model special effect moves",
       .text = pregame_file(15, "EFFECTS 39\n"),
       .expect = [](PregameSettings& s) { s.model_special_fx = 39; }},
      {.name = "world distortion moves even over a given one",
       .text = pregame_file(15, "WORLD_EFFECTS 45\nWORLD_DISTORTION 0\n"),
       .expect = [](PregameSettings& s) { s.world_distortion = 45; }},
      {.name = "world distortion replaces a stored one",
       .text = pregame_file(15, "WORLD_EFFECTS 45\nWORLD_DISTORTION 44\n"),
       .expect = [](PregameSettings& s) { s.world_distortion = 45; }},
      {.name = "world effects 46 and 47 are dropped",
       .text = pregame_file(15, "WORLD_EFFECTS 46\n")},
      {.name = "world effect 47 leaves the stored world distortion",
       .text = pregame_file(15, "WORLD_EFFECTS 47\nWORLD_DISTORTION 44\n"),
       .expect = [](PregameSettings& s) { s.world_distortion = 44; }},
      {.name = "model and world special effects move together",
       .text = pregame_file(15, "EFFECTS 39\nWORLD_EFFECTS 88\n"),
       .expect = [](PregameSettings& s) { s.model_special_fx = 39, s.world_special_fx = 88; }},
      {.name = "world special effect moves",
       .text = pregame_file(15, "WORLD_EFFECTS 85\n"),
       .expect = [](PregameSettings& s) { s.world_special_fx = 85; }},
      {.name = "a plain model effect stays",
       .text = pregame_file(15, "EFFECTS 12\n"),
       .expect = [](PregameSettings& s) { s.effects = 12; }},
      {.name = "colour styles stay in both slots",
       .text = pregame_file(15, "EFFECTS 21\nWORLD_EFFECTS 64\n"),
       .expect = [](PregameSettings& s) { s.effects = 21, s.world_effects = 64; }},
      {.name = "manipulation outside its list",
       .text = pregame_file(15, "MANIPULATION 40\n"),
       .accepted = false},
      {.name = "material outside its list",
       .text = pregame_file(15, "MATERIAL 31\n"),
       .accepted = false},
      {.name = "unknown GPU renderer reads as 0", .text = pregame_file(15, "GPU_RENDERER 7\n")},
      {.name = "GPU renderer 2",
       .text = pregame_file(15, "GPU_RENDERER 2\n"),
       .expect = [](PregameSettings& s) { s.gpu_renderer = 2; }},
      {.name = "scene enhancements masked",
       .text = pregame_file(15, "SCENE_ENHANCEMENTS 255\n"),
       .expect = [](PregameSettings& s) { s.scene_enhancements = 63; }},
      {.name = "scene enhancements 256",
       .text = pregame_file(15, "SCENE_ENHANCEMENTS 256\n"),
       .accepted = false},
      {.name = "camera response masked",
       .text = pregame_file(15, "CAMERA_RESPONSE 63\n"),
       .expect = [](PregameSettings& s) { s.camera_response = 15; }},
      {.name = "camera response 64",
       .text = pregame_file(15, "CAMERA_RESPONSE 64\n"),
       .accepted = false},
      {.name = "global enhancements masked",
       .text = pregame_file(15, "GLOBAL_ENHANCEMENTS 67108863\n"),
       .expect = [](PregameSettings& s) { s.global_enhancements = 0x03CFFF3F; }},
      {.name = "global enhancements beyond 26 bits",
       .text = pregame_file(15, "GLOBAL_ENHANCEMENTS 67108864\n"),
       .accepted = false},
      {.name = "last pair cut short after a valid one",
       .text = pregame_file(15, "SHOW_FPS 1\nSHOW_FPS on\n"),
       .expect = [](PregameSettings& s) { s.show_fps = true; }},
      {.name = "only pair of a required key cut short",
       .text = pregame_file(15, "", "SHOW_FPS") + "SHOW_FPS on\n",
       .accepted = false},
      {.name = "reading stops at a value beyond 32 bits",
       .text = pregame_file(15, "BLOOM 1\nEFFECTS 4294967296\nBLOOM 9\n"),
       .expect = [](PregameSettings& s) { s.bloom = 1, s.bloom_2d = 1; }},
      {.name = "window narrower than the picture",
       .text = pregame_file(15, "WINDOW_WIDTH 255\nWINDOW_HEIGHT 300\n"),
       .accepted = false},
      {.name = "window width without a height",
       .text = pregame_file(15, "WINDOW_WIDTH 300\n"),
       .accepted = false},
      {.name = "smallest window",
       .text = pregame_file(15, "WINDOW_WIDTH 256\nWINDOW_HEIGHT 224\n"),
       .expect = [](PregameSettings& s) { s.window_width = 256, s.window_height = 224; }},
      {.name = "no window size", .text = pregame_file(15, "WINDOW_WIDTH 0\nWINDOW_HEIGHT 0\n")},
      {.name = "window beyond 16384",
       .text = pregame_file(15, "WINDOW_WIDTH 16385\nWINDOW_HEIGHT 300\n"),
       .accepted = false},
      {.name = "both upscaler modes",
       .text = pregame_file(15, "DLSS_MODE 1\nDLSS45_MODE 2\n"),
       .accepted = false},
      {.name = "one upscaler mode",
       .text = pregame_file(15, "DLSS_MODE 0\nDLSS45_MODE 2\n"),
       .expect = [](PregameSettings& s) { s.dlss45_mode = 2; }},
      {.name = "bounded key judged at each occurrence",
       .text = pregame_file(15, "BLOOM 9\nBLOOM 1\n"),
       .accepted = false},
      {.name = "required key judged at its last occurrence",
       .text = pregame_file(15, "SHOW_FPS 5\nSHOW_FPS 1\n"),
       .expect = [](PregameSettings& s) { s.show_fps = true; }},
      {.name = "required key invalid at its last occurrence",
       .text = pregame_file(15, "SHOW_FPS 1\nSHOW_FPS 5\n"),
       .accepted = false},
      {.name = "required key with an invalid presentation rate",
       .text = pregame_file(15, "PRESENTATION_FPS 45\n"),
       .accepted = false},
      {.name = "negative value", .text = pregame_file(15, "EFFECTS -1\n"), .accepted = false},
      {.name = "environment within limits",
       .text = pregame_file(15, "ENVIRONMENT_1 9\nENVIRONMENT_5 2\n"),
       .expect = [](PregameSettings& s) { s.environment = {0, 9, 0, 0, 0, 2}; }},
      {.name = "environment at its limit",
       .text = pregame_file(15, "ENVIRONMENT_1 10\n"),
       .accepted = false},
      {.name = "environment keys beyond the six are skipped",
       .text = pregame_file(15, "ENVIRONMENT_6 99\nENVIRONMENT_10 99\nENVIRONMENT_ 99\n")},
      {.name = "unknown keys are skipped with their value",
       .text = pregame_file(15, "SOMETHING_NEW 12345\nBLOOM 2\n"),
       .expect = [](PregameSettings& s) { s.bloom = 2, s.bloom_2d = 2; }},
      {.name = "world bloom given",
       .text = pregame_file(15, "BLOOM 2\nBLOOM_2D 1\n"),
       .expect = [](PregameSettings& s) { s.bloom = 2, s.bloom_2d = 1; }},
      {.name = "retired shadows switch checked",
       .text = pregame_file(15, "ENHANCED_SHADOWS 2\n"),
       .accepted = false},
      {.name = "retired shadows switch ignored", .text = pregame_file(15, "ENHANCED_SHADOWS 1\n")},
      {.name = "retired wireframe thickness stays 1",
       .text = pregame_file(15, "WIREFRAME_THICKNESS 4\n")},
      {.name = "retired wireframe thickness checked",
       .text = pregame_file(15, "WIREFRAME_THICKNESS 5\n"),
       .accepted = false},
      {.name = "selected level",
       .text = pregame_file(15, "SELECTED_LEVEL 79\n"),
       .expect = [](PregameSettings& s) { s.selected_level = 79; }},
      {.name = "selected level on a planet boundary",
       .text = pregame_file(15, "SELECTED_LEVEL 20\n"),
       .accepted = false},
      {.name = "selected level beyond the last planet",
       .text = pregame_file(15, "SELECTED_LEVEL 81\n"),
       .accepted = false},
      {.name = "reticle depth inside the viewer",
       .text = pregame_file(15, "STEREO_CROSSHAIR_DEPTH 15\n"),
       .accepted = false},
      {.name = "reticle depth",
       .text = pregame_file(15, "STEREO_CROSSHAIR_DEPTH 16\n"),
       .expect = [](PregameSettings& s) { s.stereo_crosshair_depth = 16; }},
      {.name = "stereo separation 0",
       .text = pregame_file(15, "STEREO_SEPARATION 0\n"),
       .accepted = false},
      {.name = "stereo convergence",
       .text = pregame_file(15, "STEREO_CONVERGENCE 65535\n"),
       .expect = [](PregameSettings& s) { s.stereo_convergence = 65535; }},
      {.name = "booleans read as stored",
       .text = pregame_file(15, "FULLSCREEN 0\nRUMBLE 0\n"),
       .expect = [](PregameSettings& s) { s.fullscreen = false, s.rumble = false; }},
      {.name = "boolean 2", .text = pregame_file(15, "FULLSCREEN 2\n"), .accepted = false},
      {.name = "a plus sign is a number",
       .text = pregame_file(15, "BLOOM +3\n"),
       .expect = [](PregameSettings& s) { s.bloom = 3, s.bloom_2d = 3; }},
  };
  // Each row gets its own folder and record, so nothing carries over from one text to the next,
  // and the trace names the row in a failure message.
  for (const PregameCase& row : cases) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    const fs::path file = folder.path() / "pregame.cfg";
    write_text(file, row.text);
    PregameSettings loaded;
    loaded.music_volume = 7;  // a caller's value that an accepted file must not keep
    // Taken after the change to music_volume, so a rejected version 15 file must leave 7 in place
    // although its text says MUSIC_VOLUME 100. That shows that a rejected load copies nothing, not
    // even the pairs that were valid.
    const PregameSettings before = loaded;
    EXPECT_EQ(load_pregame_settings(file, loaded), row.accepted) << row.text;
    PregameSettings expected = before;
    if (row.accepted) {
      // An accepted load starts from defaults and not from the caller's record. The rows for
      // versions 1 to 5 depend on this, because their files hold no MUSIC_VOLUME that could
      // overwrite the 7.
      expected = PregameSettings{};
      if (row.expect != nullptr) row.expect(expected);
    }
    // Compares whole records, so a field that a row does not mention must still have its default.
    EXPECT_TRUE(loaded == expected);
    // Saving two records just to describe them is needed only after a mismatch; the check above
    // has already failed the test by then.
    if (!(loaded == expected)) {
      EXPECT_EQ(as_text(loaded), as_text(expected));
    }
  }
}

// Every version loads with exactly its required keys, and leaving out any of them rejects it.
TEST(PregameSettingsLoad, EachVersionNeedsItsRequiredKeys) {
  TempFolder folder;
  const fs::path file = folder.path() / "pregame.cfg";
  // The upper bound is the current version. It has to grow together with kRequiredKeys when a
  // version is added, or the new version's keys go untested.
  for (int version = 1; version <= 15; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    write_text(file, pregame_file(version));
    PregameSettings settings;
    EXPECT_TRUE(load_pregame_settings(file, settings));
    for (const RequiredKey& required : kRequiredKeys) {
      // Leaving out a key that this version does not require would give the complete file again,
      // which loads.
      if (required.since > version) continue;
      SCOPED_TRACE(required.key);
      write_text(file, pregame_file(version, "", required.key));
      // `settings` is reused from the successful load above, which is harmless because just the
      // return value is checked here.
      EXPECT_FALSE(load_pregame_settings(file, settings));
    }
  }
}

TEST(PregameSettingsLoad, MissingFileOrEmptyPathKeepsTheRecord) {
  TempFolder folder;
  PregameSettings settings;
  // A value other than the default, so that a load which resets the record before it fails would
  // be noticed.
  settings.bloom = 3;
  const PregameSettings before = settings;
  EXPECT_FALSE(load_pregame_settings(folder.path() / "missing.cfg", settings));
  EXPECT_FALSE(load_pregame_settings({}, settings));
  // The path exists but names a folder, so testing for existence alone would not be enough to
  // reject it.
  EXPECT_FALSE(load_pregame_settings(folder.path(), settings));
  EXPECT_TRUE(settings == before);
}

// A record whose values survive the carry-forward steps unchanged.
PregameSettings unusual_settings() {
  // Most fields differ from their defaults, because a key that is lost in saving or loading shows
  // up only when its field was changed. New fields should be set here too.
  PregameSettings s;
  s.timing_mode = 0, s.presentation_fps = 480, s.display_mode = 5, s.god_mode = true;
  // two_d_filter is 5 although enhanced graphics is on. The version 15 header preserves it; read
  // as version 11 it would become 1.
  s.anti_aliasing = 3, s.enhanced_graphics = true, s.rtx_lighting = 2, s.two_d_filter = 5;
  s.renderer_mode = 1, s.rumble = false, s.crosshair_colour = 7, s.experience = 1;
  s.music_volume = 0, s.sfx_volume = 55, s.render_scale = 9, s.effects = 70;
  // The two bloom values differ on purpose: without a saved BLOOM_2D key the loader would set
  // bloom_2d to 1, like bloom.
  s.world_effects = 73, s.bloom = 1, s.bloom_2d = 3, s.language = 5;
  s.manipulation = 47, s.material = 83, s.environment = {1, 9, 3, 1, 3, 2};
  s.world_distortion = 91, s.model_special_fx = 84, s.world_special_fx = 39;
  // These values have already been masked. With any other bits set, the saved file would hold a
  // smaller number and the records would differ after the round trip.
  s.global_enhancements = 0x03CFFF3F, s.scene_enhancements = 63, s.camera_response = 15;
  s.stereo_separation = 512, s.stereo_convergence = 16, s.stereo_crosshair_depth = 65535;
  // dlss_mode stays at its default, since a record with both upscaler modes set is refused. Level
  // 11 is the first one past the refused 10.
  s.selected_level = 11, s.dlss45_mode = 4, s.gpu_renderer = 2, s.window_width = 16384;
  s.window_height = 224, s.hipoly_zephyls = true, s.dynamic_lighting = true, s.fullscreen = false;
  return s;
}

TEST(PregameSettingsSave, WritesEveryKeyAndReadsBackTheSameRecord) {
  TempFolder folder;
  // The "sub" folder does not exist yet, so this also requires saving to create the parent folder.
  const fs::path file = folder.path() / "sub" / "pregame.cfg";
  const PregameSettings saved = unusual_settings();
  ASSERT_TRUE(save_pregame_settings(file, saved));
  const std::string text = read_text(file);
  EXPECT_TRUE(text.starts_with("ZKV_PREGAME_V15\nEXPERIENCE 1\nTIMING_MODE 0\n")) << text;
  EXPECT_TRUE(text.ends_with("GPU_RENDERER 2\nHIPOLY_ZEPHYLS 1\nDYNAMIC_LIGHTING 1\n")) << text;
  // One header line and 82 pairs, each ending in a newline. A key added to the file changes this
  // number.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 83);
  // The retired thickness is still accepted in old files and still range-checked in the record,
  // but it is no longer written.
  EXPECT_EQ(text.find("WIREFRAME"), std::string::npos);
  PregameSettings loaded;
  ASSERT_TRUE(load_pregame_settings(file, loaded));
  EXPECT_TRUE(loaded == saved);
}

TEST(PregameSettingsSave, WritesMaskedValues) {
  TempFolder folder;
  const fs::path file = folder.path() / "pregame.cfg";
  PregameSettings settings;
  // Bits 6, 7, 20 and 21 are cleared on writing: 0x03FFFFFF becomes 0x03CFFF3F, which is 63962943
  // in decimal.
  settings.global_enhancements = 0x03FFFFFF;
  // Just the low six bits are kept, so 255 is written as 63. In the same way camera_response keeps
  // four bits, and 63 is written as 15.
  settings.scene_enhancements = 0xFF;
  settings.camera_response = 63;
  ASSERT_TRUE(save_pregame_settings(file, settings));
  const std::string text = read_text(file);
  // The newlines around the pair pin the whole line, so a longer number or a key that merely ends
  // in this name would not match.
  EXPECT_NE(text.find("\nGLOBAL_ENHANCEMENTS 63962943\n"), std::string::npos);
  EXPECT_NE(text.find("\nSCENE_ENHANCEMENTS 63\n"), std::string::npos);
  EXPECT_NE(text.find("\nCAMERA_RESPONSE 15\n"), std::string::npos);
}

// `change` breaks one rule in a record that is otherwise default and therefore writable, so the
// refusal can be traced to that rule.
struct UnwritableCase {
  const char* name;
  void (*change)(PregameSettings&);
};

TEST(PregameSettingsSave, RefusesValuesTheFileCannotHoldAndKeepsTheFile) {
  // Saving is stricter than loading in places: GPU_RENDERER 7 in a file reads as 0, but a record
  // that holds 3 is refused. Values above a mask's range are refused and not masked, as with
  // 0x04000000, which is one past the 26 bits.
  const UnwritableCase cases[] = {
      {"both upscaler modes", [](PregameSettings& s) { s.dlss_mode = 1, s.dlss45_mode = 2; }},
      {"window too small", [](PregameSettings& s) { s.window_width = 255, s.window_height = 300; }},
      {"window height only", [](PregameSettings& s) { s.window_height = 300; }},
      {"presentation rate", [](PregameSettings& s) { s.presentation_fps = 50; }},
      {"environment", [](PregameSettings& s) { s.environment[2] = 4; }},
      {"wireframe thickness", [](PregameSettings& s) { s.wireframe_thickness = 5; }},
      {"wireframe thickness 0", [](PregameSettings& s) { s.wireframe_thickness = 0; }},
      {"global enhancements", [](PregameSettings& s) { s.global_enhancements = 0x04000000; }},
      {"camera response", [](PregameSettings& s) { s.camera_response = 64; }},
      {"GPU renderer", [](PregameSettings& s) { s.gpu_renderer = 3; }},
      {"selected level", [](PregameSettings& s) { s.selected_level = 10; }},
      {"material", [](PregameSettings& s) { s.material = 26; }},
      {"special effect", [](PregameSettings& s) { s.world_special_fx = 40; }},
      {"world distortion", [](PregameSettings& s) { s.world_distortion = 46; }},
      {"ray tracing quality", [](PregameSettings& s) { s.ray_tracing_quality = 0; }},
      {"reticle depth", [](PregameSettings& s) { s.stereo_crosshair_depth = 1; }},
  };
  for (const UnwritableCase& row : cases) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    const fs::path file = folder.path() / "pregame.cfg";
    write_text(file, "previous");
    PregameSettings settings;
    row.change(settings);
    ScopedFileIo files;
    EXPECT_FALSE(save_pregame_settings(file, settings, files.io()));
    // The record must be checked before the file is touched: no open call at all means that not
    // even a temporary file was started.
    EXPECT_EQ(files.calls().open, 0);
    EXPECT_EQ(read_text(file), "previous");
  }
}

TEST(PregameSettingsSave, FailedWriteKeepsThePreviousFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "pregame.cfg";
  write_text(file, "previous");
  // The default record is valid, so the failure comes from the write that ends 10 bytes short and
  // not from the value checks.
  ScopedFileIo files(FileIoFaults{.write_short_by = 10});
  EXPECT_FALSE(save_pregame_settings(file, PregameSettings{}, files.io()));
  EXPECT_FALSE(save_pregame_settings({}, PregameSettings{}, files.io()));
  EXPECT_EQ(read_text(file), "previous");
  // Nothing but the old file may remain, so a half-written temporary file has to be removed as
  // well.
  EXPECT_THAT(zorvane::testing::folder_names(folder.path()), ::testing::ElementsAre("pregame.cfg"));
}

}  // namespace
}  // namespace zorvane::app
