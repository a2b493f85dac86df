// The switches of a scripted test run, read from the environment once at start-up into one
// record, so the rest of the driver never reads ZORVANE_TEST_ variables itself. Almost all of
// them count only in a test run, that is while ZORVANE_TEST_FRAMES is set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/driver/fixture_schedule.h"
#include "app/driver/frame/display_choices.h"
#include "app/driver/frame/gpu_roads.h"
#include "app/driver/loop/scripted_presses.h"
#include "app/driver/loop/stereo_presenting.h"

namespace zorvane::app {

// Reads one environment variable; null when it is unset.
using EnvironmentLookup = std::function<const char*(const char*)>;
EnvironmentLookup process_environment();

struct TestRunSettings {
  // ZORVANE_TEST_FRAMES: a test run; the frames it presents (0 never ends by itself).
  bool test_run = false;
  uint64_t frame_limit = 0;

  // Honoured in and out of test runs.
  bool presses_set = false;     // ZORVANE_TEST_PRESSES keeps settings and save RAM unwritten
  bool experience_set = false;  // ZORVANE_TEST_EXPERIENCE keeps the save RAM unwritten
  bool display_mode_set = false;
  std::optional<uint32_t> experience;  // "OV" 1, anything else 0
  std::optional<std::string> start_map;
  bool blocking_gpu_prepare = false;
  // The GPU roads' switches: ZORVANE_DISABLE_ ones in every run, the test and capture ones in
  // test runs only.
  GpuRoadSwitches gpu_roads;

  // Test-run switches.
  std::optional<std::filesystem::path> data_directory;
  std::optional<std::filesystem::path> state_directory;  // replaces the slots' folder
  std::optional<std::string> renderer;                   // "SOFTWARE" or "GPU"
  std::optional<int> stereo_output;
  StereoSwitches stereo;  // the stereo road's test switches
  bool hidden = false;
  // The first run hosts the HUD or the touch layout editor over a level.
  bool hud_editor = false;    // ZORVANE_TEST_HUD_EDITOR
  bool touch_editor = false;  // ZORVANE_TEST_TOUCH_EDITOR
  bool menu_preview = false;  // ZORVANE_TEST_MENU_PREVIEW
  bool unpaced = false;
  bool fixed_raster = false;    // logic steps by raster phases, as unpaced runs do
  bool fast_forward = false;    // the logic at double speed
  bool present_pacing = false;  // the pacer's wait runs inside the window's present
  bool menu_peek = false;       // the game shows behind the menus as with Tab held
  std::optional<uint64_t> exit_confirmation_frame;  // the exit confirmation opens on this frame
  bool skip_preroll = false;
  std::vector<ScriptedPress> presses;
  uint32_t press_frames = 3;  // 1-240
  std::vector<ScriptedPress> state_actions;
  uint64_t preroll_ticks = 0;  // at most 8000
  bool preroll_audio = false;
  std::optional<bool> god_mode;
  std::optional<uint8_t> display_mode;  // "4_3" 0 ... "FIT_SCREEN" 5
  bool revival = false;                 // ZORVANE_TEST_REVIVAL: its frame line
  bool clear = false;                   // ZORVANE_TEST_CLEAR: its frame line
  bool scramble_wipe = false;           // ZORVANE_TEST_SCRAMBLE_WIPE
  // ZORVANE_TEST_CAMERA_BANK: the camera response rolls the view by this many radians (a
  // decimal number; one that does not read as a number is ignored).
  std::optional<double> camera_bank;
  bool touch_overlay = false;          // ZORVANE_TEST_TOUCH_OVERLAY: the touch controls show
  bool hide_configurable_hud = false;  // ZORVANE_TEST_HIDE_CONFIGURABLE_HUD
  std::optional<int> ov_crosshair;     // ZORVANE_TEST_OV_CROSSHAIR
  // Level situations set up by symbol (test_runs/fixtures_level.cpp).
  bool ending = false;                         // ZORVANE_TEST_ENDING
  uint64_t ending_preroll = 0;                 // ZORVANE_TEST_ENDING_PREROLL, at most 8000
  std::optional<int> message;                  // ZORVANE_TEST_MESSAGE, clamped to 0-255
  bool message_meter = false;                  // ZORVANE_TEST_MESSAGE_METER
  bool ov_color_warp = false;                  // ZORVANE_TEST_OV_COLOR_WARP
  std::optional<std::string> ov_model_wobble;  // ZORVANE_TEST_OV_MODEL_WOBBLE, "0".."3"
  std::optional<std::string> map_jump;         // ZORVANE_TEST_MAP_JUMP: a map-script symbol
  bool fleet_approach = false;                 // ZORVANE_TEST_FLEET_APPROACH
  bool ostrel_end = false;                     // ZORVANE_TEST_OSTREL_END
  bool ostrel_corridor = false;                // ZORVANE_TEST_OSTREL_CORRIDOR
  std::optional<std::string> clear_call;       // ZORVANE_TEST_CLEAR: the called symbol
  // Scene and player situations (test_runs/fixtures_scene.cpp, fixtures_player.cpp).
  std::optional<std::string> background;          // ZORVANE_TEST_BACKGROUND: a list entry
  std::optional<std::string> ov_menu_background;  // ZORVANE_TEST_OV_MENU_BACKGROUND: 0-36, 99
  std::optional<std::string> ov_menu_scroll_x;    // ZORVANE_TEST_OV_MENU_SCROLL_X: 0-255
  std::optional<uint64_t> revival_frame;          // ZORVANE_TEST_REVIVAL_FRAME
  bool upgrade_flash = false;                     // ZORVANE_TEST_UPGRADE_FLASH
  bool core_defeat = false;                       // ZORVANE_TEST_CORE_DEFEAT
  bool ppu_dump = false;                          // ZORVANE_TEST_PPU_DUMP
  // The main loop's fixtures and frame preparation's test switches (scheduled_fixtures.h).
  std::optional<ScheduledDefeat> defeat;    // ZORVANE_TEST_DEFEAT
  std::optional<BrokenWings> broken_wings;  // ZORVANE_TEST_BROKEN_WINGS
  bool source_frame = false;                // every frame shows its tick exactly
  bool grid_lines = false;                  // the connected grid lines instead of the lattice
  // The final frame's shadow mask as a grey picture (ZORVANE_TEST_SHADOW_MASK).
  std::optional<std::filesystem::path> shadow_mask;
  bool force_portable_shadows = false;  // ZORVANE_TEST_FORCE_PORTABLE_SHADOWS
  // The GPU shadow back-ends a development run turns off, in any run.
  bool disable_dxr = false;               // ZORVANE_DISABLE_DXR
  bool disable_portable_shadows = false;  // ZORVANE_DISABLE_PORTABLE_SHADOWS
  // Upscaler and camera-response switches read by frame preparation.
  DlssToggles dlss_toggles{};
  std::optional<int64_t> fsr1_selection;  // ZORVANE_TEST_FSR1_SELECTION
  bool render_scale_audit = false;        // ZORVANE_TEST_RENDER_SCALE_AUDIT
  CameraResponseSwitches camera_switches{};
  // The renderer changes' switches.
  bool gpu_settings_cycle = false;  // ZORVANE_TEST_GPU_SETTINGS_CYCLE: every 240 frames
  bool renderer_cycle = false;      // ZORVANE_TEST_RENDERER_CYCLE: every 8 frames
  bool host_cartridge = false;      // ZORVANE_TEST_HOST_CARTRIDGE
  bool disable_history = false;     // ZORVANE_TEST_DISABLE_HISTORY: rewind records nothing
  // ZORVANE_TEST_FAIL_REWIND_RECORD: on this frame rewind is handed a frame whose size does not
  // match its pixels, as a failed read-back would leave it.
  std::optional<uint64_t> fail_rewind_record;
  // ZORVANE_TEST_TEMPORAL_FPS (1-480): the temporal clock counts frames at this rate.
  std::optional<uint32_t> temporal_fps;
  // Frame preparation's temporal switches: motion and history are prepared for the window even
  // where no effect of the settings asks for them.
  bool temporal_inputs = false;      // ZORVANE_TEST_TEMPORAL_INPUTS
  bool motion_blur_capture = false;  // ZORVANE_TEST_MOTION_BLUR_CAPTURE
  bool motion_blur_live = false;     // ZORVANE_TEST_MOTION_BLUR_LIVE: motion blur at any setting
  bool taa = false;                  // ZORVANE_TEST_TAA: temporal anti-aliasing at any setting
  // Settings overrides, each the switch's name without "ZORVANE_TEST_" and its value.
  std::vector<std::pair<std::string, std::string>> setting_overrides;

