// The touch controls over a presented frame: the window hands the drawer the layout of its own
// size in points and the editor's state, only for frames that ask for the overlay, and puts the
// canvas presentation back afterwards.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "window_fixture.h"

namespace zorvane::app {
namespace {

struct DrawerCall {
  TouchOverlayLayout layout;
  bool editing = false;
  std::optional<TouchGroup> selected;
  std::string notice;
  int logical_width = 0;  // the presentation the drawer saw
  int logical_height = 0;
};

TouchOverlayDrawer recording_drawer(std::vector<DrawerCall>& calls) {
  return [&calls](SDL_Renderer* renderer, const TouchOverlayLayout& layout, bool editing,
                  std::optional<TouchGroup> selected, std::string_view notice) {
    DrawerCall call{
        .layout = layout, .editing = editing, .selected = selected, .notice = std::string(notice)};
    SDL_GetRenderLogicalPresentation(renderer, &call.logical_width, &call.logical_height, nullptr);
    calls.push_back(call);
  };
}

TEST_F(WindowTest, TouchOverlayIsDrawnOnlyForFramesThatAskForIt) {
  auto window = software_window();
  std::vector<DrawerCall> calls;
  window->set_touch_overlay_drawer(recording_drawer(calls));
  window->ensure_dimensions(256, 224);
  const std::vector<uint8_t> frame = solid_frame(256, 224, 0, 0, 0);

  window->present_rgba_pixels(256, 224, frame, false, false, false, false);
  EXPECT_TRUE(calls.empty());

  window->settings().show_touch_overlay = true;
  window->settings().highlighted_touch_group = TouchGroup::face_buttons;
  window->settings().touch_notice = "COULD NOT SAVE THE LAYOUT";
  window->present_rgba_pixels(256, 224, frame, false, true, false, false);
  ASSERT_EQ(calls.size(), 1u);
  const auto [width, height] = window_size(*window);
  const DrawerCall& call = calls[0];
  EXPECT_EQ(call.layout.width, static_cast<float>(width));
  EXPECT_EQ(call.layout.height, static_cast<float>(height));
  // The controls are placed in window points: the presentation stretches those for the drawing.
  EXPECT_EQ(call.logical_width, width);
  EXPECT_EQ(call.logical_height, height);
  EXPECT_TRUE(call.editing);
  EXPECT_EQ(call.selected, TouchGroup::face_buttons);
  EXPECT_EQ(call.notice, "COULD NOT SAVE THE LAYOUT");

  // The next frame is drawn through the canvas presentation again (the console shape at 4:3).
  int logical_width = 0;
  int logical_height = 0;
  SDL_GetRenderLogicalPresentation(window->sdl_renderer(), &logical_width, &logical_height,
                                   nullptr);
  EXPECT_EQ(logical_width, 299);
  EXPECT_EQ(logical_height, 224);
}

TEST_F(WindowTest, TouchOverlayWithoutADrawerShowsTheFrameAlone) {
  auto window = software_window();
  window->ensure_dimensions(256, 224);
  EXPECT_NO_THROW(window->present_rgba_pixels(256, 224, solid_frame(256, 224, 9, 9, 9), false, true,
                                              false, false));
  EXPECT_TRUE(window->last_present_succeeded());
}

}  // namespace
}  // namespace zorvane::app
