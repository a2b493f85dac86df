// What the enhanced scenery knows about each background script by its ROM name ("BG_2_2",
// "BG_COMET"): whether it is a shadowless space scene, where its landscape palette scan starts,
// where its landscape horizon lies and which library picture paints its landscape. Names are
// compared whole and case-sensitively; `ov` says the running ROM is the OV edition.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvane::render {

// The backgrounds tested for space scenes at run start, in order.
extern const std::array<std::string_view, 20> shadowless_space_background_names;
// The backgrounds that can carry a landscape; the position is the landscape number.
extern const std::array<std::string_view, 32> landscape_background_names;

bool shadowless_space_background(std::string_view name, bool ov);
// The first BG2 row of the landscape palette scan, and the base of the default horizon.
int32_t resolved_landscape_origin(std::string_view name, bool ov);
// The BG2 row of the background's own landscape horizon.
std::optional<int32_t> gameplay_landscape_horizon(std::string_view name, bool ov);
// The library index of the landscape panorama.
std::optional<uint32_t> gameplay_landscape_backdrop(std::string_view name, bool ov);

}  // namespace zorvane::render
