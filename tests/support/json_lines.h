// A small JSON reader for the processor test vectors of both CPUs: one object per line, holding
// integers, strings, arrays and objects (no floating point, no escapes beyond \" and \\).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zorvane::testing {

struct JsonValue {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  int64_t number = 0;
  std::string text;
  std::vector<JsonValue> items;
  // An object's members in text order: names[i] names values[i] (a vector of pairs would need
  // the type complete here).
  std::vector<std::string> member_names;
  std::vector<JsonValue> member_values;

  // The member of an object by name, or null when absent.
  const JsonValue* Find(std::string_view name) const;
  // The member of an object by name, or an empty value (number 0, no items) when absent.
  const JsonValue& At(std::string_view name) const;
};

// Parses one JSON document; false with a message naming the offset on malformed input.
bool ParseJson(std::string_view text, JsonValue& out, std::string& error);

}  // namespace zorvane::testing
