/*
 * Supplies the retail and OV images with their symbols, from a saved companion bundle if one
 * decodes and otherwise from a retail ROM. The ROM comes from an environment variable, a folder
 * search or a file dialog, in that order of preference. It is identified by CRC-32, patched to the
 * canonical image, and patched again into the two runtime images. The result is saved as a
 * companion in the data directory, so that a later start can skip the import. RuntimeImportContext
 * carries the resources, revision table and dialog functions through these steps.
 */
#include "assets/import/runtime_assets.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "assets/bps_patch.h"
#include "assets/crc32.h"
#include "assets/import/companion_file.h"
#include "assets/import/data_directory.h"
#include "diagnostics/environment.h"

namespace zorvane::assets {
namespace fs = std::filesystem;

namespace {

constexpr size_t kCanonicalSize = 0x100000;
constexpr size_t kCopierHeaderSize = 512;
constexpr std::string_view kBundleMagic = "ZRVNAS01";

// Tried in this order within a folder. A name merely selects a file to open; the CRC-32 decides
// which revision it is, so a misnamed but supported image still works.
constexpr const char* kRomFileNames[] = {
    "Zorvane (USA) (Rev 2).tvi",   "Zorvane (USA) (Rev 1).tvi", "Zorvane (USA).tvi",
    "Zorvane (Japan) (Rev 1).tvi", "Zorvane (Japan).tvi",       "Orbathen (Europe) (Rev 1).tvi",
    "Orbathen (Europe).tvi",       "Orbathen (Germany).tvi",    "Zorvane v1.2.tvi",
};

constexpr SDL_DialogFileFilter kDialogFilters[] = {
    {"Zorvane data", "bin;tvi;tvc"},
    {"All files", "*"},
};

std::span<const uint8_t> required_resource(const RuntimeImportContext& context, int id) {
  const std::span<const uint8_t> bytes = context.resources(id);
  // The provider reports an unknown id as an empty span, which would otherwise reach the patcher
  // or the symbol parser as empty data.
  if (bytes.empty()) {
    throw std::runtime_error("embedded Zorvane asset resource is missing");
  }
  return bytes;
}

std::string resource_text(const RuntimeImportContext& context, int id) {
  const std::span<const uint8_t> bytes = required_resource(context, id);
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The canonical image of a retail image, with its CRC-32 (each image is hashed once).
PatchedImage canonicalize_retail_image(std::vector<uint8_t> image, const fs::path& path,
                                       const RuntimeImportContext& context) {
  // The table's checksums cover the bare 1 MiB image, so a 512-byte header has to go before
  // hashing. It is recognized by the total size alone: 1,049,088 bytes.
  if (image.size() == kCanonicalSize + kCopierHeaderSize) {
    image.erase(image.begin(), image.begin() + kCopierHeaderSize);
  }
  const auto& table = context.revisions;
  // An image of another size is not hashed. Its placeholder 0 could equal a checksum in the table,
  // which is why the size is tested again below.
  const uint32_t crc = image.size() == kCanonicalSize ? crc32(image) : 0;
  const auto row = std::find_if(table.begin(), table.end(), [crc](const RetailRevision& revision) {
    return revision.crc32 == crc;
  });
  if (image.size() != kCanonicalSize || row == table.end()) {
    throw std::runtime_error(
        "the selected file is not a supported unmodified retail Zorvane/Orbathen ROM: " +
        path.string());
  }
  if (row->patch_id == 0) {
    return {std::move(image), crc};
  }
  PatchedImage canonical = apply_bps_patch(image, crc, required_resource(context, row->patch_id));
  const auto canonical_row =
      std::find_if(table.begin(), table.end(),
                   [](const RetailRevision& revision) { return revision.patch_id == 0; });
  // The patcher has compared the output with the patch's own footer. This compares it with the
  // table as well, so a patch that yields some other image is refused.
  if (canonical.bytes.size() != kCanonicalSize || canonical_row == table.end() ||
      canonical.crc != canonical_row->crc32) {
    throw std::runtime_error("the embedded canonicalization data for " + std::string(row->name) +
                             " is invalid");
  }
  return canonical;
}

PatchedImage canonical_image_of(const fs::path& path, const RuntimeImportContext& context) {
  return canonicalize_retail_image(read_binary_file(path), path, context);
}

// Tells a picked companion from a ROM by its first eight bytes; a shorter file is no bundle.
bool is_bundle(std::span<const uint8_t> bytes) {
  return bytes.size() >= kBundleMagic.size() &&
         std::memcmp(bytes.data(), kBundleMagic.data(), kBundleMagic.size()) == 0;
}

// The first usable companion among the candidates; a usable one found elsewhere is copied to
// the data directory.
std::optional<RuntimeAssetSet> load_companion(const fs::path& companion,
                                              const std::vector<fs::path>& candidates,
                                              uint32_t manifest) {
  for (const fs::path& candidate : candidates) {
    const fs::path resolved = resolve_companion_case(candidate);
    // A failing type query (not a missing file) ends the start-up.
    if (!fs::is_regular_file(resolved)) {
      continue;
    }
    try {
      const std::unique_ptr<const ByteBlock> block = read_file_block(resolved);
      // Decoding and symbol parsing come before the copy below, so a damaged or stale file never
      // replaces the companion in the data directory.
      RuntimeAssetSet set = unpack_runtime_assets(decode_runtime_bundle(block->bytes(), manifest));
      // The paths are compared as spelled: a companion found in the data directory under other
      // letter case is written again under the exact name.
      if (resolved != companion) {
        write_asset_companion(companion, block->bytes());
      }
      return set;
    } catch (const std::exception&) {
      // Unreadable, stale or damaged: try the next place.
    }
  }
  return std::nullopt;
}

std::optional<PatchedImage> search_rom_folders(const std::vector<fs::path>& folders,
                                               const RuntimeImportContext& context) {
  // Folders form the outer loop, so any supported image in an earlier folder wins over a preferred
  // name in a later one.
  for (const fs::path& folder : folders) {
    for (const char* name : kRomFileNames) {
      const fs::path path = folder / name;
      // A missing file gives false here. Another failure of the type query throws, and being
      // outside the try it ends the search.
      if (!fs::is_regular_file(path)) {
        continue;
      }
      try {
        return canonical_image_of(path, context);
      } catch (const std::runtime_error&) {
        // Unreadable or not a supported revision: keep looking.
      }
    }
  }
  return std::nullopt;
}

std::string pick_runtime_input(const RuntimeInputPicker& picker) {
  // The callback writes to this local object, so the function must not return before `done` is
  // set.
  RuntimeInputDialogState state;
  picker.show_dialog(&runtime_input_dialog_callback, &state, kDialogFilters,
                     static_cast<int>(std::size(kDialogFilters)));
  bool quit = false;
  // The callback may already have run inside show_dialog, in which case no events are taken from
  // the queue.
  if (!state.done.load(std::memory_order_acquire)) {
    do {
      SDL_Event event;
      while (picker.poll_event(&event)) {
        // Quitting is only noted. Leaving the loop at once would destroy `state` while the dialog
        // could still call back.
        quit = quit || event.type == SDL_EVENT_QUIT;
      }
      // Keeps the wait from spinning, while events are still polled about every 10 ms for dialogs
      // that depend on the event loop.
      picker.delay(10);
    } while (!state.done.load(std::memory_order_acquire));
  }
  // Tested first, so a quit request overrides a file chosen during the same wait.
  if (quit) {
    throw std::runtime_error("runtime input selection was canceled");
  }
  if (!state.error.empty()) {
    throw std::runtime_error("unable to open the runtime input picker: " + state.error);
  }
  if (state.selected_path.empty()) {
    throw std::runtime_error("runtime input selection was canceled");
  }
  return state.selected_path;
}

}  // namespace

// Stores one of three outcomes: a null list is an error, an empty list is a cancel and leaves both
// strings untouched, and otherwise the first path counts. `done` is set last with release order,
// which pairs with the acquire loads in pick_runtime_input and makes the strings visible there
// even if SDL calls from another thread.
void SDLCALL runtime_input_dialog_callback(void* userdata, const char* const* filelist,
                                           int /*filter*/) {
  auto* state = static_cast<RuntimeInputDialogState*>(userdata);
  if (filelist == nullptr) {
    state->error = SDL_GetError();
  } else if (filelist[0] != nullptr) {
    state->selected_path = filelist[0];
  }
  state->done.store(true, std::memory_order_release);
}

RuntimeInputPicker sdl_runtime_input_picker() {
  RuntimeInputPicker picker;
  picker.show_dialog = [](SDL_DialogFileCallback callback, void* userdata,
                          const SDL_DialogFileFilter* filters, int filter_count) {
    // No parent window, no starting folder, and one file at most, which is why the callback looks
    // at the first entry alone.
    SDL_ShowOpenFileDialog(callback, userdata, nullptr, filters, filter_count, nullptr, false);
  };
  picker.poll_event = [](SDL_Event* event) { return SDL_PollEvent(event); };
  picker.delay = [](uint32_t milliseconds) { SDL_Delay(milliseconds); };
  return picker;
}

RuntimeImportContext embedded_runtime_import_context() {
  RuntimeImportContext context;
  context.resources = &embedded_resource;
  context.revisions = embedded_retail_revisions();
  context.picker = sdl_runtime_input_picker();
  return context;
}

std::vector<uint8_t> canonicalize_retail_rom(const fs::path& path) {
  return canonicalize_retail_rom(path, embedded_runtime_import_context());
}

std::vector<uint8_t> canonicalize_retail_rom(const fs::path& path,
                                             const RuntimeImportContext& context) {
  return canonical_image_of(path, context).bytes;
}

RuntimeAssets make_runtime_assets(std::vector<uint8_t> rom, std::string symbols) {
  SymbolMap map = SymbolMap::parse(symbols);
  return RuntimeAssets{RomImage(std::move(rom)), std::move(map)};
}

RuntimeAssetSet unpack_runtime_assets(RuntimeBundlePayload payload) {
  RuntimeAssets retail =
      make_runtime_assets(std::move(payload.retail_rom), std::move(payload.retail_symbols));
  RuntimeAssets ov = make_runtime_assets(std::move(payload.ov_rom), std::move(payload.ov_symbols));
  return RuntimeAssetSet{std::move(retail), std::move(ov)};
}

RuntimeAssetSet load_or_compile_runtime_assets(const fs::path& legacy_directory,
                                               SDL_Renderer* /*renderer*/) {
  return load_or_compile_runtime_assets(legacy_directory, embedded_runtime_import_context());
}

RuntimeAssetSet load_or_compile_runtime_assets(const fs::path& legacy_directory,
                                               const RuntimeImportContext& context) {
  const fs::path companion = writable_runtime_directory(legacy_directory) / kAssetCompanionName;
  // The same value checks companions on loading and is written into a new one below, so both must
  // come from the same resources.
  const uint32_t manifest = runtime_companion_manifest(context.resources);
  const std::optional<fs::path> documents = documents_folder();

  // The data directory comes first; a companion found there under its exact name is used without
  // being copied.
  std::vector<fs::path> candidates = {companion, legacy_directory / kAssetCompanionName};
  if (documents) {
    candidates.push_back(*documents / kAssetCompanionName);
    candidates.push_back(*documents / "Zorvane Enhanced" / kAssetCompanionName);
  }
  if (std::optional<RuntimeAssetSet> set = load_companion(companion, candidates, manifest)) {
    return std::move(*set);
  }

  std::optional<PatchedImage> canonical;
  const char* rom_variable = diagnostics::environment_value("ZORVANE_RETAIL_ROM");
  if (rom_variable != nullptr && *rom_variable != '\0') {
    // A ROM named by the variable is binding: if it cannot be read or is not supported, the
    // exception leaves this function and neither the folders nor the dialog are tried.
    canonical = canonical_image_of(rom_variable, context);
  } else {
    std::vector<fs::path> folders;
    if (const std::optional<fs::path> home = home_folder()) {
      folders.push_back(*home / "NTSC-US Tavi System Roms");
    }
    folders.push_back(legacy_directory);
    if (documents) {
      folders.push_back(*documents);
      folders.push_back(*documents / "Zorvane Enhanced");
    }
    canonical = search_rom_folders(folders, context);
  }
  if (!canonical) {
    const fs::path chosen = pick_runtime_input(context.picker);
    std::vector<uint8_t> bytes = read_binary_file(chosen);
    // The user may pick a companion instead of a ROM. This has to be settled before the bytes are
    // moved into canonicalize_retail_image.
    if (is_bundle(bytes)) {
      RuntimeAssetSet set = unpack_runtime_assets(decode_runtime_bundle(bytes, manifest));
      // Written after decoding has succeeded, so a rejected pick leaves the existing companion
      // alone.
      write_asset_companion(companion, bytes);
      return set;
    }
    canonical = canonicalize_retail_image(std::move(bytes), chosen, context);
  }

  // Both runtime images come from the canonical one (not the OV edition from the retail image);
  // the CRC-32 each patch checked is handed on to the bundle instead of hashing again.
  PatchedImage retail = apply_bps_patch(canonical->bytes, canonical->crc,
                                        required_resource(context, kRetailRuntimePatch));
  PatchedImage ov = apply_bps_patch(canonical->bytes, canonical->crc,
                                    required_resource(context, kOvRuntimePatch));
  RuntimeBundlePayload payload;
  // Moving the bytes out leaves retail.crc and ov.crc intact for the encoder below.
  payload.retail_rom = std::move(retail.bytes);
  payload.retail_symbols = resource_text(context, kRetailRuntimeSymbols);
  payload.ov_rom = std::move(ov.bytes);
  payload.ov_symbols = resource_text(context, kOvRuntimeSymbols);
  // Must come before the return, which moves the images and symbols out of the payload. A failed
  // write throws, so no assets are returned without a saved companion.
  write_asset_companion(companion, encode_runtime_bundle(payload, manifest, retail.crc, ov.crc));
  return unpack_runtime_assets(std::move(payload));
}

}  // namespace zorvane::assets
