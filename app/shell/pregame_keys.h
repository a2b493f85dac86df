// The keys of "pregame.cfg", one row each, read by both the reader and the writer so that the
// two agree on names, values and order.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/shell/pregame_settings.h"

namespace zorvane::app {

// Reads or stores one field of the record as a plain number.
struct PregameField {
  int64_t (*get)(const PregameSettings&) = nullptr;  // null for a key with no field
  void (*set)(PregameSettings&, int64_t) = nullptr;
};

enum class PregameKeyKind : uint8_t {
  kBounded,   // absent keeps the default; any invalid occurrence rejects the file at once
  kRequired,  // files of version `since` on must hold it; its last occurrence must be valid
  kLenient,   // an invalid value stores 0
};

struct PregameKey {
  std::string_view key;
  PregameField field;
  bool (*valid)(int64_t) = nullptr;  // the values the file may hold
  PregameKeyKind kind = PregameKeyKind::kBounded;
  uint8_t since = 1;  // kRequired
  // Files up to this version held only 0 and 1 here, 1 meaning `old_on`.
  uint8_t narrow_until = 0;
  uint8_t old_on = 1;
  uint32_t mask = 0xFFFFFFFF;  // applied when read and when written
  bool written = true;
};

inline constexpr std::string_view kPregameHeaderPrefix = "ZKV_PREGAME_V";
inline constexpr int kPregameVersion = 15;

// In the order the writer writes them; the retired keys, never written, last.
std::span<const PregameKey> pregame_keys();
const PregameKey* find_pregame_key(std::string_view key);

// The rules between fields that both the reader and the writer enforce.
bool pregame_fields_agree(const PregameSettings& settings);

}  // namespace zorvane::app
