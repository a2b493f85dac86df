/*
 * Turns JSON text into a tree of JsonValue by recursive descent and looks members up in the
 * finished tree. One cursor moves forward through the text; ParseValue picks a branch from the
 * first character that is not space and calls itself for nested values. A false return passes
 * straight up, so the cursor still marks where parsing stopped when the message is built.
 */
#include "tests/support/json_lines.h"

namespace zorvane::testing {
namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool ParseDocument(JsonValue& out, std::string& error) {
    if (!ParseValue(out)) {
      error = "malformed JSON at offset " + std::to_string(pos_);
      return false;
    }
    SkipSpace();
    // A number stops at its first non-digit, so the text 1.5 parses as 1 and is refused here, at
    // offset 1.
    if (pos_ != text_.size()) {
      error = "trailing characters at offset " + std::to_string(pos_);
      return false;
    }
    return true;
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool Consume(char c) {
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool ParseString(std::string& out) {
    if (!Consume('"')) return false;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      if (text_[pos_] == '\\') {
        // Drops the backslash and keeps the next character as it is, so an escaped quote does not
        // end the string. A backslash at the end of the text fails.
        if (++pos_ >= text_.size()) return false;
      }
      out.push_back(text_[pos_++]);
    }
    return Consume('"');
  }

  bool ParseNumber(int64_t& out) {
    bool negative = false;
    if (text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    const size_t start = pos_;
    int64_t value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_++] - '0');
    }
    if (pos_ == start) return false;
    out = negative ? -value : value;
    return true;
  }

  bool ParseValue(JsonValue& out) {
    SkipSpace();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      out.kind = JsonValue::Kind::kObject;
      if (Consume('}')) return true;
      do {
        std::string name;
        if (!ParseString(name) || !Consume(':')) return false;
        out.member_names.push_back(std::move(name));
        out.member_values.emplace_back();
        // The reference to the new element stays valid during the recursion, which appends only to
        // that element's own vectors.
        if (!ParseValue(out.member_values.back())) return false;
      } while (Consume(','));
      return Consume('}');
    }
    if (c == '[') {
      ++pos_;
      out.kind = JsonValue::Kind::kArray;
      if (Consume(']')) return true;
      do {
        out.items.emplace_back();
        if (!ParseValue(out.items.back())) return false;
      } while (Consume(','));
      return Consume(']');
    }
    if (c == '"') {
      out.kind = JsonValue::Kind::kString;
      return ParseString(out.text);
    }
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(pos_, word.size()) == word) {
        pos_ += word.size();
        out.kind = word == "null" ? JsonValue::Kind::kNull : JsonValue::Kind::kBool;
        out.number = word == "true" ? 1 : 0;
        return true;
      }
    }
    out.kind = JsonValue::Kind::kNumber;
    return ParseNumber(out.number);
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

const JsonValue* JsonValue::Find(std::string_view name) const {
  for (size_t i = 0; i < member_names.size(); ++i) {
    if (member_names[i] == name) return &member_values[i];
  }
  return nullptr;
}

const JsonValue& JsonValue::At(std::string_view name) const {
  // Static, so the returned reference outlives the call and lookups can be chained through absent
  // members.
  static const JsonValue kMissing;
  const JsonValue* value = Find(name);
  return value != nullptr ? *value : kMissing;
}

bool ParseJson(std::string_view text, JsonValue& out, std::string& error) {
  // ParseValue appends to the vectors and text it is given, so a reused value must start empty.
  out = JsonValue{};
  return Parser(text).ParseDocument(out, error);
}

}  // namespace zorvane::testing
