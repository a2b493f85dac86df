// When the frame asks the window for the on-screen touch controls, and what it tells the window
// of the touch layout editor.
#include "app/driver/loop/touch_overlay_request.h"

#include <gtest/gtest.h>

#include "app/shell/atomic_file.h"

namespace zorvane::app {
namespace {

// Each hiding condition is added to inputs that would otherwise show the controls, so it alone
// turns the answer to false. The touch editor's row works the other way round: it wins although a
// gamepad is connected and the setting is off.
TEST(TouchOverlayRequest, FollowsTheEditorTheSettingAndTheDevices) {
  struct Case {
    const char* name;
    TouchOverlayInputs in;
    bool wanted;
  };
  const Case cases[] = {
      {"nothing", {}, false},
      {"the touch editor always", {.touch_editor_open = true, .gamepad_connected = true}, true},
      {"the setting before any touch", {.on_screen_controls = true}, false},
      {"the setting after a touch", {.on_screen_controls = true, .touch_seen = true}, true},
      {"the test switch instead of a touch",
       {.on_screen_controls = true, .forced_by_test = true},
       true},
      {"a touch with the setting off", {.touch_seen = true}, false},
      {"a gamepad hides them",
       {.on_screen_controls = true, .gamepad_connected = true, .touch_seen = true},
       false},
      {"the HUD editor hides them",
       {.on_screen_controls = true, .hud_editor_open = true, .touch_seen = true},
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(touch_overlay_wanted(c.in), c.wanted) << c.name;
}

TEST(TouchOverlayRequest, TheWindowShowsTheEditorsGroupAndNotice) {
  PresentationSettings settings;
  // Stale values are planted first, so the sync must actively clear them when no editor is open;
  // leaving the settings alone would fail.
  settings.show_touch_overlay = true;
  settings.touch_notice = "OLD";
  TouchEditorSession session;
  sync_touch_overlay_settings(session, settings);
  EXPECT_FALSE(settings.show_touch_overlay);
  EXPECT_FALSE(settings.highlighted_touch_group.has_value());
  EXPECT_TRUE(settings.touch_notice.empty());

  // Filling the optional is what opens the editor for the sync. Its constructor argument can be
  // null here, since the test sets the group and the notice by hand.
  session.editor.emplace(nullptr);
  session.editor->gesture.group = TouchGroup::start_button;
  session.editor->notice = "COULD NOT SAVE THE LAYOUT";
  sync_touch_overlay_settings(session, settings);
  EXPECT_TRUE(settings.show_touch_overlay);
  // An empty optional never equals a value, so this also proves that a group was set.
  EXPECT_EQ(settings.highlighted_touch_group, TouchGroup::start_button);
  EXPECT_EQ(settings.touch_notice, "COULD NOT SAVE THE LAYOUT");
}

}  // namespace
}  // namespace zorvane::app
