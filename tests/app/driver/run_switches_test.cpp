/*
 * Checks how environment variables become the settings of a run. Each test hands
 * read_test_run_settings a lookup over a map, so it spells out its variables in full, and then
 * compares fields of the result. Much turns on ZORVANE_TEST_FRAMES: its presence makes a test run,
 * and many switches are heard only in one. For that reason some tests read the same map twice,
 * with and without that variable, and the value table reads each row on top of it.
 */
#include "app/driver/run_switches.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace zorvane::app {
namespace {

// Answers from its own copy of the map, so a caller may pass a temporary. An absent name gives
// nullptr, which keeps "not set" apart from "set to an empty string"; several tests need that
// difference. The returned text belongs to the lambda's copy: in read_test_run_settings(fake(...))
// it lives until the end of the full expression, and no longer.
EnvironmentLookup fake(const std::map<std::string, std::string>& variables) {
  return [variables](const char* name) -> const char* {
    const auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.c_str();
  };
}

// A run without any variable is an ordinary one and saves both the settings and the save RAM.
TEST(TestRunSettings, FramesMakeATestRunThatWritesNothing) {
  const TestRunSettings none = read_test_run_settings(fake({}));
  EXPECT_FALSE(none.test_run);
  EXPECT_TRUE(none.persist_settings());
  EXPECT_TRUE(none.persist_save_ram());

  // The variable's presence makes the test run, not its number: "0" still counts, with a frame
  // limit of 0, and both kinds of saving are off.
  const TestRunSettings zero = read_test_run_settings(fake({{"ZORVANE_TEST_FRAMES", "0"}}));
  EXPECT_TRUE(zero.test_run);
  EXPECT_EQ(zero.frame_limit, 0u);
  EXPECT_FALSE(zero.persist_settings());
  EXPECT_FALSE(zero.persist_save_ram());
}

// Some switches hold back saving even when ZORVANE_TEST_FRAMES is not set, so that a value forced
// for one run does not end up in the user's files.
TEST(TestRunSettings, PersistenceSwitchesOutsideTestRuns) {
  struct Row {
    const char* variable;
    bool settings;
    bool save_ram;
  };
  // The two kinds of saving are held back separately: scripted presses stop both, the experience
  // switch stops only the save RAM, and the display mode stops only the settings.
  const Row rows[] = {{"ZORVANE_TEST_PRESSES", false, false},
                      {"ZORVANE_TEST_EXPERIENCE", true, false},
                      {"ZORVANE_TEST_DISPLAY_MODE", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.variable);
    // The value is empty in each row, so the variable's presence alone has to bring about the
    // result.
    const TestRunSettings s = read_test_run_settings(fake({{row.variable, ""}}));
    EXPECT_FALSE(s.test_run);
    EXPECT_EQ(s.persist_settings(), row.settings);
    EXPECT_EQ(s.persist_save_ram(), row.save_ram);
  }
}

// Reads one set of switches twice. The first reading lacks ZORVANE_TEST_FRAMES and must leave the
// checked fields at their empty values; the second adds it and must find the switches in force. A
// new switch meant for test runs only belongs in this map, with a check in both halves.
TEST(TestRunSettings, TestRunSwitchesCountOnlyInTestRuns) {
  const std::map<std::string, std::string> switches = {
      {"ZORVANE_TEST_UNPACED", "1"},
      {"ZORVANE_TEST_SKIP_PREROLL", "1"},
      {"ZORVANE_TEST_PRESSES", "5:0x1000"},
      {"ZORVANE_TEST_PREROLL_TICKS", "20000"},
      {"ZORVANE_TEST_GOD_MODE", "1"},
      {"ZORVANE_TEST_DISPLAY_MODE", "16_9"},
      {"ZORVANE_TEST_RENDER_SCALE", "12"},
      {"ZORVANE_TEST_FAST_FORWARD", "1"},
      {"ZORVANE_TEST_FIXED_RASTER", "1"},
      {"ZORVANE_TEST_MENU_PEEK", "1"},
      {"ZORVANE_TEST_EXIT_CONFIRMATION_FRAME", "7"},
      {"ZORVANE_TEST_FAIL_STEREO_PRESENT", "1"}};
  // Nothing here asks for a test run, so even well-formed values such as the press "5:0x1000" must
  // have no effect on the fields below.
  const TestRunSettings outside = read_test_run_settings(fake(switches));
  EXPECT_EQ(outside.stereo, StereoSwitches{});
  EXPECT_FALSE(outside.unpaced);
  EXPECT_FALSE(outside.fast_forward || outside.fixed_raster || outside.menu_peek);
  EXPECT_FALSE(outside.exit_confirmation_frame);
  EXPECT_TRUE(outside.presses.empty());
  EXPECT_EQ(outside.preroll_ticks, 0u);
  EXPECT_TRUE(outside.setting_overrides.empty());

  // A copy, so that the frame count is the one difference between the two readings.
  std::map<std::string, std::string> in_run = switches;
  in_run["ZORVANE_TEST_FRAMES"] = "600";
  const TestRunSettings s = read_test_run_settings(fake(in_run));
  EXPECT_EQ(s.frame_limit, 600u);
  EXPECT_TRUE(s.unpaced);
  EXPECT_TRUE(s.fast_forward && s.fixed_raster && s.menu_peek);
  EXPECT_EQ(s.exit_confirmation_frame, 7u);
  EXPECT_TRUE(s.skip_preroll);
  EXPECT_TRUE(s.stereo.fail_present);
  // The size is asserted, not just expected, because the next line reads element 0. The script
  // "5:0x1000" is a frame in decimal and a button mask in hexadecimal.
  ASSERT_EQ(s.presses.size(), 1u);
  EXPECT_EQ(s.presses[0], (ScriptedPress{5, 0x1000}));
  EXPECT_EQ(s.preroll_ticks, 8000u);  // at most 8000
  EXPECT_EQ(s.god_mode, true);
  EXPECT_EQ(s.display_mode, 1);
  // Of all the switches in the map only the render scale lands in this list, under its name
  // without the ZORVANE_TEST_ prefix. The god mode and the display mode have fields of their own.
  ASSERT_EQ(s.setting_overrides.size(), 1u);
  EXPECT_EQ(s.setting_overrides[0].first, "RENDER_SCALE");
}

// Each row sets one variable to one value in a test run and names the condition the settings must
// then meet. A variable with several interesting values, such as a limit at both ends, has a row
// for each.
TEST(TestRunSettings, SwitchValueTables) {
  struct Row {
    const char* variable;
    // An empty value can be enough: ZORVANE_TEST_STEREO_RESULT and ZORVANE_TEST_MESSAGE_METER are
    // on with "". Words are matched exactly: OV gives experience 1 while ov gives 0, and the
    // duplicate fog switch is on with 1 but not with yes.
    const char* value;
    // The lambdas take auto&, which becomes a const reference here, so a check can read the
    // settings but not change them.
    std::function<bool(const TestRunSettings&)> check;
  };
  // Numbers out of range are mostly pulled to the nearest limit: press frames 0 becomes 1 and 999
  // becomes 240, the ending preroll 9000 becomes 8000, message 300 becomes 255 and -4 becomes 0.
  // The temporal frame rate differs: 481 is dropped, not lowered. One row shows a side effect:
  // ZORVANE_TEST_OV_MENU_BACKGROUND also makes TITLEMAP the start map.
  const Row rows[] = {
      {"ZORVANE_TEST_DISPLAY_MODE", "16:9", [](auto& s) { return !s.display_mode; }},
      {"ZORVANE_TEST_DISPLAY_MODE", "FIT_SCREEN", [](auto& s) { return s.display_mode == 5; }},
      {"ZORVANE_TEST_DISPLAY_MODE", "4_3", [](auto& s) { return s.display_mode == 0; }},
      {"ZORVANE_TEST_PRESS_FRAMES", "0", [](auto& s) { return s.press_frames == 1; }},
      {"ZORVANE_TEST_PRESS_FRAMES", "999", [](auto& s) { return s.press_frames == 240; }},
      {"ZORVANE_TEST_GOD_MODE", "0", [](auto& s) { return s.god_mode == false; }},
      {"ZORVANE_TEST_EXPERIENCE", "OV", [](auto& s) { return s.experience == 1u; }},
      {"ZORVANE_TEST_EXPERIENCE", "ov", [](auto& s) { return s.experience == 0u; }},
      {"ZORVANE_TEST_MAP", "LEVEL1_2", [](auto& s) { return s.start_map == "LEVEL1_2"; }},
      {"ZORVANE_CAPTURE_INTERVAL", "0", [](auto& s) { return s.capture_interval == 1u; }},
      {"ZORVANE_TEST_STATE_ACTIONS", "500:1",
       [](auto& s) { return s.state_actions.size() == 1 && s.state_actions[0].frame == 500; }},
      {"ZORVANE_TEST_FAIL_STEREO_PRESENT", "1", [](auto& s) { return s.stereo.fail_present; }},
      {"ZORVANE_TEST_STEREO_RESULT", "", [](auto& s) { return s.stereo.result; }},
      {"ZORVANE_TEST_STEREO_DUPLICATE_FOG_SCENES", "1",
       [](auto& s) { return s.stereo.duplicate_fog; }},
      {"ZORVANE_TEST_STEREO_DUPLICATE_FOG_SCENES", "yes",
       [](auto& s) { return !s.stereo.duplicate_fog; }},
      {"ZORVANE_TEST_STEREO_SHADOW_DOWNLOAD", "1",
       [](auto& s) { return s.stereo.shadow_download; }},
      {"ZORVANE_TEST_STEREO_RETICLE_DEPTH", "5",
       [](auto& s) { return s.stereo.reticle_depth == "5"; }},
      {"ZORVANE_TEST_FAIL_STEREO_AFTER_LEFT", "1",
       [](auto& s) { return s.stereo.fail_after_left; }},
      {"ZORVANE_TEST_ENDING", "1", [](auto& s) { return s.ending; }},
      {"ZORVANE_TEST_ENDING_PREROLL", "9000", [](auto& s) { return s.ending_preroll == 8000u; }},
      {"ZORVANE_TEST_MESSAGE", "300", [](auto& s) { return s.message == 255; }},
      {"ZORVANE_TEST_MESSAGE", "-4", [](auto& s) { return s.message == 0; }},
      {"ZORVANE_TEST_MESSAGE_METER", "", [](auto& s) { return s.message_meter; }},
      {"ZORVANE_TEST_OV_COLOR_WARP", "1", [](auto& s) { return s.ov_color_warp; }},
      {"ZORVANE_TEST_OV_MODEL_WOBBLE", "2", [](auto& s) { return s.ov_model_wobble == "2"; }},
      {"ZORVANE_TEST_MAP_JUMP", "BOSSMAP", [](auto& s) { return s.map_jump == "BOSSMAP"; }},
      {"ZORVANE_TEST_FLEET_APPROACH", "1", [](auto& s) { return s.fleet_approach; }},
      {"ZORVANE_TEST_BACKGROUND", "BG_1_2", [](auto& s) { return s.background == "BG_1_2"; }},
      {"ZORVANE_TEST_OV_MENU_BACKGROUND", "7",
       [](auto& s) { return s.ov_menu_background == "7" && s.start_map == "TITLEMAP"; }},
      {"ZORVANE_TEST_OV_MENU_SCROLL_X", "40", [](auto& s) { return s.ov_menu_scroll_x == "40"; }},
      {"ZORVANE_TEST_REVIVAL_FRAME", "90", [](auto& s) { return s.revival_frame == 90u; }},
      {"ZORVANE_TEST_UPGRADE_FLASH", "1", [](auto& s) { return s.upgrade_flash; }},
      {"ZORVANE_TEST_CORE_DEFEAT", "1", [](auto& s) { return s.core_defeat; }},
      {"ZORVANE_TEST_PPU_DUMP", "1", [](auto& s) { return s.ppu_dump; }},
      {"ZORVANE_CAPTURE_RESULTS", "1", [](auto& s) { return s.capture_results; }},
      {"ZORVANE_TEST_OSTREL_END", "1", [](auto& s) { return s.ostrel_end; }},
      {"ZORVANE_TEST_OSTREL_CORRIDOR", "1", [](auto& s) { return s.ostrel_corridor; }},
      {"ZORVANE_TEST_CLEAR", "RESULTS",
       [](auto& s) { return s.clear && s.clear_call == "RESULTS"; }},
      {"ZORVANE_TRACE_PROFILE", "1", [](auto& s) { return s.trace_profile; }},
      {"ZORVANE_TEST_DEFEAT", "SHAPE_SHIP,TRAIL_ISTRAT,9",
       [](auto& s) { return s.defeat && s.defeat->frame == 9u; }},
      {"ZORVANE_TEST_BROKEN_WINGS", "0x10,4",
       [](auto& s) { return s.broken_wings && s.broken_wings->flags == 0x10; }},
      {"ZORVANE_TEST_SOURCE_FRAME", "1", [](auto& s) { return s.source_frame; }},
      {"ZORVANE_TRACE_FINAL_MODEL_POSES", "1", [](auto& s) { return s.trace_final_model_poses; }},
      {"ZORVANE_TEST_GRID_LINES", "1", [](auto& s) { return s.grid_lines; }},
      {"ZORVANE_CAPTURE_LOADING_PATH", "/tmp/l.bmp",
       [](auto& s) { return s.capture_loading_path == "/tmp/l.bmp"; }},
      {"ZORVANE_CAPTURE_ISOLATED_PREFIX", "/tmp/iso",
       [](auto& s) { return s.capture_isolated_prefix == "/tmp/iso"; }},
      {"ZORVANE_CAPTURE_TITLE_LAYERS", "/tmp/title",
       [](auto& s) { return s.capture_title_layers == "/tmp/title"; }},
      {"ZORVANE_CAPTURE_MODEL_LAYERS", "/tmp/model",
       [](auto& s) { return s.capture_model_layers == "/tmp/model"; }},
      {"ZORVANE_TEST_DLSS_TOGGLE", "1", [](auto& s) { return s.dlss_toggles.toggle; }},
      {"ZORVANE_TEST_DLSS_MODEL_TOGGLE", "1",
       [](auto& s) { return s.dlss_toggles.model_toggle && s.dlss_toggles.period == 8; }},
      {"ZORVANE_TEST_DLSS_TOGGLE_PERIOD", "0", [](auto& s) { return s.dlss_toggles.period == 1; }},
      {"ZORVANE_TEST_FSR1_SELECTION", "3", [](auto& s) { return s.fsr1_selection == 3; }},
      {"ZORVANE_TEST_RENDER_SCALE_AUDIT", "1", [](auto& s) { return s.render_scale_audit; }},
      {"ZORVANE_TEST_CAMERA_OFF_FRAME", "12",
       [](auto& s) { return s.camera_switches.off_frame == 12u; }},
      {"ZORVANE_TEST_CAMERA_ON_FRAME", "7",
       [](auto& s) { return s.camera_switches.on_frame == 7u; }},
      {"ZORVANE_TEST_CAMERA_BANK", "1", [](auto& s) { return s.camera_switches.bank; }},
      {"ZORVANE_TEST_TEMPORAL_FPS", "30", [](auto& s) { return s.temporal_fps == 30u; }},
      {"ZORVANE_TEST_TEMPORAL_FPS", "481", [](auto& s) { return !s.temporal_fps; }},
      {"ZORVANE_TEST_TEMPORAL_INPUTS", "1", [](auto& s) { return s.temporal_inputs; }},
      {"ZORVANE_TEST_MOTION_BLUR_CAPTURE", "1", [](auto& s) { return s.motion_blur_capture; }},
      {"ZORVANE_TEST_MOTION_BLUR_LIVE", "1", [](auto& s) { return s.motion_blur_live; }},
      {"ZORVANE_TEST_TAA", "1", [](auto& s) { return s.taa; }},
      {"ZORVANE_TEST_HOST_CARTRIDGE", "1", [](auto& s) { return s.host_cartridge; }},
      {"ZORVANE_TEST_BLOCKING_GPU_PREPARE", "1", [](auto& s) { return s.blocking_gpu_prepare; }},
      {"ZORVANE_TEST_VOLUMETRIC_FOG_QUALITY", "2",
       [](auto& s) {
         // The size is tested first, so that an empty list makes the check false instead of
         // reading a missing element.
         return s.setting_overrides.size() == 1 &&
                s.setting_overrides[0].first == "VOLUMETRIC_FOG_QUALITY";
       }},
  };
  for (const Row& row : rows) {
    // A check returns only true or false, so this trace is what tells which row failed.
    SCOPED_TRACE(std::string(row.variable) + "=" + row.value);
    // The capture folder is there for the rows about captures, such as the interval. A row must
    // not name either of the two fixed variables, since a map holds a single entry for a key.
    EXPECT_TRUE(row.check(read_test_run_settings(fake({{"ZORVANE_TEST_FRAMES", "1"},
                                                       {"ZORVANE_CAPTURE_DIR", "/tmp/x"},
                                                       {row.variable, row.value}}))));
  }
}

// A frame is captured when it is not before the start and lies a whole number of intervals after
// it: 150 = 100 + 1 * 50. The frame limit of 1 has no part in the answer, as frame 200 shows.
TEST(TestRunSettings, NumberedCapturesFromTheStartFrameEveryInterval) {
  const TestRunSettings s = read_test_run_settings(fake({{"ZORVANE_TEST_FRAMES", "1"},
                                                         {"ZORVANE_CAPTURE_DIR", "/tmp/x"},
                                                         {"ZORVANE_CAPTURE_START", "100"},
                                                         {"ZORVANE_CAPTURE_INTERVAL", "50"}}));
  for (const uint64_t frame : {100u, 150u, 200u}) EXPECT_TRUE(s.numbered_capture(frame)) << frame;
  // Frame 0 lies exactly two intervals before the start, so it fails only because of the start
  // bound. Frames 99 and 101 are the neighbours of the first capture, and 149 is one short of the
  // second.
  for (const uint64_t frame : {0u, 99u, 101u, 149u})
    EXPECT_FALSE(s.numbered_capture(frame)) << frame;
}

// The GPU roads' switches: the development ones that turn a GPU stage off count in every run,
// the test switches and the indexed capture only in test runs.
TEST(TestRunSettings, GpuRoadSwitches) {
  // The late cartridge switch is given an empty value on purpose: presence is enough to turn it
  // on.
  const std::map<std::string, std::string> every = {
      {"ZORVANE_DISABLE_GPU_GEOMETRY", "1"},
      {"ZORVANE_DISABLE_GPU_BACKGROUND", "1"},
      {"ZORVANE_DISABLE_GPU_LATE_CARTRIDGE", ""},
      {"ZORVANE_DISABLE_GPU_LATE_DUST", "1"},
      {"ZORVANE_DISABLE_GPU_EFFECTS", "1"},
      {"ZORVANE_TEST_UNBATCHED_TERRAIN", "1"},
      {"ZORVANE_TEST_GPU_RASTER", "1"},
      {"ZORVANE_TEST_UNRECORDED_VOXTEL_HUD", "1"},
      {"ZORVANE_TEST_KEEP_EMPTY_HOST_INK", "1"},
      {"ZORVANE_TEST_FULL_FRAME_MODEL_RASTER", "1"},
      {"ZORVANE_CAPTURE_INDEXED_PATH", "/tmp/indexed.bmp"}};
  // Members not named here keep their defaults. Comparing the whole struct therefore also catches
  // a test switch that takes effect outside a test run.
  const GpuRoadSwitches disabled{.disable_geometry = true,
                                 .disable_background = true,
                                 .disable_late_cartridge = true,
                                 .disable_late_dust = true,
                                 .disable_effects = true};
  // The map does name an indexed capture path, yet capture_indexed must stay off in this reading.
  EXPECT_EQ(read_test_run_settings(fake(every)).gpu_roads, disabled);

  std::map<std::string, std::string> in_run = every;
  in_run["ZORVANE_TEST_FRAMES"] = "1";
  // Starts from the disabled stages, since those count in a test run as well, and adds what the
  // frame count lets through.
  GpuRoadSwitches all = disabled;
  all.capture_indexed = true;
  all.unbatched_terrain = true;
  all.unrecorded_hud = true;
  all.keep_empty_host_ink = true;
  all.full_frame_model_raster = true;
  all.test_gpu_raster = true;
  EXPECT_EQ(read_test_run_settings(fake(in_run)).gpu_roads, all);

  // "0" is off, as for every switch.
  EXPECT_EQ(read_test_run_settings(fake({{"ZORVANE_TEST_FRAMES", "1"},
                                         {"ZORVANE_DISABLE_GPU_GEOMETRY", "0"},
                                         {"ZORVANE_TEST_UNBATCHED_TERRAIN", "0"}}))
                .gpu_roads,
            GpuRoadSwitches{});
}

}  // namespace
}  // namespace zorvane::app
