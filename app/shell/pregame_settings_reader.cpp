// Reading "pregame.cfg": a header token, then pairs of a key and a signed 32-bit decimal.
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/pregame_settings.h"
#include "app/shell/settings_file.h"
#include "app/shell/settings_table.h"
#include "app/shell/token_reader.h"
#include "catalogue/effect_catalogue.h"

namespace zorvane::app {

namespace {

// The version of a header token, or 0 when the token is no header of a known version.
int pregame_header_version(std::string_view token) {
  if (!token.starts_with(kPregameHeaderPrefix)) return 0;
  const std::string_view digits = token.substr(kPregameHeaderPrefix.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  const std::optional<int32_t> version = parse_int32(digits);
  return version && *version >= 1 && *version <= kPregameVersion ? *version : 0;
}

struct KeySeen {
  bool present = false;
  bool last_valid = false;
};

// Steps that carry an older file's meaning into the current fields.
void carry_forward(int version, bool had_world_bloom, PregameSettings& settings) {
  if (!had_world_bloom) settings.bloom_2d = settings.bloom;
  if (version == 3) settings.smooth_polys = settings.enhanced_graphics;
  // Before version 12 the 2D filter followed the enhanced-graphics switch.
  if (version <= 11) settings.two_d_filter = settings.enhanced_graphics ? 1 : 0;

  // Older files kept every kind of effect in "EFFECTS" and "WORLD_EFFECTS". A value that now has
  // a slot of its own moves there and its old slot becomes 0; a distortion or a material from
  // "EFFECTS" moves only into an empty slot (a choice made in the new slot wins).
  if (render::is_world_distortion_effect(settings.world_effects)) {
    settings.world_distortion = settings.world_effects;
    settings.world_effects = 0;
  } else if (render::is_distortion_effect(settings.world_effects)) {
    // The persistence modes are model distortions only; the world slot has no place for them.
    settings.world_effects = 0;
  }
  if (render::is_special_effect(settings.effects)) {
    settings.model_special_fx = settings.effects;
    settings.effects = 0;
  }
  if (render::is_special_effect(settings.world_effects)) {
    settings.world_special_fx = settings.world_effects;
    settings.world_effects = 0;
  }
  if (render::is_distortion_effect(settings.effects)) {
    if (settings.manipulation == 0) {
      settings.manipulation = settings.effects;
      settings.manipulation_intensity = settings.effect_intensity;
    }
    settings.effects = 0;
  } else if (render::is_material_effect(settings.effects)) {
    if (settings.material == 0) settings.material = settings.effects;
    settings.effects = 0;
  }
}

bool read_pregame_settings(const std::filesystem::path& path, PregameSettings& out) {
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  TokenReader tokens(in);
  const std::optional<std::string> header = tokens.text();
  const int version = header ? pregame_header_version(*header) : 0;
  if (version == 0) return false;

  const std::span<const SettingRow> keys = settings_table();
  PregameSettings settings;
  std::vector<KeySeen> seen(keys.size());
  while (true) {
    const std::optional<std::string> key = tokens.text();
    if (!key) break;
    const std::optional<int32_t> value = tokens.int32();
    if (!value) break;
    const SettingRow* row = find_setting_key(*key);
    if (row == nullptr) continue;
    KeySeen& state = seen[static_cast<size_t>(row - keys.data())];
    state.present = true;
    const FileRule& file = row->file;
    const bool narrow = version <= file.narrow_until;
    switch (file.kind) {
      case FileKind::kRequired:
        state.last_valid = narrow ? (*value == 0 || *value == 1) : file_holds(*row, *value);
        if (state.last_valid) {
          row->record.set(settings, narrow && *value != 0 ? file.old_on : *value);
        }
        break;
      case FileKind::kBounded:
        if (!file_holds(*row, *value)) return false;
        row->record.set(settings, *value & row->bound.mask);
        break;
      case FileKind::kLenient:
        row->record.set(settings, file_holds(*row, *value) ? *value : 0);
        break;
    }
  }

  const SettingRow* world_bloom = find_setting_key("BLOOM_2D");
  const bool had_world_bloom = seen[static_cast<size_t>(world_bloom - keys.data())].present;
  for (size_t index = 0; index < keys.size(); ++index) {
    const FileRule& file = keys[index].file;
    if (file.kind != FileKind::kRequired) continue;
    const KeySeen& state = seen[index];
    if (state.present ? !state.last_valid : version >= file.since) return false;
  }
  carry_forward(version, had_world_bloom, settings);
  if (!pregame_fields_agree(settings)) return false;
  out = settings;
  return true;
}

}  // namespace

bool load_pregame_settings(const std::filesystem::path& path, PregameSettings& settings) {
  return false_on_exception([&] { return read_pregame_settings(path, settings); });
}

}  // namespace zorvane::app
