#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <SDL3/SDL.h>

#include "assets/import/embedded_resources.h"
#include "assets/rom_image.h"
#include "assets/runtime_bundle.h"
#include "assets/symbol_map.h"

namespace zorvane::assets {

inline constexpr const char* kAssetCompanionName = "Zorvane-Assets.BIN";

// One runtime image ready for use.
struct RuntimeAssets {
  RomImage rom;
  SymbolMap symbols;
};

// What the start-up needs: the retail game and the OV edition.
struct RuntimeAssetSet {
  RuntimeAssets retail;
  RuntimeAssets ov;
};

// Shared with the file dialog's callback, which may run on another thread: the strings are
// written before `done` is released and read only after it is acquired.
struct RuntimeInputDialogState {
  std::atomic<bool> done{false};
  std::string selected_path;
  std::string error;
};

void SDLCALL runtime_input_dialog_callback(void* userdata, const char* const* filelist, int filter);

// The open-file dialog and the event queue that is pumped while it is open.
struct RuntimeInputPicker {
  std::function<void(SDL_DialogFileCallback callback, void* userdata,
                     const SDL_DialogFileFilter* filters, int filter_count)>
      show_dialog;
  std::function<bool(SDL_Event* event)> poll_event;
  std::function<void(uint32_t milliseconds)> delay;
};

// SDL's open-file dialog (no parent window, no default location, one file) and event queue.
RuntimeInputPicker sdl_runtime_input_picker();

// Where the import takes its resources, revision table and dialog from. The program uses
// `embedded_runtime_import_context`; tests substitute their own.
struct RuntimeImportContext {
  RuntimeResourceProvider resources = nullptr;  // an empty span: not carried
  RetailRevisionTable revisions{};
  RuntimeInputPicker picker;
};

RuntimeImportContext embedded_runtime_import_context();

// Reads the companion when a valid one exists, else imports the retail ROM (environment
// variable ZORVANE_RETAIL_ROM, well-known folders, file dialog), writes the companion and returns
// the set. The renderer is not used: nothing is drawn while the assets are built.
RuntimeAssetSet load_or_compile_runtime_assets(const std::filesystem::path& legacy_directory,
                                               SDL_Renderer* renderer);
RuntimeAssetSet load_or_compile_runtime_assets(const std::filesystem::path& legacy_directory,
                                               const RuntimeImportContext& context);

// The canonical 1 MiB image of a supported retail ROM file (a 512-byte copier header dropped).
std::vector<uint8_t> canonicalize_retail_rom(const std::filesystem::path& path);
std::vector<uint8_t> canonicalize_retail_rom(const std::filesystem::path& path,
                                             const RuntimeImportContext& context);

RuntimeAssets make_runtime_assets(std::vector<uint8_t> rom, std::string symbols);
RuntimeAssetSet unpack_runtime_assets(RuntimeBundlePayload payload);

}  // namespace zorvane::assets
