/*
 * Answers what scenery a background gets from constant tables keyed by name and edition. The
 * numeric queries share one path: lookup finds the row through find, picks the column by `ov` and
 * turns the missing mark into an empty optional. The origin query then fills in a default, while
 * the horizon and backdrop queries hand the empty result on. The space test searches a plain name
 * list instead, after deciding one name by edition alone. Nothing here changes at run time, so
 * calls may come in any order.
 */
#include "render/backdrops/background_names.h"

#include <algorithm>
#include <span>

namespace zorvane::render {

namespace {

// Has to be negative, since 0 is a real value in these tables: BG_7_3 uses backdrop 0 in the OV
// edition.
constexpr int32_t kNone = -1;

// One name's value in each edition; kNone where the edition has none.
struct EditionValues {
  std::string_view name;
  int32_t retail;
  int32_t ov;
};

// The first matching row wins, so a repeated name further down a table would have no effect. The
// pointer leads into the table itself and needs no release.
const EditionValues* find(std::span<const EditionValues> table, std::string_view name) {
  const auto it = std::find_if(table.begin(), table.end(),
                               [&](const EditionValues& row) { return row.name == name; });
  return it == table.end() ? nullptr : &*it;
}

// An unknown name and a known name without a value in this edition both come back empty. In the
// horizon table BG_1_5 gives 376 for retail but nothing for OV.
std::optional<int32_t> lookup(std::span<const EditionValues> table, std::string_view name,
                              bool ov) {
  const EditionValues* row = find(table, name);
  if (row == nullptr) return std::nullopt;
  const int32_t value = ov ? row->ov : row->retail;
  if (value == kNone) return std::nullopt;
  return value;
}

constexpr EditionValues kLandscapeOrigins[] = {
    {"BG_5_5", 248, 248},  {"BG_7_5", 248, 248}, {"BG_5_2", 248, 248}, {"BG_6_2", 240, 224},
    {"BG_6_4", 240, 224},  {"BG_6_6", 240, 240}, {"BG_6_5", 232, 248}, {"BG_3_5", 272, 16},
    {"BG_1_7B", 224, 224}, {"BG_6_7B", 232, 0},  {"BG_6_7C", 232, 0},
};

constexpr EditionValues kLandscapeHorizons[] = {
    {"BG_2_2", 416, 408},    {"BG_1_5", 376, kNone},  {"BG_2_5", 376, 200},
    {"BG_3_6", 376, 200},    {"BG_3_5", 392, 136},    {"BG_1_6A", 360, kNone},
    {"BG_3_7A", 360, kNone}, {"BG_1_7B", 360, kNone}, {"BG_6_2", kNone, 352},
    {"BG_5_4", kNone, 352},  {"BG_6_4", kNone, 352},  {"BG_6_6", kNone, 352},
    {"BG_5_5", kNone, 360},  {"BG_7_5", kNone, 360},  {"BG_6_5", kNone, 336},
    {"BG_6_7C", kNone, 132}, {"BG_6_7B", kNone, 112},
};

// The values are positions in enhanced_backdrop_assets, so reordering that list changes the
// pictures chosen here.
constexpr EditionValues kLandscapeBackdrops[] = {
    {"BG_1_1C", 8, 8},      {"BG_2_3A", 12, 12},     {"BG_3_3A", 13, 13},
    {"BG_1_6A", 9, 9},      {"BG_3_7A", 9, 9},       {"BG_3_1C", 1, 1},
    {"BG_3_5", 16, 16},     {"BG_2_2", 28, 28},      {"BG_2_5", 28, 28},
    {"BG_3_6", 28, 28},     {"BG_1_7B", 9, kNone},   {"BG_TRAINING", 8, kNone},
    {"BG_1_5", 28, kNone},  {"BG_COMET", kNone, 22}, {"BG_6_7B", kNone, 31},
    {"BG_6_7C", kNone, 28}, {"BG_7_1", kNone, 8},    {"BG_7_2", kNone, 10},
    {"BG_6_2", kNone, 15},  {"BG_5_1", kNone, 11},   {"BG_6_1", kNone, 11},
    {"BG_5_5", kNone, 9},   {"BG_7_5", kNone, 9},    {"BG_7_3", kNone, 0},
    {"BG_7_4", kNone, 0},   {"BG_5_4", kNone, 17},   {"BG_6_4", kNone, 2},
    {"BG_6_5", kNone, 27},  {"BG_6_6", kNone, 37},
};

constexpr int32_t kDefaultLandscapeOrigin = 232;
constexpr std::string_view kTraining = "BG_TRAINING";

}  // namespace

const std::array<std::string_view, 20> shadowless_space_background_names{
    "BG_1_2", "BG_1_4",  "BG_1_14", "BG_1_5",  "BG_2_2",   "BG_2_4",      "BG_2_5",
    "BG_3_2", "BG_3_4B", "BG_3_4D", "BG_3_6",  "BG_3_7C",  "BG_5_1I",     "BG_5_1E",
    "BG_5_3", "BG_6_3",  "BG_6_7A", "BG_6_7C", "BG_COMET", "BG_TRAINING",
};

const std::array<std::string_view, 32> landscape_background_names{
    "BG_1_1C", "BG_TRAINING", "BG_2_3A", "BG_1_6A", "BG_3_7A", "BG_3_3A", "BG_3_5",  "BG_3_1C",
    "BG_1_4",  "BG_7_1",      "BG_7_2",  "BG_7_3",  "BG_7_4",  "BG_5_4",  "BG_5_1",  "BG_6_1",
    "BG_6_5",  "BG_6_2",      "BG_6_4",  "BG_5_5",  "BG_7_5",  "BG_6_6",  "BG_5_2",  "BG_1_14",
    "BG_1_7B", "BG_COMET",    "BG_2_2",  "BG_2_5",  "BG_3_6",  "BG_1_5",  "BG_6_7C", "BG_6_7B",
};

bool shadowless_space_background(std::string_view name, bool ov) {
  // The training background counts as space only in the OV edition.
  if (name == kTraining) return ov;
  // The training name has already returned, so its entry in the list cannot make it a space scene
  // in the retail edition.
  return std::find(shadowless_space_background_names.begin(),
                   shadowless_space_background_names.end(),
                   name) != shadowless_space_background_names.end();
}

int32_t resolved_landscape_origin(std::string_view name, bool ov) {
  return lookup(kLandscapeOrigins, name, ov).value_or(kDefaultLandscapeOrigin);
}

std::optional<int32_t> gameplay_landscape_horizon(std::string_view name, bool ov) {
  return lookup(kLandscapeHorizons, name, ov);
}

std::optional<uint32_t> gameplay_landscape_backdrop(std::string_view name, bool ov) {
  const std::optional<int32_t> index = lookup(kLandscapeBackdrops, name, ov);
  // Tests for presence, not for zero, so picture 0 gets through; the missing mark never reaches
  // the unsigned cast, which would make it a huge index.
  if (!index) return std::nullopt;
  return static_cast<uint32_t>(*index);
}

}  // namespace zorvane::render
