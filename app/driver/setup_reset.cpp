#include "app/driver/setup_reset.h"

#include "app/shell/data_directory.h"
#include "diagnostics/trace.h"

namespace zorvane::app {

void restore_default_setup(const SetupRecords& records, bool persist, const SetupWriters& writers) {
  records.settings = PregameSettings{};
  records.bindings = InputBindings(records.bindings.handheld);
  records.hud_layouts = HudLayouts{};
  records.touch_layout = TouchLayoutConfig{};
  if (!persist) return;
  if (!writers.settings(records.settings)) {
    // The reset is the way out of a setup that no longer works; a settings file that cannot be
    // written must not end the program too.
    diagnostics::warning("Could not reset setup settings");
    return;
  }
  writers.bindings(records.bindings);
  writers.hud_layouts(records.hud_layouts);
  writers.touch_layout(records.touch_layout);
}

SetupWriters data_directory_setup_writers(
    const std::function<bool(const PregameSettings&)>& save_settings) {
  return {
      .settings = save_settings,
      .bindings = [](const InputBindings& bindings) { bindings.save({}); },
      .hud_layouts =
          [](const HudLayouts& layouts) {
            return save_hud_layout(hud_layout_settings_path(), layouts);
          },
      .touch_layout =
          [](const TouchLayoutConfig& config) {
            return save_touch_layout(touch_layout_settings_path(), config);
          },
  };
}

}  // namespace zorvane::app
