/*
 * Feeds load_hud_layout() text in each format version and compares every offset it produces, then
 * checks what save_hud_layout() writes. The line builders make a body from a filter, and the case
 * table pairs each text with a verdict and a function giving the expected offset of a (profile,
 * element) pair. Profiles 0 to 5 and 6 to 11 are the two experiences with the same six shapes, so
 * matching profiles lie six apart. A rejected or missing file must leave the caller's layouts as
 * they were.
 */
#include "app/shell/hud_layout_file.h"

#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/file_io_faults.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using render::HudElement;
using render::HudOffset;
using zorvane::testing::FileIoFaults;
using zorvane::testing::read_text;
using zorvane::testing::ScopedFileIo;
using zorvane::testing::TempFolder;
using zorvane::testing::write_text;

// Lines for every (profile, element) pair the filter accepts; the offsets are 1 everywhere.
std::string hud_lines(bool (*include)(size_t profile, size_t element)) {
  // With every pair accepted this gives 60 lines, 12 profiles by 5 elements, in the order the
  // writer uses: the first is "ORIGINAL_4_3 LIVES 1 1".
  std::string text;
  for (size_t profile = 0; profile < kHudProfileCount; ++profile) {
    for (size_t element = 0; element < render::kHudElementCount; ++element) {
      if (!include(profile, element)) continue;
      text += std::string(kHudProfileNames[profile]) + " " +
              std::string(kHudElementNames[element]) + " 1 1\n";
    }
  }
  return text;
}

bool everything(size_t, size_t) {
  return true;
}
bool no_boss_health(size_t, size_t element) {
  // Element 4 is the boss-health one, the last of the five.
  return element != 4;
}
bool no_fit_screen(size_t profile, size_t) {
  // 5 and 11 are the fit-screen profiles, one per experience.
  return profile != 5 && profile != 11;
}
bool one_boss_health_missing(size_t profile, size_t element) {
  // Leaves out a single pair, giving 59 lines. Profile 3 is not a fit-screen profile, so the gap
  // is not tolerated.
  return !(profile == 3 && element == 4);
}
bool no_fit_screen_boss_health(size_t profile, size_t element) {
  return !((profile == 5 || profile == 11) && element == 4);
}

// Version-2 lines: the five legacy shapes with every element but the boss-health one.
std::string legacy_lines() {
  std::string text;
  for (std::string_view shape : kLegacyHudProfileNames) {
    for (size_t element = 0; element < 4; ++element) {
      // 2 -2 differs from the 1 1 of hud_lines() and from the default 0 0, and its signs show
      // whether x and y were swapped.
      text += std::string(shape) + " " + std::string(kHudElementNames[element]) + " 2 -2\n";
    }
  }
  return text;
}

// One file text and its outcome. Rejected rows leave expect null, so it may be called only when
// accepted is true.
struct HudCase {
  const char* name;
  std::string text;
  bool accepted = true;
  // The expected offset of a pair, when accepted.
  HudOffset (*expect)(size_t profile, size_t element) = nullptr;
};

HudOffset ones(size_t, size_t) {
  return {1, 1};
}

