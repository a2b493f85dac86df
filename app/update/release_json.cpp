#include "app/update/release_json.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

namespace zorvane::app {

namespace {

using Sax = nlohmann::json_sax<nlohmann::json>;

[[noreturn]] void invalid_json() {
  throw std::runtime_error("Invalid release JSON");
}

// Builds the value tree from the library's events and stops the parse (by returning false) at
// the first value that breaks one of our rules.
class TreeBuilder final : public Sax {
 public:
  std::optional<Json> take_root() { return std::move(root_); }

  bool null() override { return scalar(JsonKind::kNull, {}); }
  bool boolean(bool value) override { return scalar(JsonKind::kBoolean, value ? "true" : "false"); }
  // The library reports integers by value; JSON integers have one spelling per value (no plus
  // sign, no leading zeros), so the written text can be rebuilt. Only negative tokens arrive here.
  bool number_integer(number_integer_t value) override {
    const uint64_t magnitude = uint64_t{0} - static_cast<uint64_t>(value);
    return scalar(JsonKind::kNumber, "-" + std::to_string(magnitude));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return scalar(JsonKind::kNumber, std::to_string(value));
  }
  bool number_float(number_float_t /*value*/, const string_t& written) override {
    return scalar(JsonKind::kNumber, written);
  }
  bool string(string_t& value) override { return scalar(JsonKind::kString, std::move(value)); }
  bool binary(binary_t& /*value*/) override { return false; }

  bool start_object(std::size_t /*elements*/) override { return open(JsonKind::kObject); }
  bool key(string_t& name) override {
    Open& object = open_.back();
    if (!object.seen_keys.insert(name).second) return false;
    object.pending_key = std::move(name);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t /*elements*/) override { return open(JsonKind::kArray); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

 private:
  struct Open {
    Json value;
    std::string pending_key;
    std::unordered_set<std::string> seen_keys;
  };

  // Every value, container or not, counts against the limits at the depth where it starts.
  bool admit() {
    if (open_.size() > kJsonMaxDepth) return false;
    return ++value_count_ <= kJsonMaxValues;
  }

  bool scalar(JsonKind kind, std::string text) {
    if (!admit()) return false;
    Json value;
    value.kind = kind;
    value.text = std::move(text);
    attach(std::move(value));
    return true;
  }

  bool open(JsonKind kind) {
    if (!admit()) return false;
    Open& container = open_.emplace_back();
    container.value.kind = kind;
    return true;
  }

  bool close() {
    Json value = std::move(open_.back().value);
    open_.pop_back();
    if (value.kind == JsonKind::kObject) sort_members(value);
    attach(std::move(value));
    return true;
  }

  void attach(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return;
    }
    Open& parent = open_.back();
    if (parent.value.kind == JsonKind::kObject) {
      parent.value.keys.push_back(std::move(parent.pending_key));
      parent.pending_key.clear();
    }
    parent.value.values.push_back(std::move(value));
  }

  static void sort_members(Json& object) {
    std::vector<size_t> order(object.keys.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return object.keys[a] < object.keys[b]; });
    std::vector<std::string> keys;
    std::vector<Json> values;
    keys.reserve(order.size());
    values.reserve(order.size());
    for (const size_t index : order) {
      keys.push_back(std::move(object.keys[index]));
      values.push_back(std::move(object.values[index]));
    }
    object.keys = std::move(keys);
    object.values = std::move(values);
  }

  std::vector<Open> open_;
  std::optional<Json> root_;
  size_t value_count_ = 0;
};

}  // namespace

const Json* Json::find(std::string_view name) const {
  if (kind != JsonKind::kObject) return nullptr;
  const auto found = std::lower_bound(keys.begin(), keys.end(), name);
  if (found == keys.end() || *found != name) return nullptr;
  return &values[static_cast<size_t>(found - keys.begin())];
}

const Json& Json::at(std::string_view name) const {
  const Json* member = find(name);
  if (member == nullptr) throw std::runtime_error("Incomplete release metadata");
  return *member;
}

bool Json::flag() const {
  if (kind != JsonKind::kBoolean) throw std::runtime_error("Invalid release flag");
  return text == "true";
}

Json read_release_json(std::string_view text) {
  // The library skips a leading byte-order mark; JSON text does not have one.
  if (text.starts_with("\xEF\xBB\xBF")) invalid_json();
  // The library's lexer ends the input at a NUL byte, which would hide whatever follows it.
  if (text.find('\0') != std::string_view::npos) invalid_json();
  TreeBuilder builder;
  // Strict: one value and nothing after it but whitespace; comments are not JSON.
  const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                                nlohmann::json::input_format_t::json,
                                                /*strict=*/true, /*ignore_comments=*/false);
  std::optional<Json> root = builder.take_root();
  if (!parsed || !root) invalid_json();
  return std::move(*root);
}

}  // namespace zorvane::app
