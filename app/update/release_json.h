// The strict JSON reader behind the release description: the grammar is the JSON library's,
// the limits and the duplicate-key rule are ours, so a hostile or broken reply from the network
// cannot make the reader nest, grow or guess without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::app {

enum class JsonKind : uint8_t {
  kNull = 0,
  kBoolean = 1,
  kNumber = 2,
  kString = 3,
  kObject = 4,
  kArray = 5
};

// One value. Booleans and numbers keep their text exactly as written; strings hold their decoded
// UTF-8 text. An object's members are ordered by key: keys[i] names values[i].
struct Json {
  JsonKind kind = JsonKind::kNull;
  std::string text;
  std::vector<std::string> keys;
  std::vector<Json> values;

  // The member of that name, or null when this is not an object or has no such member.
  const Json* find(std::string_view name) const;
  // As find, but a missing member raises "Incomplete release metadata".
  const Json& at(std::string_view name) const;
  // A boolean's truth; any other kind raises "Invalid release flag".
  bool flag() const;
};

// The outermost value is at depth 0; deeper values are refused.
inline constexpr size_t kJsonMaxDepth = 32;
inline constexpr size_t kJsonMaxValues = 50000;

// Reads exactly one value followed by nothing but whitespace; every violation raises
// "Invalid release JSON".
Json read_release_json(std::string_view text);

}  // namespace zorvane::app
