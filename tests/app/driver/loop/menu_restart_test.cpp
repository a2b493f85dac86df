// PREVIEW and START GAME in the pre-game menu: which of them ends the run, and what the next run
// is.
#include <optional>

#include <gtest/gtest.h>

#include "app/driver/loop/menu_restart.h"

namespace zorvane::app {
namespace {

// The three flags are the arguments of menu_restart in call order. next is the expected result,
// and an empty one means the current run goes on.
struct Case {
  const char* name;
  bool preview_request;
  bool start_game;
  bool preview_run;
  std::optional<MenuRestart> next;
};

TEST(MenuRestart, PreviewAndStartGameChooseTheNextRun) {
  // Without START GAME a run ends just when preview_request differs from preview_run: true against
  // false gives LEVEL1_1 with the preview, false against true gives BOOT without it. START GAME
  // gives BOOT with start_pressed set, whichever way preview_request stands.
  const Case cases[] = {
      {.name = "menu without preview",
       .preview_request = false,
       .start_game = false,
       .preview_run = false,
       .next = std::nullopt},
      {.name = "preview run with preview on",
       .preview_request = true,
       .start_game = false,
       .preview_run = true,
       .next = std::nullopt},
      {.name = "PREVIEW turned on",
       .preview_request = true,
       .start_game = false,
       .preview_run = false,
       .next = MenuRestart{"LEVEL1_1", true, false}},
      {.name = "PREVIEW turned off",
       .preview_request = false,
       .start_game = false,
       .preview_run = true,
       .next = MenuRestart{"BOOT", false, false}},
      {.name = "START GAME in a preview run",
       .preview_request = true,
       .start_game = true,
       .preview_run = true,
       .next = MenuRestart{"BOOT", false, true}},
      {.name = "START GAME after PREVIEW was turned off",
       .preview_request = false,
       .start_game = true,
       .preview_run = true,
       .next = MenuRestart{"BOOT", false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<MenuRestart> next =
        menu_restart(c.preview_request, c.start_game, c.preview_run);
    // This has to be an ASSERT: if just one side held a value, the loop would either skip the
    // mismatch or read an empty c.next below.
    ASSERT_EQ(next.has_value(), c.next.has_value());
    if (!next) continue;
    EXPECT_EQ(next->start_map, c.next->start_map);
    EXPECT_EQ(next->menu_preview, c.next->menu_preview);
    EXPECT_EQ(next->start_pressed, c.next->start_pressed);
  }
}

// The argument alone picks the start map and is handed on as menu_preview. Neither result counts
// as a press of START GAME, so start_pressed stays false for both.
TEST(MenuRestart, AnotherEditionKeepsThePreview) {
  const MenuRestart preview = experience_restart(true);
  EXPECT_EQ(preview.start_map, "LEVEL1_1");
  EXPECT_TRUE(preview.menu_preview);
  EXPECT_FALSE(preview.start_pressed);
  const MenuRestart boot = experience_restart(false);
  EXPECT_EQ(boot.start_map, "BOOT");
  EXPECT_FALSE(boot.menu_preview);
  EXPECT_FALSE(boot.start_pressed);
}

}  // namespace
}  // namespace zorvane::app
