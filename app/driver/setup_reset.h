// Setting the whole setup back to its defaults (the L+R hold in the menus): the settings, the
// bindings, the HUD layouts and the touch layout, in memory and, where allowed, on disk.
#pragma once

#include <functional>

#include "app/input/input_bindings.h"
#include "app/shell/hud_layout_file.h"
#include "app/shell/pregame_settings.h"
#include "app/shell/touch_layout.h"

namespace zorvane::app {

struct SetupRecords {
  PregameSettings& settings;
  InputBindings& bindings;
  HudLayouts& hud_layouts;
  TouchLayoutConfig& touch_layout;
};

// How the records reach their files; each returns false when nothing was written.
struct SetupWriters {
  std::function<bool(const PregameSettings&)> settings;
  std::function<void(const InputBindings&)> bindings;
  std::function<bool(const HudLayouts&)> hud_layouts;
  std::function<bool(const TouchLayoutConfig&)> touch_layout;
};

// The defaults go into the records. With `persist`, the settings are written, then the other
// three files. A settings file that cannot be written is a warning line and leaves the other
// files alone: the defaults still hold in memory, so the run that follows starts from them.
void restore_default_setup(const SetupRecords& records, bool persist, const SetupWriters& writers);

// The writers for the data directory's files.
SetupWriters data_directory_setup_writers(
    const std::function<bool(const PregameSettings&)>& save_settings);

}  // namespace zorvane::app
