#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "assets/crc32.h"
#include "assets/import/companion_file.h"
#include "assets/import/embedded_resources.h"
#include "assets/import/runtime_assets.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"
#include "tools/demo_resources/demo_cartridge.h"

namespace zorvane::assets {
namespace {

namespace fs = std::filesystem;

// With the build's own (demo) resource set: a fresh data directory, the demo canonical cartridge
// named by ZORVANE_RETAIL_ROM, and the production loader.
TEST(DemoResources, ImportWritesTheCompanionAndTheNextStartReadsIt) {
  const std::vector<uint8_t> canonical = tools::demo::canonical_cartridge();
  if (embedded_retail_revisions()[0].crc32 != crc32(canonical)) {
    GTEST_SKIP() << "the build carries another resource set";
  }
  testing::TempFolder root;
  testing::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", (root.path() / "data").string());
  environment.set("XDG_CONFIG_HOME", (root.path() / "config").string());
  environment.set("HOME", (root.path() / "home").string());
  const fs::path rom = root.write("demo.tvi", canonical);
  environment.set("ZORVANE_RETAIL_ROM", rom.string());

  const fs::path companion =
      root.path() / "data" / "ZorvaneEnhanced" / "ZorvaneEnhanced" / "Zorvane-Assets.BIN";
  const RuntimeAssetSet imported = load_or_compile_runtime_assets(root.path() / "program", nullptr);
  ASSERT_TRUE(fs::is_regular_file(companion));
  const std::vector<uint8_t> retail = tools::demo::retail_runtime_image();
  EXPECT_EQ(imported.retail.rom.size(), retail.size());
  // The emulation-mode reset vector leads into bank $00's code.
  EXPECT_GE(imported.retail.rom.read16(0x00FFFC), 0x8000);
  // The enhanced edition alone has the name of its second campaign's marker.
  EXPECT_EQ(imported.retail.symbols.find("PLANETSEQ2_L").size(), 0U);
  EXPECT_EQ(imported.ov.symbols.find("PLANETSEQ2_L").size(), 1U);

  // The second start needs no ROM: a missing file behind the variable is never opened.
  fs::remove(rom);
  const RuntimeAssetSet reloaded = load_or_compile_runtime_assets(root.path() / "program", nullptr);
  EXPECT_TRUE(std::equal(reloaded.retail.rom.bytes().begin(), reloaded.retail.rom.bytes().end(),
                         retail.begin(), retail.end()));
  const std::vector<uint8_t> ov = tools::demo::ov_runtime_image();
  EXPECT_TRUE(std::equal(reloaded.ov.rom.bytes().begin(), reloaded.ov.rom.bytes().end(), ov.begin(),
                         ov.end()));
  EXPECT_EQ(reloaded.retail.symbols.find("NUMBER_AL"), std::vector<uint32_t>{70});
  EXPECT_EQ(reloaded.ov.symbols.find("NUMBER_AL"), std::vector<uint32_t>{80});
}

}  // namespace
}  // namespace zorvane::assets
