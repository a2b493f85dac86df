// A layout-editor host without a window: the profiles, the touch layout and what the editors
// did (saves, traces, the rows the options menu returned to) are plain fields.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver/loop/layout_editor_host.h"
#include "app/menus/hud_layout_editor.h"

namespace zorvane::testing {

// The window is twice the canvas in each direction.
inline constexpr float kWindowWidth = 512.0f;
inline constexpr float kWindowHeight = 448.0f;

class FakeEditorHost : public app::LayoutEditorHost {
 public:
  app::HudLayouts profiles{};
  size_t profile = 0;
  int32_t width = 256;
  bool ov = false;
  bool save_works = true;
  int saves = 0;
  app::TouchLayoutConfig touch;
  std::filesystem::path touch_path;
  std::optional<app::RejectedFileKeeper> touch_file;
  std::vector<std::string> traces;
  std::vector<int> returns;

  app::HudLayouts& hud_layouts() override { return profiles; }
  size_t hud_profile() const override { return profile; }
  int32_t canvas_width() const override { return width; }
  bool ov_experience() const override { return ov; }
  app::CanvasPoint window_to_canvas(float x, float y) const override {
    return {x / 2.0f, y / 2.0f};
  }
  bool apply_hud_layouts(app::HudEditorState& view) override {
    ++saves;
    if (!save_works) view.notice = app::kHudLayoutSaveFailed;
    return save_works;
  }
  app::TouchOverlayLayout touch_layout() const override {
    return app::TouchOverlayLayout::make(kWindowWidth, kWindowHeight,
                                         {0.0f, 0.0f, kWindowWidth, kWindowHeight}, touch);
  }
  app::TouchLayoutConfig& touch_config() override { return touch; }
  app::TouchLayoutEditor make_touch_editor() override {
    touch_file.emplace(touch_path, nullptr, "the layout is not saved");
    return app::TouchLayoutEditor(&*touch_file);
  }
  void trace_editor(std::string_view editor, std::string_view action) override {
    traces.push_back(std::string(editor) + " " + std::string(action));
  }
  void return_to_options(uint8_t row) override { returns.push_back(row); }
};

}  // namespace zorvane::testing
