#include "app/driver/process.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include <SDL3/SDL.h>

#include "app/driver/executable_path.h"
#include "app/driver/loop/state_slots.h"
#include "app/driver/msu_pack_location.h"
#include "app/driver/process_state.h"
#include "app/driver/restart_loop.h"
#include "app/input/gamepads.h"
#include "app/menus/touch_overlay.h"
#include "app/shell/data_directory.h"
#include "app/shell/save_ram_file.h"
#include "app/window/gpu_launch_guard.h"
#include "app/window/preparation_pump.h"
#include "app/window/window.h"
#include "assets/import/data_directory.h"
#include "diagnostics/trace.h"
#include "state/state_file.h"

namespace zorvane::app {
namespace {

constexpr const char* kProductName = "Zorvane Enhanced";

// SDL's audio, video and gamepad subsystems for the life of the process.
class SdlSession {
 public:
  SdlSession() {
    if (!SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
      throw std::runtime_error(std::string("SDL_Init: ") + SDL_GetError());
    }
  }
  ~SdlSession() { SDL_Quit(); }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

// Keeps graphics injectors out of this process. Returns false after writing its line when the
// environment cannot be changed.
bool disable_graphics_injector() {
  if (setenv("DISABLE_VK_LAYER_reshade_1", "1", 1) != 0) {
    std::fputs("Could not disable the legacy graphics injector for this process.\n", stderr);
    return false;
  }
  const char* current = diagnostics::environment_value("VK_LOADER_LAYERS_DISABLE");
  std::string layers = current != nullptr ? current : "";
  if (!layers.empty()) layers += ",";
  layers += "VK_LAYER_reshade*";
  if (setenv("VK_LOADER_LAYERS_DISABLE", layers.c_str(), 1) != 0) {
    std::fputs("Could not configure legacy graphics layer filtering.\n", stderr);
    return false;
  }
  return true;
}

void report_failure(const ProcessState& process, const std::string& message) {
  std::fprintf(stderr, "zorvane_pc failed: %s\n", message.c_str());
  process.mark("FAILED: " + message);
  if (!process.test.test_run) {
    const std::string text = std::string(kProductName) + " could not start:\n\n" + message;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, kProductName, text.c_str(), nullptr);
  }
}

std::unique_ptr<Window> create_window(ProcessState& process) {
  PregameSettings& settings = process.settings;
  const CommandLine& line = process.command_line;
  const TestRunSettings& test = process.test;

  bool sr_stereo_wanted = false;
  if (line.leia_sr) {
    settings.stereo_output = 0;
  } else if (settings.stereo_output == 9) {
    settings.leia_sr = false;
    sr_stereo_wanted = true;
  }
  if (test.test_run && !line.leia_sr && test.stereo_output) {
    sr_stereo_wanted = *test.stereo_output == 9;
  }

  auto mode = static_cast<simulation::RendererMode>(settings.renderer_mode);
  if (test.test_run && test.renderer == "SOFTWARE") mode = simulation::RendererMode::kSoftware;
  if (test.test_run && test.renderer == "GPU") mode = simulation::RendererMode::kGpu;
  process.launch_guard = std::make_unique<GpuLaunchGuard>(pregame_settings_path().parent_path() /
                                                          kGpuRecoveryJournalName);
  if (mode == simulation::RendererMode::kGpu && process.launch_guard->journal_present()) {
    // The last GPU session never ended (a crash of the driver, say): this start stays on
    // Software, which removes the journal, so the next start tries the GPU again.
    diagnostics::write_line(
        "GPU recovery journal found: the last GPU session did not end; starting on Software");
    mode = simulation::RendererMode::kSoftware;
    process.start_fallback_reason = RendererFallbackReason::kJournalUnavailable;
  }
  // The settings ask for the renderer the window starts on: every frame brings the window in
  // line with them, so a test run's renderer or a recovery start would otherwise be undone on
  // the first frame. Never written by itself; a GPU request the window cannot meet is settled by
  // the first frame's recovery report.
  settings.renderer_mode = static_cast<uint8_t>(mode);
  process.mark(mode == simulation::RendererMode::kSoftware ? "creating software window/renderer"
                                                           : "creating GPU window/renderer");
  const bool fullscreen = !test.hidden && (line.fullscreen || settings.fullscreen);
  auto window = std::make_unique<Window>(
      mode, nullptr, sr_stereo_wanted,
      static_cast<render::RendererBackend>(settings.renderer_backend), process.launch_guard.get(),
      fullscreen, settings.window_width, settings.window_height);

  window->set_startup_trace(process.log.get());
  process.touch_layout_file->load([&](const std::filesystem::path& path) {
    return load_touch_layout(path, process.touch_layout);
  });
  window->set_touch_settings(&process.touch_layout);
  window->set_touch_overlay_drawer(&draw_touch_overlay);
  process.mark("DLSS runtime: DLSS requires Windows D3D12");
  if (line.leia_sr || settings.leia_sr) {
    window->set_sr_unavailable(1);
    diagnostics::write_line("Leia SR unavailable on this platform/build");
  }
  if (const char* name = SDL_GetRendererName(window->sdl_renderer())) {
    process.mark(std::string("renderer selected: ") + name);
  }
  return window;
}

// Start-up from the command line to the restart loop, the loop, and the orderly teardown.
// Everything built here is destroyed by unwinding when something throws.
int start_and_run(int argc, const char* const* argv, ProcessState& process) {
  process.command_line = parse_command_line(argc, argv);
  // Asked before anything is imported, so that a usage error never opens the import.
  const PositionalRequest request = interpret_positional(process.command_line.positional);
  process.executable_directory = executable_path(argc > 0 ? argv[0] : nullptr).parent_path();
  const std::filesystem::path& executable_directory = process.executable_directory;

  process.log = std::make_unique<StartupTrace>(executable_directory);
  process.mark("initializing optional DLSS runtime");
  process.mark("initializing SDL");
  process.test = read_test_run_settings(process_environment());
  const TestRunSettings& test = process.test;
  configure_native_gamepad_support();
  SdlSession sdl;
  // From here on GPU preparation keeps pumping events (outlives the window, goes before SDL).
  const PreparationPump preparation_pump;
  process.preparation_pump = &preparation_pump;

  const std::filesystem::path writable = assets::writable_runtime_directory(executable_directory);
  process.log.reset();
  process.log = std::make_unique<StartupTrace>(writable);
  process.mark("SDL ready; loading settings");
  set_portable_data_directory(executable_directory);
  if (test.test_run && test.data_directory) set_portable_data_directory(*test.data_directory);
  if (!test.test_run) migrate_legacy_user_data();
  process.settings = PregameSettings{};
  process.settings_store =
      std::make_unique<PregameSettingsStore>(pregame_settings_path(), process.log.get());
  process.settings_store->load(process.settings);
  process.hud_layout_file.emplace(hud_layout_settings_path(), process.log.get(),
                                  "the layout is not saved");
  process.touch_layout_file.emplace(touch_layout_settings_path(), process.log.get(),
                                    "the layout is not saved");
  process.ov_save_ram_file.emplace(zorvane_ov_save_ram_path(), process.log.get());
  process.handheld_layout = handheld_menu_layout_default();

  std::unique_ptr<Window> window = create_window(process);
  process.window = window.get();

  process.mark("renderer ready; locating assets");
  std::string start_map = test.start_map.value_or("BOOT");
  process.msu_pack = trace_startup_work("msu-pack-load", [&] {
    return std::make_unique<audio::Msu1Pack>(choose_msu_pack(
        msu_pack_candidates(executable_directory, assets::documents_folder(), writable)));
  });
  assets::RuntimeAssetSet set = trace_startup_work("runtime-assets-load", [&] {
    return assets::load_or_compile_runtime_assets(executable_directory, window->sdl_renderer());
  });
  if (request.start_map) start_map = *request.start_map;
  process.retail = std::move(set.retail);
  process.ov = std::move(set.ov);
  if (request.rom) {
    process.retail = assets::RuntimeAssets{assets::RomImage::load(*request.rom),
                                           assets::SymbolMap::load(*request.symbols)};
  }
  if (test.persist_save_ram()) {
    process.ov_save_ram_file->load(process.ov_save_ram);
  }

  // Saves cut short by an earlier process (killed half-way) leave their temporary folders; the
  // slot files themselves are always whole.
  if (const size_t removed =
          state::remove_stale_temporaries(state_slot_directory(test.state_directory))) {
    process.mark("removed " + std::to_string(removed) + " unfinished save-state folders");
  }
  RestartState loop = initial_restart_state(process, start_map);
  run_restart_loop(process, loop);

  window->set_clean_exit(true);
  process.rewind.stop();
  process.ov_save_ram.clear();
  process.ov.reset();
  process.retail.reset();
  process.msu_pack.reset();
  process.window = nullptr;
  window.reset();
  process.preparation_pump = nullptr;
  return 0;
}

}  // namespace

int run_process(int argc, const char* const* argv) {
  if (!disable_graphics_injector()) return 1;
  ProcessState process;
  try {
    return start_and_run(argc, argv, process);
  } catch (const std::exception& error) {
    report_failure(process, error.what());
  } catch (...) {
    // Not a standard exception: still a failure the user must hear about.
    report_failure(process, "unknown error");
  }
  return 1;
}

}  // namespace zorvane::app
