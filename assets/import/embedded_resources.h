#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace zorvane::assets {

// Resource ids of the embedded set.
inline constexpr int kRetailRuntimePatch = 101;
inline constexpr int kRetailRuntimeSymbols = 102;
inline constexpr int kOvRuntimePatch = 108;
inline constexpr int kOvRuntimeSymbols = 109;

// The bytes of an embedded resource; an id this build does not carry fails with "embedded
// Zorvane asset resource is missing".
std::span<const uint8_t> embedded_asset(int id);

// The same lookup as a resource provider: an empty span for an id this build does not carry.
std::span<const uint8_t> embedded_resource(int id);

// One supported retail revision: its name, the CRC-32 of its untouched 1 MiB image, and the
// resource id of the patch that turns it into the canonical image (0 for the canonical one).
struct RetailRevision {
  std::string_view name;
  uint32_t crc32 = 0;
  uint8_t patch_id = 0;
};

using RetailRevisionTable = std::array<RetailRevision, 8>;

// The table with its CRC-32 column read from "revisions.txt" text: one line per revision, the
// CRC-32 in hexadecimal, a blank and the revision's name; blank lines and '#' lines are skipped.
// Every name must appear exactly once.
RetailRevisionTable parse_retail_revisions(std::string_view text);

// The table of this build's resource set.
RetailRevisionTable embedded_retail_revisions();

}  // namespace zorvane::assets
