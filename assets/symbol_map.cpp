#include "assets/symbol_map.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace zorvane::assets {
namespace {

// White space as the C library classes it (the program keeps the "C" locale), without a call
// per character: the symbol texts run to tens of thousands of lines.
bool is_blank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Next white-space separated token of the line from `pos` on; empty when none is left.
std::string_view next_token(std::string_view line, size_t& pos) {
  while (pos < line.size() && is_blank(line[pos])) {
    ++pos;
  }
  const size_t start = pos;
  while (pos < line.size() && !is_blank(line[pos])) {
    ++pos;
  }
  return line.substr(start, pos - start);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "$" and leading hex digits; trailing characters are ignored. No digit, or a value beyond
// 64 bits, rejects the token. The address is the low 32 bits.
std::optional<uint32_t> parse_value(std::string_view token) {
  if (token.size() < 2 || token[0] != '$') {
    return std::nullopt;
  }
  uint64_t value = 0;
  size_t digits = 0;
  for (size_t i = 1; i < token.size(); ++i) {
    const int digit = hex_digit(token[i]);
    if (digit < 0) {
      break;
    }
    if (value > (UINT64_MAX >> 4)) {
      return std::nullopt;
    }
    value = (value << 4) | static_cast<uint64_t>(digit);
    ++digits;
  }
  if (digits == 0) {
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

std::string symbol_name(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return result;
}

SymbolMap SymbolMap::parse(std::string_view text) {
  SymbolMap map;
  map.entries_.max_load_factor(1.0F);
  // About one name per line: one allocation of buckets instead of a rehash at every doubling.
  map.entries_.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    size_t pos = 0;
    const std::string_view name = next_token(line, pos);
    const std::string_view value_token = next_token(line, pos);
    if (value_token.empty()) {
      continue;
    }
    if (const std::optional<uint32_t> address = parse_value(value_token)) {
      map.entries_[symbol_name(name)].push_back(*address);
    }
  }
  return map;
}

SymbolMap SymbolMap::load(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("unable to open symbol map: " + path.string());
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return parse(text);
}

const std::vector<uint32_t>& SymbolMap::find(const std::string& name) const {
  static const std::vector<uint32_t> kAbsent;
  const auto it = entries_.find(symbol_name(name));
  return it == entries_.end() ? kAbsent : it->second;
}

std::optional<uint32_t> SymbolMap::first(const std::string& name, SymbolSpace space) const {
  for (const uint32_t address : find(name)) {
    if (in_symbol_space(address, space)) return address;
  }
  return std::nullopt;
}

uint32_t SymbolMap::require(const std::string& name, SymbolSpace space,
                            std::string_view missing_message) const {
  if (const std::optional<uint32_t> address = first(name, space)) return *address;
  throw std::runtime_error(std::string(missing_message) + name);
}

}  // namespace zorvane::assets