  // Captures of a test run.
  std::optional<std::filesystem::path> capture_path;
  std::optional<std::filesystem::path> capture_indexed_path;
  std::optional<std::filesystem::path> capture_presentation_path;
  std::optional<std::filesystem::path> capture_dir;
  uint64_t capture_start = 0;
  uint64_t capture_interval = 1;
  std::optional<std::filesystem::path> capture_loading_path;  // the "RENDERING..." screen
  std::optional<std::string> capture_isolated_prefix;         // the two isolated layers
  std::optional<std::string> capture_title_layers;            // the console layers, apart
  std::optional<std::string> capture_model_layers;            // each model drawn alone
  bool trace_final_model_poses = false;                       // ZORVANE_TRACE_FINAL_MODEL_POSES
  // ZORVANE_CAPTURE_RESULTS: the run also ends on a stable stage-results screen.
  bool capture_results = false;

  // The timing profile of a test run.
  bool trace_profile = false;             // ZORVANE_TRACE_PROFILE: the render-profile line
  bool profile_distribution = false;      // ZORVANE_TRACE_PROFILE_DISTRIBUTION
  uint64_t profile_warmup = 0;            // ZORVANE_TEST_PROFILE_WARMUP, at most the frame limit
  std::optional<uint64_t> slow_frame_us;  // ZORVANE_TRACE_SLOW_FRAME_US, at most 1,000,000

  bool persist_save_ram() const { return !test_run && !experience_set && !presses_set; }
  bool persist_settings() const { return !test_run && !presses_set && !display_mode_set; }
  // The numbered capture of ZORVANE_CAPTURE_DIR takes this presented frame.
  bool numbered_capture(uint64_t frame) const {
    if (!capture_dir || frame < capture_start) return false;
    return (frame - capture_start) % std::max<uint64_t>(capture_interval, 1) == 0;
  }
};

// The whole text as a finite decimal number ("-5", "0.01"); nothing otherwise.
std::optional<double> decimal_number(const std::string& text);

// Parses every switch once; a malformed press list throws (see parse_scripted_presses).
TestRunSettings read_test_run_settings(const EnvironmentLookup& environment);

// The settings overrides this driver knows, by the switch's name without "ZORVANE_TEST_".
// In the settings table's order.
std::vector<std::string_view> setting_override_names();

}  // namespace zorvane::app
