// The user settings, one row each: the key in "pregame.cfg", the test-run override names, the
// member of the option record, the member of the simulation with its bound, how the file treats
// the key, where the running value lives, and the pre-game menu row that edits it. The settings
// file's reader and writer, the push into the simulation, the snapshot of the running settings,
// the restore checks (through the simulation's member) and the test-run overrides all read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/shell/pregame_settings.h"
#include "simulation/game/game_flow.h"
#include "simulation/game/setting_bound.h"

namespace zorvane::simulation {
struct GameSettingField;
}

namespace zorvane::app {

// One member of the option record as a plain number.
struct RecordField {
  int64_t (*get)(const PregameSettings&) = nullptr;  // null for a key with no member
  void (*set)(PregameSettings&, int64_t) = nullptr;
};

enum class FileKind : uint8_t {
  kBounded,   // absent keeps the default; any invalid occurrence rejects the file at once
  kRequired,  // files of version `since` on must hold it; its last occurrence must be valid
  kLenient,   // an invalid value stores 0
};

struct FileRule {
  FileKind kind = FileKind::kBounded;
  uint8_t since = 1;  // kRequired
  // Files up to this version held only 0 and 1 here, 1 meaning `old_on`.
  uint8_t narrow_until = 0;
  uint8_t old_on = 1;
  bool written = true;  // retired keys are still read, never written
  // Older files kept every kind of effect in the colour-and-style keys: any effect id is read
  // and written here, and the reader moves what now has a slot of its own.
  bool any_effect_id = false;
};

// Where the running value of a setting lives, for the push and the snapshot.
enum class Holder : uint8_t {
  kGame,          // the simulation's member: pushed within its bound, copied back by the snapshot
  kGamePushRule,  // the simulation's member, pushed by a rule of push_settings' own; copied back
  kGameRules,     // the simulation's member, both ways by rules of their own
  kWindow,        // the window's: the snapshot asks it
  kRecord,        // nobody else's: the snapshot keeps the saved record's value
  kRetired,       // the snapshot writes its one remaining value
};

// A row of the pre-game menu: the page it is first shown on and its id there.
struct MenuPlace {
  simulation::PregamePage page = simulation::PregamePage::kMain;
  uint8_t row = 0;
  bool operator==(const MenuPlace&) const = default;
};

struct SettingRow {
  std::string_view key;  // in "pregame.cfg"; empty for a setting only a test run overrides
  std::array<std::string_view, 2> overrides{};  // switch names after "ZORVANE_TEST_"
  RecordField record;
  const simulation::GameSettingField* game = nullptr;  // null when the simulation holds none
  simulation::SettingBound bound;                      // the simulation member's, where it has one
  FileRule file;
  Holder holder = Holder::kGame;
  std::optional<MenuPlace> menu;
};

inline constexpr std::string_view kPregameHeaderPrefix = "ZKV_PREGAME_V";
inline constexpr int kPregameVersion = 15;

// In the order the writer writes the keys; the retired keys, never written, then the settings
// without a key last.
std::span<const SettingRow> settings_table();
const SettingRow* find_setting_key(std::string_view key);
// The row whose override is `name` (without "ZORVANE_TEST_"), or null.
const SettingRow* find_setting_override(std::string_view name);

// Whether the file may hold `value` for the row's key.
bool file_holds(const SettingRow& row, int64_t value);

// The rules between fields that both the reader and the writer enforce.
bool pregame_fields_agree(const PregameSettings& settings);

}  // namespace zorvane::app
