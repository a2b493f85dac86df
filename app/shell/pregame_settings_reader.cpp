// Reading "pregame.cfg": a header token, then pairs of a key and a signed 32-bit decimal.
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/pregame_keys.h"
#include "app/shell/pregame_settings.h"
#include "app/shell/settings_file.h"
#include "app/shell/token_reader.h"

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

  // Ids that older files kept in the colour/style lists moved to lists of their own.
  if (is_world_distortion_effect(settings.world_effects)) {
    settings.world_distortion = settings.world_effects;
    settings.world_effects = 0;
  } else if (settings.world_effects == 46 || settings.world_effects == 47) {
    settings.world_effects = 0;
  }
  if (is_special_effect(settings.effects)) {
    settings.model_special_fx = settings.effects;
    settings.effects = 0;
  }
  if (is_special_effect(settings.world_effects)) {
    settings.world_special_fx = settings.world_effects;
    settings.world_effects = 0;
  }
  if (is_manipulation_effect(settings.effects)) {
    if (settings.manipulation == 0) {
      settings.manipulation = settings.effects;
      settings.manipulation_intensity = settings.effect_intensity;
    }
    settings.effects = 0;
  } else if (is_material_effect(settings.effects)) {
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

  const std::span<const PregameKey> keys = pregame_keys();
  PregameSettings settings;
  std::vector<KeySeen> seen(keys.size());
  while (true) {
    const std::optional<std::string> key = tokens.text();
    if (!key) break;
    const std::optional<int32_t> value = tokens.int32();
    if (!value) break;
    const PregameKey* row = find_pregame_key(*key);
    if (row == nullptr) continue;
    KeySeen& state = seen[static_cast<size_t>(row - keys.data())];
    state.present = true;
    const bool narrow = version <= row->narrow_until;
    switch (row->kind) {
      case PregameKeyKind::kRequired:
        state.last_valid = narrow ? (*value == 0 || *value == 1) : row->valid(*value);
        if (state.last_valid) {
          row->field.set(settings, narrow && *value != 0 ? row->old_on : *value);
        }
        break;
      case PregameKeyKind::kBounded:
        if (!row->valid(*value)) return false;
        row->field.set(settings, *value & row->mask);
        break;
      case PregameKeyKind::kLenient:
        row->field.set(settings, row->valid(*value) ? *value : 0);
        break;
    }
  }

  const PregameKey* world_bloom = find_pregame_key("BLOOM_2D");
  const bool had_world_bloom = seen[static_cast<size_t>(world_bloom - keys.data())].present;
  for (size_t index = 0; index < keys.size(); ++index) {
    const PregameKey& row = keys[index];
    if (row.kind != PregameKeyKind::kRequired) continue;
    const KeySeen& state = seen[index];
    if (state.present ? !state.last_valid : version >= row.since) return false;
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
