// When the main loop's own test fixtures strike, as their switches give it: an object defeated
// (ZORVANE_TEST_DEFEAT) and the ship's wings broken from a frame on (ZORVANE_TEST_BROKEN_WINGS).
#pragma once

#include <cstdint>
#include <string>

namespace zorvane::app {

// "SHAPE,STRATEGY,FRAME": both symbols by name.
struct ScheduledDefeat {
  std::string shape;
  std::string strategy;
  uint64_t frame = 0;
  bool operator==(const ScheduledDefeat&) const = default;
};
// Throws "ZORVANE_TEST_DEFEAT needs SHAPE,STRATEGY,FRAME" without two distinct commas; the frame
// is read with stoull.
ScheduledDefeat parse_scheduled_defeat(const std::string& text);

// "FLAGS,FRAME": the flags in decimal, "0x" hexadecimal or leading-0 octal.
struct BrokenWings {
  uint8_t flags = 0;
  uint64_t frame = 0;
  bool operator==(const BrokenWings&) const = default;
};
// Throws "ZORVANE_TEST_BROKEN_WINGS needs FLAGS,FRAME" for an empty value or one without a comma.
BrokenWings parse_broken_wings(const std::string& text);

}  // namespace zorvane::app
