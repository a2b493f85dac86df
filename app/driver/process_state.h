// What lives for the whole process and what the restart loop keeps between runs. The process
// builds it at start-up and hands it to the loop; each run reads it and leaves requests for the
// next one in the loop state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver/command_line.h"
#include "app/driver/loop/gpu_configuration.h"
#include "app/driver/loop/ray_preparation_notice.h"
#include "app/driver/loop/rewind_recorder.h"
#include "app/driver/run_switches.h"
#include "app/shell/pregame_settings.h"
#include "app/shell/pregame_settings_store.h"
#include "app/shell/rejected_file_keeper.h"
#include "app/shell/save_ram_file.h"
#include "app/shell/startup_trace.h"
#include "app/shell/touch_layout.h"
#include "app/window/gpu_launch_guard.h"
#include "app/window/window.h"
#include "assets/import/runtime_assets.h"
#include "audio/msu/msu1_pack.h"

namespace zorvane::app {

class PreparationPump;
class Window;

struct ProcessState {
  CommandLine command_line;
  std::filesystem::path executable_directory;
  std::unique_ptr<StartupTrace> log;  // engaged from the first mark on
  TestRunSettings test;
  PregameSettings settings;
  std::unique_ptr<PregameSettingsStore> settings_store;
  bool handheld_layout = false;
  // The GPU recovery journal's guard; the window holds it while a GPU renderer runs.
  std::unique_ptr<GpuLaunchGuard> launch_guard;
  // Why start-up chose Software over a GPU request (a journal left by a GPU session that never
  // ended); the first frame's recovery report takes it as it takes the window's.
  RendererFallbackReason start_fallback_reason = RendererFallbackReason::kNone;
  // The event pump of GPU preparation, not owned; null until SDL is up.
  const PreparationPump* preparation_pump = nullptr;
  Window* window = nullptr;  // not owned
  TouchLayoutConfig touch_layout;
  std::unique_ptr<audio::Msu1Pack> msu_pack;
  std::optional<assets::RuntimeAssets> retail;
  std::optional<assets::RuntimeAssets> ov;
  std::vector<uint8_t> ov_save_ram;  // empty, or the 65536 bytes of the OV edition's RAM
  // The user files that keep a refused copy before the first write over them.
  std::optional<RejectedFileKeeper> hud_layout_file;
  std::optional<RejectedFileKeeper> touch_layout_file;
  std::optional<OvSaveRamFile> ov_save_ram_file;
  // Rewind's history of presented frames: runs come and go, the history stays.
  RewindRecorder rewind;
  // The GPU configuration the last frame was recorded under (test runs on the native road).
  GpuConfigurationMark gpu_configuration;
  // Whether the window's hardware ray tracers were preparing at the last frame (they belong to
  // the window, so the state outlives runs).
  RayPreparationNotice ray_preparation;

  void mark(std::string_view text) const {
    if (log) log->mark(text);
  }
  // Writes the settings when this process may (never in test runs).
  void save_settings() const {
    if (test.persist_settings() && settings_store) settings_store->save(settings);
  }
};

// The restart loop's state, kept across runs.
struct RestartState {
  std::string start_map = "BOOT";
  uint32_t run_experience = 0;  // 0 retail ("ORIGINAL"), 1 OV edition
  bool restart_requested = true;
  bool running = false;
  bool first_run = true;
  // Frames begun by every run so far (a test script counts over them).
  uint64_t script_frames = 0;
  bool start_pressed_request = false;
  // The next run shows the pre-game menu over a running level (PREVIEW on).
  bool run_menu_preview = false;
  // The next run hosts a layout editor over a running level.
  bool hud_editor_run = false;
  bool touch_editor_run = false;
  // Once the next run shows its options menu, the cursor goes to this row of OPTIONS.
  bool return_to_options = false;
  uint8_t return_to_options_row = 0;
};

}  // namespace zorvane::app
