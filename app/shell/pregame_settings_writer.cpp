// Writing "pregame.cfg": every field is checked first, then the whole text replaces the file.
#include <string>

#include "app/shell/pregame_settings.h"
#include "app/shell/settings_file.h"
#include "app/shell/settings_table.h"
#include "catalogue/environment_limits.h"

namespace zorvane::app {

namespace {

bool writable(const PregameSettings& settings) {
  for (const SettingRow& row : settings_table()) {
    // A row with a null getter has no field to check, and calling it would be a call through a
    // null pointer.
    if (row.record.get != nullptr && !file_holds(row, row.record.get(settings))) return false;
  }
  return render::valid_environment(settings.environment) && pregame_fields_agree(settings);
}

std::string pregame_text(const PregameSettings& settings) {
  std::string text = std::string(kPregameHeaderPrefix) + std::to_string(kPregameVersion) + "\n";
  for (const SettingRow& row : settings_table()) {
    // This skip also guards the getter call below, which has no null test: a row that is written
    // must have a getter.
    if (row.key.empty() || !row.file.written) continue;
    text += row.key;
    text += ' ';
    // The check in writable() saw the unmasked value; bits outside the mask are dropped only here.
    text += std::to_string(row.record.get(settings) & row.bound.mask);
    text += '\n';
  }
  return text;
}

}  // namespace

bool save_pregame_settings(const std::filesystem::path& path, const PregameSettings& settings,
                           const AtomicFileIo& io) {
  // Refusing before any text is built leaves the old file as it was.
  if (!writable(settings)) return false;
  return save_settings_text(
      path, [&] { return pregame_text(settings); }, io);
}

}  // namespace zorvane::app
