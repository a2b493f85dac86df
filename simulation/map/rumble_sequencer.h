// Gamepad rumble as the retail image's code asks for it: a command byte with a duration, or a
// script (a byte table in RAM) with a position. Played back once per presented video step.
#pragma once

#include <cstdint>
#include <optional>

namespace zorvane::assets {
class SymbolMap;
}

namespace zorvane::simulation {

class MapVm;

struct RumbleCommand {
  uint16_t low_frequency = 0;
  uint16_t high_frequency = 0;
  uint32_t duration_ms = 0;
  bool operator==(const RumbleCommand&) const = default;
};

class RumbleSequencer {
 public:
  static constexpr uint8_t kLoopMarker = 0x91;
  static constexpr uint8_t kEndMarker = 0x19;
  static constexpr uint32_t kStepMilliseconds = 40;

  // RUMBLE_CMD, RUMBLE_TIME, RUMBLE_INDEX and RUMBLE_TABLE exist only in the retail symbols.
  explicit RumbleSequencer(const assets::SymbolMap& symbols);

  bool available() const { return command_ != 0 && time_ != 0 && index_ != 0 && table_ != 0; }
  // One step through the console's RAM; nothing without the symbols or when disabled.
  std::optional<RumbleCommand> advance(MapVm& vm, bool enabled) const;

 private:
  uint32_t command_ = 0;  // byte: strengths of a plain command
  uint32_t time_ = 0;     // byte: steps left
  uint32_t index_ = 0;    // byte: 1-based script position, 0 for none
  uint32_t table_ = 0;    // the script's first byte
};

}  // namespace zorvane::simulation
