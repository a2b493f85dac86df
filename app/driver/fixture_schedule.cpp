/*
 * Splits the comma-separated text of two test switches into typed values, throwing when the commas
 * a format needs are absent.
 */
#include "app/driver/fixture_schedule.h"

#include <stdexcept>

namespace zorvane::app {

ScheduledDefeat parse_scheduled_defeat(const std::string& text) {
  const size_t first = text.find(',');
  // Without a first comma the second is npos too, so one test below covers both cases.
  const size_t second = first == std::string::npos ? first : text.find(',', first + 1);
  if (second == std::string::npos) {
    throw std::runtime_error("ZORVANE_TEST_DEFEAT needs SHAPE,STRATEGY,FRAME");
  }
  // For "A,B,120" the commas are at 1 and 3, giving "A", "B" and 120.
  return {.shape = text.substr(0, first),
          .strategy = text.substr(first + 1, second - first - 1),
          .frame = std::stoull(text.substr(second + 1))};
}

BrokenWings parse_broken_wings(const std::string& text) {
  const size_t comma = text.find(',');
  if (text.empty() || comma == std::string::npos) {
    throw std::runtime_error("ZORVANE_TEST_BROKEN_WINGS needs FLAGS,FRAME");
  }
  // Base 0 makes stoul read the prefix, so "0x10" gives 16.
  return {.flags = static_cast<uint8_t>(std::stoul(text.substr(0, comma), nullptr, 0)),
          .frame = std::stoull(text.substr(comma + 1))};
}

}  // namespace zorvane::app
