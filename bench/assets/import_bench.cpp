// The start-up's asset road with images and symbol texts of the real sizes: the warm start (the
// companion "Zorvane-Assets.BIN" is present and checked) and the cold start (the canonical ROM
// is imported, both runtime images are patched and the companion is written).
#include <benchmark/benchmark.h>

#include <SDL3/SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "assets/crc32.h"
#include "assets/import/embedded_resources.h"
#include "assets/import/runtime_assets.h"
#include "tools/bps/bps_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using zorvane::assets::RuntimeImportContext;

constexpr size_t kCanonicalSize = 1 << 20;
constexpr size_t kRuntimeSize = 2 << 20;

// Code and tables mixed with padding runs, as in a cartridge.
Bytes cartridge_bytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = (i / 4096) % 5 == 4 ? 0xFF : static_cast<uint8_t>(random());
  }
  return bytes;
}

// The canonical image grown to a runtime image: edits through the old part, new banks after it.
Bytes runtime_image(const Bytes& canonical, uint32_t seed) {
  Bytes image = canonical;
  for (size_t i = 0; i < image.size(); i += 611) image[i] ^= 0x21;
  const Bytes added = cartridge_bytes(kRuntimeSize - canonical.size(), seed);
  image.insert(image.end(), added.begin(), added.end());
  return image;
}

// "NAME $address" lines, as many as the runtime images' symbol texts have.
Bytes symbol_text(size_t lines, uint32_t seed) {
  std::mt19937 random(seed);
  std::string text;
  for (size_t line = 0; line < lines; ++line) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "SYMBOL_%05zu_%c%c\t$%06X\n", line,
                  static_cast<char>('A' + random() % 26), static_cast<char>('A' + random() % 26),
                  static_cast<unsigned>(random() & 0xFFFFFF));
    text += entry;
  }
  return {text.begin(), text.end()};
}

struct SyntheticSet {
  Bytes canonical = cartridge_bytes(kCanonicalSize, 1);
  std::map<int, Bytes> resources;

  SyntheticSet() {
    using zorvane::tools::make_bps_patch;
    resources[zorvane::assets::kRetailRuntimePatch] =
        make_bps_patch(canonical, runtime_image(canonical, 2));
    resources[zorvane::assets::kRetailRuntimeSymbols] = symbol_text(13700, 3);
    resources[zorvane::assets::kOvRuntimePatch] =
        make_bps_patch(canonical, runtime_image(canonical, 4));
    resources[zorvane::assets::kOvRuntimeSymbols] = symbol_text(19400, 5);
    // Revision patches the import never applies here: any patch serves the manifest.
    for (int id = 120; id <= 126; ++id) {
      resources[id] = make_bps_patch(Bytes(64, static_cast<uint8_t>(id)), Bytes(64, 0));
    }
  }
};

const SyntheticSet& synthetic_set() {
  static const SyntheticSet set;
  return set;
}

std::span<const uint8_t> synthetic_resource(int id) {
  const auto found = synthetic_set().resources.find(id);
  return found == synthetic_set().resources.end() ? std::span<const uint8_t>() : found->second;
}

// A data directory of its own under the temporary folder, the canonical ROM beside it.
class ImportFixture {
 public:
  ImportFixture() : root_(fs::temp_directory_path() / "zorvane-import-bench") {
    fs::remove_all(root_);
    fs::create_directories(root_ / "program");
    SDL_setenv_unsafe("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    SDL_setenv_unsafe("HOME", (root_ / "home").c_str(), 1);
    const fs::path rom = root_ / "canonical.tvi";
    std::ofstream(rom, std::ios::binary)
        .write(reinterpret_cast<const char*>(synthetic_set().canonical.data()),
               static_cast<std::streamsize>(synthetic_set().canonical.size()));
    SDL_setenv_unsafe("ZORVANE_RETAIL_ROM", rom.c_str(), 1);
    context_.resources = &synthetic_resource;
    context_.revisions = zorvane::assets::embedded_retail_revisions();
    context_.revisions[0].crc32 = zorvane::assets::crc32(synthetic_set().canonical);
  }
  ~ImportFixture() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  zorvane::assets::RuntimeAssetSet load() {
    return zorvane::assets::load_or_compile_runtime_assets(root_ / "program", context_);
  }
  void remove_companion() {
    fs::remove(root_ / "data" / "ZorvaneEnhanced" / "ZorvaneEnhanced" /
               zorvane::assets::kAssetCompanionName);
  }

 private:
  fs::path root_;
  RuntimeImportContext context_;
};

void WarmImport(benchmark::State& state) {
  ImportFixture fixture;
  fixture.load();  // writes the companion
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.load());
  }
}
BENCHMARK(WarmImport)->Unit(benchmark::kMillisecond);

void ColdImport(benchmark::State& state) {
  ImportFixture fixture;
  for (auto _ : state) {
    fixture.remove_companion();
    benchmark::DoNotOptimize(fixture.load());
  }
}
BENCHMARK(ColdImport)->Unit(benchmark::kMillisecond);

}  // namespace
