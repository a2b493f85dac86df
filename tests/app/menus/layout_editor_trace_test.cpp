// The layout editors' test trace line: printed only in a test run over a running game, with the
// checksums of the map machine's and the object pool's state.
#include <gtest/gtest.h>

#include <string>

#include "app/menus/layout_editor_trace.h"
#include "assets/crc32.h"
#include "tests/app/menus/menu_fixture.h"
#include "tests/support/scoped_environment.h"

namespace zorvane::app {
namespace {

using menus_test::MenuFixture;

TEST(LayoutEditorTrace, NamesTheEditorActionAndTheGameState) {
  MenuFixture f;
  EXPECT_EQ(layout_editor_line(f.game, "HUD", "open"),
            "runtime-layout-editor: HUD open map=" +
                std::to_string(assets::crc32(f.game.map_vm.save_state())) +
                " objects=" + std::to_string(assets::crc32(f.game.pool.save_state())) +
                " scene=" + std::to_string(f.game.scene_serial));
}

TEST(LayoutEditorTrace, OnlyInATestRunOverARunningGame) {
  MenuFixture f;
  testing::ScopedEnvironment environment;
  const auto traced = [&] {
    ::testing::internal::CaptureStderr();
    trace_layout_editor_action(f.game, "TOUCH", "apply");
    return ::testing::internal::GetCapturedStderr();
  };
  environment.unset("ZORVANE_TEST_FRAMES");
  f.game.runtime_options_toggled = true;
  EXPECT_EQ(traced(), "");
  environment.set("ZORVANE_TEST_FRAMES", "10");
  f.game.runtime_options_toggled = false;
  EXPECT_EQ(traced(), "");
  f.game.runtime_options_toggled = true;
  EXPECT_EQ(traced().rfind("runtime-layout-editor: TOUCH apply map=", 0), 0u);
}

}  // namespace
}  // namespace zorvane::app
