/*
 * Turns environment variables into the TestRunSettings that the rest of the driver consults. Each
 * variable is fetched through a lookup function, and small local helpers turn its text into a
 * switch, a string or a number. Switches that also count in normal play are read first; without
 * the test-run variable the function returns there, and all later fields keep their defaults.
 * Numbers are clamped, ignored or allowed to throw depending on the field, so the helper used for
 * a variable decides what bad text does.
 */
#include "app/driver/run_switches.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "app/shell/settings_table.h"
#include "diagnostics/environment.h"

namespace zorvane::app {
namespace {

// The names must match exactly. A name not listed here leaves display_mode without a value.
constexpr std::pair<std::string_view, uint8_t> kDisplayModes[] = {
    {"4_3", 0}, {"16_9", 1}, {"16_10", 2}, {"21_9", 3}, {"32_9", 4}, {"FIT_SCREEN", 5},
};

}  // namespace

// Wrapping the lookup in a function lets read_test_run_settings() run on any source of names and
// values, not just the real environment.
EnvironmentLookup process_environment() {
  return [](const char* name) { return diagnostics::environment_value(name); };
}

// Gathers the override names of every settings row in table order and skips the empty entries. The
// result holds views, so the strings in the table must outlive it.
std::vector<std::string_view> setting_override_names() {
  std::vector<std::string_view> names;
  for (const SettingRow& row : settings_table()) {
    for (const std::string_view name : row.overrides) {
      if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

std::optional<double> decimal_number(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double number = std::strtod(begin, &end);
  // The whole text has to be one finite number: "1.5" gives 1.5, while "", "1.5x", "inf" and "nan"
  // give no value.
  if (end == begin || *end != '\0' || !std::isfinite(number)) return std::nullopt;
  return number;
}

TestRunSettings read_test_run_settings(const EnvironmentLookup& environment) {
  TestRunSettings settings;
  // Keeps an unset variable apart from one set to an empty string: the first gives no value, the
  // second an empty text.
  const auto value = [&](const char* name) -> std::optional<std::string> {
    const char* text = environment(name);
    if (text == nullptr) return std::nullopt;
    return std::string(text);
  };
  const auto is_set = [&](const char* name) { return diagnostics::switch_on(environment(name)); };

  // The presence of this variable makes the process a test run, and its number becomes the frame
  // limit. std::stoull throws on text that does not start with a number, so a malformed limit
  // stops the set-up.
  if (const auto frames = value(diagnostics::kTestRunVariable)) {
    settings.test_run = true;
    settings.frame_limit = std::stoull(*frames);
  }
  settings.presses_set = is_set("ZORVANE_TEST_PRESSES");
  settings.experience_set = is_set("ZORVANE_TEST_EXPERIENCE");
  settings.display_mode_set = is_set("ZORVANE_TEST_DISPLAY_MODE");
  if (const auto experience = value("ZORVANE_TEST_EXPERIENCE")) {
    // Only the exact text "OV" picks experience 1; any other value, including "ov", picks 0. If
    // the variable is unset, initial_restart_state() uses the stored setting.
    settings.experience = *experience == "OV" ? 1u : 0u;
  }
  settings.start_map = value("ZORVANE_TEST_MAP");
  settings.blocking_gpu_prepare = is_set("ZORVANE_TEST_BLOCKING_GPU_PREPARE");
  settings.hidden = is_set("ZORVANE_TEST_HIDDEN");
  settings.hud_editor = is_set("ZORVANE_TEST_HUD_EDITOR");
  settings.touch_editor = is_set("ZORVANE_TEST_TOUCH_EDITOR");
  settings.menu_preview = is_set("ZORVANE_TEST_MENU_PREVIEW");
  // A reference, so the writes to roads further down land in settings.gpu_roads as well.
  GpuRoadSwitches& roads = settings.gpu_roads;
  roads.disable_geometry = is_set("ZORVANE_DISABLE_GPU_GEOMETRY");
  roads.disable_background = is_set("ZORVANE_DISABLE_GPU_BACKGROUND");
  roads.disable_late_cartridge = is_set("ZORVANE_DISABLE_GPU_LATE_CARTRIDGE");
  roads.disable_late_dust = is_set("ZORVANE_DISABLE_GPU_LATE_DUST");
  roads.disable_effects = is_set("ZORVANE_DISABLE_GPU_EFFECTS");
  settings.disable_dxr = is_set("ZORVANE_DISABLE_DXR");
  settings.disable_portable_shadows = is_set("ZORVANE_DISABLE_PORTABLE_SHADOWS");
  // Everything below applies to test runs alone. A switch that should also work in normal play has
  // to be read above this line.
  if (!settings.test_run) return settings;

  if (const auto directory = value("ZORVANE_TEST_DATA_DIRECTORY")) {
    settings.data_directory = *directory;
  }
  if (const auto directory = value("ZORVANE_TEST_STATE_DIRECTORY")) {
    settings.state_directory = *directory;
  }
  settings.renderer = value("ZORVANE_TEST_RENDERER");
  if (const auto stereo = value("ZORVANE_TEST_STEREO_OUTPUT")) {
    // std::atoi turns text without a number into 0 instead of failing.
    settings.stereo_output = std::atoi(stereo->c_str());
  }
  StereoSwitches& stereo = settings.stereo;
  stereo.fail_present = is_set("ZORVANE_TEST_FAIL_STEREO_PRESENT");
  stereo.result = is_set("ZORVANE_TEST_STEREO_RESULT");
  // Compares with exactly "1" instead of using the general switch rule; an unset variable does not
  // compare equal.
  stereo.duplicate_fog = value("ZORVANE_TEST_STEREO_DUPLICATE_FOG_SCENES") == "1";
  stereo.shadow_download = is_set("ZORVANE_TEST_STEREO_SHADOW_DOWNLOAD");
  stereo.fail_after_left = is_set("ZORVANE_TEST_FAIL_STEREO_AFTER_LEFT");
  stereo.reticle_depth = value("ZORVANE_TEST_STEREO_RETICLE_DEPTH");
  settings.unpaced = is_set("ZORVANE_TEST_UNPACED");
  settings.fixed_raster = is_set("ZORVANE_TEST_FIXED_RASTER");
  settings.fast_forward = is_set("ZORVANE_TEST_FAST_FORWARD");
  settings.present_pacing = is_set("ZORVANE_TEST_PRESENT_PACING");
  settings.menu_peek = is_set("ZORVANE_TEST_MENU_PEEK");
  if (const auto frame = value("ZORVANE_TEST_EXIT_CONFIRMATION_FRAME")) {
    settings.exit_confirmation_frame = std::stoull(*frame);
  }
  settings.skip_preroll = is_set("ZORVANE_TEST_SKIP_PREROLL");
  settings.presses = parse_scripted_presses(environment("ZORVANE_TEST_PRESSES"));
  if (const auto hold = value("ZORVANE_TEST_PRESS_FRAMES")) {
    // Keeps the hold between 1 and 240 frames: "500" becomes 240, and "0" or plain text becomes 1,
    // so a press lasts at least one frame.
    settings.press_frames = static_cast<uint32_t>(std::clamp(std::atoi(hold->c_str()), 1, 240));
  }
  settings.state_actions = parse_scripted_presses(environment("ZORVANE_TEST_STATE_ACTIONS"));
  if (const auto ticks = value("ZORVANE_TEST_PREROLL_TICKS")) {
    // Caps the preroll at 8000 ticks, so "9000" gives 8000.
    settings.preroll_ticks = std::min<uint64_t>(std::stoull(*ticks), 8000);
  }
  settings.preroll_audio = is_set("ZORVANE_TEST_PREROLL_AUDIO");
  if (const auto god = value("ZORVANE_TEST_GOD_MODE")) {
    // Set only when the variable exists, so "0" turns the mode off explicitly while an unset
    // variable expresses no wish.
    settings.god_mode = std::atoi(god->c_str()) != 0;
  }
  if (const auto mode = value("ZORVANE_TEST_DISPLAY_MODE")) {
    // For example, "16_10" gives 2.
    for (const auto& [name, number] : kDisplayModes) {
      if (*mode == name) settings.display_mode = number;
    }
  }
  settings.revival = is_set("ZORVANE_TEST_REVIVAL");
  settings.clear = is_set("ZORVANE_TEST_CLEAR");
  settings.scramble_wipe = is_set("ZORVANE_TEST_SCRAMBLE_WIPE");
  if (const auto bank = value("ZORVANE_TEST_CAMERA_BANK")) {
    // Text that decimal_number() rejects leaves no bank value, yet the same variable is also read
    // as a plain switch for camera_switches.bank below.
    settings.camera_bank = decimal_number(*bank);
  }
  settings.touch_overlay = is_set("ZORVANE_TEST_TOUCH_OVERLAY");
  settings.hide_configurable_hud = is_set("ZORVANE_TEST_HIDE_CONFIGURABLE_HUD");
  if (const auto crosshair = value("ZORVANE_TEST_OV_CROSSHAIR")) {
    settings.ov_crosshair = std::atoi(crosshair->c_str());
  }
  settings.ending = is_set("ZORVANE_TEST_ENDING");
  if (const auto ticks = value("ZORVANE_TEST_ENDING_PREROLL")) {
    settings.ending_preroll = std::min<uint64_t>(std::stoull(*ticks), 8000);
  }
  if (const auto message = value("ZORVANE_TEST_MESSAGE")) {
    // Clamped to what fits in one byte: "300" becomes 255, "-5" becomes 0.
    settings.message = std::clamp(std::atoi(message->c_str()), 0, 255);
  }
  settings.message_meter = is_set("ZORVANE_TEST_MESSAGE_METER");
  settings.ov_color_warp = is_set("ZORVANE_TEST_OV_COLOR_WARP");
  settings.ov_model_wobble = value("ZORVANE_TEST_OV_MODEL_WOBBLE");
  settings.map_jump = value("ZORVANE_TEST_MAP_JUMP");
  settings.fleet_approach = is_set("ZORVANE_TEST_FLEET_APPROACH");
  settings.ostrel_end = is_set("ZORVANE_TEST_OSTREL_END");
  settings.ostrel_corridor = is_set("ZORVANE_TEST_OSTREL_CORRIDOR");
  // The same variable that sets the clear switch above, kept here as raw text so that its value
  // can be used too.
  settings.clear_call = value("ZORVANE_TEST_CLEAR");
  settings.background = value("ZORVANE_TEST_BACKGROUND");
  settings.ov_menu_background = value("ZORVANE_TEST_OV_MENU_BACKGROUND");
  // The menu fixture starts from the title map, where Start leads into the OV menu.
  if (settings.ov_menu_background) settings.start_map = "TITLEMAP";
  settings.ov_menu_scroll_x = value("ZORVANE_TEST_OV_MENU_SCROLL_X");
  if (const auto frame = value("ZORVANE_TEST_REVIVAL_FRAME")) {
    settings.revival_frame = std::stoull(*frame);
  }
  settings.upgrade_flash = is_set("ZORVANE_TEST_UPGRADE_FLASH");
  settings.core_defeat = is_set("ZORVANE_TEST_CORE_DEFEAT");
  settings.ppu_dump = is_set("ZORVANE_TEST_PPU_DUMP");
  if (const auto defeat = value("ZORVANE_TEST_DEFEAT")) {
    settings.defeat = parse_scheduled_defeat(*defeat);
  }
  if (const auto wings = value("ZORVANE_TEST_BROKEN_WINGS")) {
    settings.broken_wings = parse_broken_wings(*wings);
  }
  settings.source_frame = is_set("ZORVANE_TEST_SOURCE_FRAME");
  settings.grid_lines = is_set("ZORVANE_TEST_GRID_LINES");
  roads.unbatched_terrain = is_set("ZORVANE_TEST_UNBATCHED_TERRAIN");
  roads.unrecorded_hud = is_set("ZORVANE_TEST_UNRECORDED_VOXTEL_HUD");
  roads.keep_empty_host_ink = is_set("ZORVANE_TEST_KEEP_EMPTY_HOST_INK");
  roads.full_frame_model_raster = is_set("ZORVANE_TEST_FULL_FRAME_MODEL_RASTER");
  roads.test_gpu_raster = is_set("ZORVANE_TEST_GPU_RASTER");
  // The TAA and motion blur variables are read a second time into settings itself further down.
  // Both copies must keep using the same names, or the GPU switches and the window's frame sync
  // will disagree.
  roads.test_taa = is_set("ZORVANE_TEST_TAA");
  roads.motion_blur_live = is_set("ZORVANE_TEST_MOTION_BLUR_LIVE");
  roads.motion_blur_capture = is_set("ZORVANE_TEST_MOTION_BLUR_CAPTURE");
  if (const auto path = value("ZORVANE_TEST_SHADOW_MASK")) settings.shadow_mask = *path;
  settings.force_portable_shadows = is_set("ZORVANE_TEST_FORCE_PORTABLE_SHADOWS");
  // A forgiving parser next to std::stoull: it takes the leading digits and never throws. "12abc"
  // gives 12, and "abc" gives no value.
  const auto number = [&](const char* name) -> std::optional<uint64_t> {
    const auto text = value(name);
    if (!text) return std::nullopt;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text->c_str(), &end, 10);
    return end != text->c_str() ? std::optional<uint64_t>(n) : std::nullopt;
  };
  settings.dlss_toggles = {.toggle = is_set("ZORVANE_TEST_DLSS_TOGGLE"),
                           .model_toggle = is_set("ZORVANE_TEST_DLSS_MODEL_TOGGLE"),
                           .period = dlss_toggle_period(number("ZORVANE_TEST_DLSS_TOGGLE_PERIOD"))};
  settings.render_scale_audit = is_set("ZORVANE_TEST_RENDER_SCALE_AUDIT");
  if (const auto selection = value("ZORVANE_TEST_FSR1_SELECTION")) {
    settings.fsr1_selection = std::strtoll(selection->c_str(), nullptr, 10);
  }
  settings.camera_switches = {
      .off_frame = number("ZORVANE_TEST_CAMERA_OFF_FRAME"),
      .on_frame = number("ZORVANE_TEST_CAMERA_ON_FRAME"),
      .response = camera_response_value(environment("ZORVANE_TEST_CAMERA_RESPONSE")),
      .bank = is_set("ZORVANE_TEST_CAMERA_BANK")};
  settings.gpu_settings_cycle = is_set("ZORVANE_TEST_GPU_SETTINGS_CYCLE");
  settings.renderer_cycle = is_set("ZORVANE_TEST_RENDERER_CYCLE");
  settings.host_cartridge = is_set("ZORVANE_TEST_HOST_CARTRIDGE");
  settings.disable_history = is_set("ZORVANE_TEST_DISABLE_HISTORY");
  settings.fail_rewind_record = number("ZORVANE_TEST_FAIL_REWIND_RECORD");
  // Rates outside 1 to 480 are ignored, not clamped: "0" and "481" both leave temporal_fps at its
  // default.
  if (const auto fps = number("ZORVANE_TEST_TEMPORAL_FPS"); fps && *fps >= 1 && *fps <= 480) {
    settings.temporal_fps = static_cast<uint32_t>(*fps);
  }
  settings.temporal_inputs = is_set("ZORVANE_TEST_TEMPORAL_INPUTS");
  settings.motion_blur_capture = is_set("ZORVANE_TEST_MOTION_BLUR_CAPTURE");
  settings.motion_blur_live = is_set("ZORVANE_TEST_MOTION_BLUR_LIVE");
  settings.taa = is_set("ZORVANE_TEST_TAA");
  // Any override name in the settings table gets its own ZORVANE_TEST_ variable this way, so a new
  // table row needs no code here. The pairs are collected in table order, and GameRun applies them
  // after the stored settings.
  for (const std::string_view name : setting_override_names()) {
    const std::string variable = "ZORVANE_TEST_" + std::string(name);
    if (const auto text = value(variable.c_str())) {
      settings.setting_overrides.emplace_back(name, *text);
    }
  }

  settings.capture_results = is_set("ZORVANE_CAPTURE_RESULTS");
  settings.trace_profile = is_set("ZORVANE_TRACE_PROFILE");
  settings.profile_distribution = is_set("ZORVANE_TRACE_PROFILE_DISTRIBUTION");
  if (const auto warmup = value("ZORVANE_TEST_PROFILE_WARMUP")) {
    const uint64_t frames = std::stoull(*warmup);
    // The warm-up cannot exceed a limited run: with a limit of 600 frames, "1000" becomes 600. A
    // limit of 0 sets no bound here.
    settings.profile_warmup =
        settings.frame_limit == 0 ? frames : std::min(frames, settings.frame_limit);
  }
  if (const auto threshold = value("ZORVANE_TRACE_SLOW_FRAME_US")) {
    // Capped at 1'000'000, so a larger threshold counts as that value.
    settings.slow_frame_us = std::min<uint64_t>(std::stoull(*threshold), 1'000'000);
  }
  settings.capture_path = value("ZORVANE_CAPTURE_PATH");
  settings.capture_indexed_path = value("ZORVANE_CAPTURE_INDEXED_PATH");
  // Derived from the path above, so it has to be set after that line.
  roads.capture_indexed = settings.capture_indexed_path.has_value();
  settings.capture_presentation_path = value("ZORVANE_CAPTURE_PRESENTATION_PATH");
  settings.capture_loading_path = value("ZORVANE_CAPTURE_LOADING_PATH");
  settings.capture_isolated_prefix = value("ZORVANE_CAPTURE_ISOLATED_PREFIX");
  settings.capture_title_layers = value("ZORVANE_CAPTURE_TITLE_LAYERS");
  settings.capture_model_layers = value("ZORVANE_CAPTURE_MODEL_LAYERS");
  settings.trace_final_model_poses = is_set("ZORVANE_TRACE_FINAL_MODEL_POSES");
  // Start and interval are looked at only when a capture directory is given. GameRun creates the
  // directory while it sets up the run.
  if (const auto directory = value("ZORVANE_CAPTURE_DIR")) {
    settings.capture_dir = *directory;
    if (const auto start = value("ZORVANE_CAPTURE_START")) {
      settings.capture_start = std::stoull(*start);
    }
    if (const auto interval = value("ZORVANE_CAPTURE_INTERVAL")) {
      // Raises an interval of 0 to 1, so code that divides by it or steps by it has a usable
      // value.
      settings.capture_interval = std::max<uint64_t>(std::stoull(*interval), 1);
    }
  }
  return settings;
}

}  // namespace zorvane::app