TEST(HudLayoutFile, LoadsEachVersion) {
  // A version 4 file is accepted only if every pair outside the fit-screen profiles is present;
  // version 3 may also lack boss health. Header names are matched exactly, so "V04" is not version
  // 4. In the cut-short row, "5 x" ends the reading and the SHIELD line after it has no effect,
  // yet the file is accepted because all pairs were already read.
  const HudCase cases[] = {
      {.name = "v4 complete",
       .text = "ZKV_HUD_LAYOUT_V4\n" + hud_lines(everything),
       .expect = ones},
      {.name = "v4 without one boss health",
       .text = "ZKV_HUD_LAYOUT_V4\n" + hud_lines(one_boss_health_missing),
       .accepted = false},
      {.name = "v4 without fit-screen profiles",
       .text = "ZKV_HUD_LAYOUT_V4\n" + hud_lines(no_fit_screen),
       .expect = [](size_t profile, size_t) -> HudOffset {
         // Files without the fit-screen profiles stay valid, and those profiles come out as 0 0.
         return profile == 5 || profile == 11 ? HudOffset{} : HudOffset{1, 1};
       }},
      {.name = "v4 without fit-screen boss health",
       .text = "ZKV_HUD_LAYOUT_V4\n" + hud_lines(no_fit_screen_boss_health),
       .expect = [](size_t profile, size_t element) -> HudOffset {
         // The fit-screen profiles may also lack just their boss-health line; their other four
         // elements are still read.
         return (profile == 5 || profile == 11) && element == 4 ? HudOffset{} : HudOffset{1, 1};
       }},
      {.name = "v3 without boss health",
       .text = "ZKV_HUD_LAYOUT_V3\n" + hud_lines(no_boss_health),
       .expect = [](size_t, size_t element) -> HudOffset {
         return element == 4 ? HudOffset{} : HudOffset{1, 1};
       }},
      {.name = "v4 without boss health",
       .text = "ZKV_HUD_LAYOUT_V4\n" + hud_lines(no_boss_health),
       .accepted = false},
      {.name = "v3 with a legacy profile name only",
       .text = "ZKV_HUD_LAYOUT_V3\n" + legacy_lines(),
       .accepted = false},
      {.name = "v2 sets both experiences",
       .text = "ZKV_HUD_LAYOUT_V2\n" + legacy_lines(),
       .expect = [](size_t profile, size_t element) -> HudOffset {
         // Each of the five legacy shapes sets profile n and profile n + 6. Fit-screen and boss
         // health have no version 2 line, so they stay at 0 0.
         return profile == 5 || profile == 11 || element == 4 ? HudOffset{} : HudOffset{2, -2};
       }},
      {.name = "v2 ignores current profile names",
       .text = "ZKV_HUD_LAYOUT_V2\n" + hud_lines(everything),
       .accepted = false},
      {.name = "v2 line for 16:9 sets profiles 1 and 7",
       .text = "ZKV_HUD_LAYOUT_V2\n" + legacy_lines() + "16_9 COMMS 30 40\n",
       .expect = [](size_t profile, size_t element) -> HudOffset {
         // 16_9 is shape 1, so it sets profiles 1 and 7. The added line follows the regular ones
         // and overrides their 2 -2.
         if ((profile == 1 || profile == 7) && element == 3) return {30, 40};
         return profile == 5 || profile == 11 || element == 4 ? HudOffset{} : HudOffset{2, -2};
       }},
      {.name = "offsets clamped, later lines override, unknown elements skipped",
       .text = "ZKV_HUD_LAYOUT_V4\n" + hud_lines(everything) +
               "OV_4_3 LIVES 5000 -5000\nOV_4_3 SHIELD 9 9\nOV_4_3 SHIELD -3 4\n"
               "OV_4_3 RADAR 7 7\nNOWHERE LIVES 7 7\n",
       .expect = [](size_t profile, size_t element) -> HudOffset {
         // OV_4_3 is profile 6. Offsets are limited to 1000 either way, so 5000 -5000 becomes 1000
         // -1000.
         if (profile == 6 && element == 0) return {1000, -1000};
         // SHIELD is given as 9 9 and then as -3 4, and the later line counts.
         if (profile == 6 && element == 1) return {-3, 4};
         // RADAR and NOWHERE match no known name, so their lines change nothing and do not reject
         // the file.
         return {1, 1};
       }},
      {.name = "reading stops at a group that is cut short",
       .text =
           "ZKV_HUD_LAYOUT_V4\n" + hud_lines(everything) + "OV_4_3 LIVES 5 x\nOV_4_3 SHIELD 9 9\n",
       .expect = ones},
      {.name = "version 5",
       .text = "ZKV_HUD_LAYOUT_V5\n" + hud_lines(everything),
       .accepted = false},
      {.name = "version 1",
       .text = "ZKV_HUD_LAYOUT_V1\n" + hud_lines(everything),
       .accepted = false},
      {.name = "version 04",
       .text = "ZKV_HUD_LAYOUT_V04\n" + hud_lines(everything),
       .accepted = false},
      {.name = "empty", .text = "", .accepted = false},
  };
  for (const HudCase& row : cases) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    const fs::path file = folder.path() / "hud-layout.cfg";
    write_text(file, row.text);
    HudLayouts layouts{};
    // A value no test file contains. A rejected load has to leave it in place, and an accepted one
    // has to overwrite it.
    layouts[0][HudElement::kComms] = {77, 77};
    const HudLayouts before = layouts;
    // A wrong verdict ends the test here, since comparing 60 offsets against the wrong expectation
    // would only add noise.
    ASSERT_EQ(load_hud_layout(file, layouts), row.accepted);
    for (size_t profile = 0; profile < kHudProfileCount; ++profile) {
      for (size_t element = 0; element < render::kHudElementCount; ++element) {
        const HudOffset expected =
            row.accepted ? row.expect(profile, element) : before[profile].elements[element];
        const HudOffset& loaded = layouts[profile].elements[element];
        EXPECT_TRUE(loaded == expected)
            << kHudProfileNames[profile] << " " << kHudElementNames[element] << ": " << loaded.x
            << "," << loaded.y << " instead of " << expected.x << "," << expected.y;
      }
    }
  }
}

