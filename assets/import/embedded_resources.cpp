/*
 * Looks up embedded resources by id and builds the table of supported retail revisions. Names and
 * patch ids are compiled in; parse_retail_revisions copies those rows and fills in the CRC-32s
 * from text, matching lines by name, so the order of the lines is free. A malformed, unknown,
 * repeated or absent entry throws std::runtime_error, so a returned table has a listed checksum in
 * every row.
 */
#include "assets/import/embedded_resources.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "resources/resource_set.h"

namespace zorvane::assets {
namespace {

// The name and patch columns are fixed; only the CRC-32s come with the resource set.
constexpr RetailRevisionTable kRevisionRows = {{
    {"Zorvane (USA) (Rev 2)", 0, 0},
    {"Zorvane (Japan)", 0, 120},
    {"Zorvane (Japan) (Rev 1)", 0, 121},
    {"Zorvane (USA)", 0, 122},
    {"Zorvane (USA) (Rev 1)", 0, 123},
    {"Orbathen (Europe)", 0, 124},
    {"Orbathen (Europe) (Rev 1)", 0, 125},
    {"Orbathen (Germany)", 0, 126},
}};

[[noreturn]] void invalid_table(const std::string& why) {
  throw std::runtime_error("the retail revision table is invalid: " + why);
}

// Built by appending: GCC 12 at -O3 misreads `"\"" + std::string(...)` as an overlapping copy.
std::string quoted(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 2);
  result.push_back('"');
  result.append(text);
  result.push_back('"');
  return result;
}

std::string_view trim(std::string_view text) {
  // The carriage return is included for text with CRLF line ends, because lines are split at the
  // line feed alone.
  constexpr std::string_view kBlank = " \t\r";
  const size_t first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) {
    return {};
  }
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

}  // namespace

std::span<const uint8_t> embedded_resource(int id) {
  return resources::find(id);
}

std::span<const uint8_t> embedded_asset(int id) {
  const std::span<const uint8_t> bytes = resources::find(id);
  if (bytes.empty()) {
    throw std::runtime_error("embedded Zorvane asset resource is missing");
  }
  return bytes;
}

RetailRevisionTable parse_retail_revisions(std::string_view text) {
  // The names keep pointing at string literals, so the table may outlive `text`.
  RetailRevisionTable table = kRevisionRows;
  std::array<bool, kRevisionRows.size()> seen{};
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    // A last line without a line feed leaves nothing to read and ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == '#') {
      continue;
    }
    const size_t blank = line.find_first_of(" \t");
    const std::string_view digits = line.substr(0, blank);
    // Everything after the first blank is the name, inner spaces included: "1A2B3C4D Zorvane
    // (USA)" fills row 3.
    const std::string_view name =
        blank == std::string_view::npos ? std::string_view{} : trim(line.substr(blank));
    uint32_t crc = 0;
    const auto [stop, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), crc, 16);
    // from_chars takes no 0x prefix: on "0x12" it stops at the x, short of the end, and the line
    // is refused. A value above 32 bits gives an error code.
    if (digits.empty() || error != std::errc{} || stop != digits.data() + digits.size()) {
      invalid_table("bad CRC-32 in line " + quoted(line));
    }
    size_t row = 0;
    while (row < table.size() && table[row].name != name) {
      ++row;
    }
    if (row == table.size()) {
      invalid_table("unknown revision " + quoted(name));
    }
    if (seen[row]) {
      invalid_table(quoted(name) + " is listed twice");
    }
    seen[row] = true;
    table[row].crc32 = crc;
  }
  for (size_t row = 0; row < table.size(); ++row) {
    // Without this check a revision left out of the text would keep a CRC-32 of 0.
    if (!seen[row]) {
      invalid_table(quoted(table[row].name) + " is missing");
    }
  }
  return table;
}

RetailRevisionTable embedded_retail_revisions() {
  const std::span<const uint8_t> text = resources::revision_crc_text();
  return parse_retail_revisions({reinterpret_cast<const char*>(text.data()), text.size()});
}

}  // namespace zorvane::assets