TEST(HudLayoutFile, WritesVersion4AndReadsItBack) {
  TempFolder folder;
  // The "new" folder does not exist, so saving has to create it.
  const fs::path file = folder.path() / "new" / "hud-layout.cfg";
  HudLayouts layouts{};
  // Sets the very first and the very last pair, the latter at both limits, so a shifted index or a
  // lost end shows up.
  layouts[0][HudElement::kLives] = {-12, 34};
  layouts[11][HudElement::kBossHealth] = {1000, -1000};
  ASSERT_TRUE(save_hud_layout(file, layouts));
  const std::string text = read_text(file);
  EXPECT_TRUE(
      text.starts_with("ZKV_HUD_LAYOUT_V4\nORIGINAL_4_3 LIVES -12 34\n"
                       "ORIGINAL_4_3 SHIELD 0 0\n"))
      << text;
  EXPECT_TRUE(text.ends_with("OV_FIT_SCREEN COMMS 0 0\nOV_FIT_SCREEN BOSS_HEALTH 1000 -1000\n"));
  // One header line plus 12 profiles times 5 elements makes 61.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 61);
  HudLayouts loaded{};
  ASSERT_TRUE(load_hud_layout(file, loaded));
  EXPECT_TRUE(loaded == layouts);
}

TEST(HudLayoutFile, FailedWriteKeepsThePreviousFile) {
  TempFolder folder;
  const fs::path file = folder.path() / "hud-layout.cfg";
  write_text(file, "previous");
  ScopedFileIo files(FileIoFaults{.write_short_by = 1});
  EXPECT_FALSE(save_hud_layout(file, HudLayouts{}, files.io()));
  // An empty path is a plain failure as well, reported through the result.
  EXPECT_FALSE(save_hud_layout({}, HudLayouts{}, files.io()));
  EXPECT_EQ(read_text(file), "previous");
  EXPECT_THAT(zorvane::testing::folder_names(folder.path()),
              ::testing::ElementsAre("hud-layout.cfg"));
}

TEST(HudLayoutFile, MissingFileOrEmptyPathKeepsTheProfiles) {
  TempFolder folder;
  HudLayouts layouts{};
  // A value other than the default, so a failed load that reset the layouts would be noticed.
  layouts[4][HudElement::kShield] = {5, 6};
  const HudLayouts before = layouts;
  EXPECT_FALSE(load_hud_layout(folder.path() / "missing.cfg", layouts));
  EXPECT_FALSE(load_hud_layout({}, layouts));
  EXPECT_TRUE(layouts == before);
}

}  // namespace
}  // namespace zorvane::app
