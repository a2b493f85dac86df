// The window's copies that frame preparation keeps in step with the settings each frame: integer
// scaling, the stereo values, the motion-blur level and the settings hash, each change resetting
// the window's temporal history as far as it must; and the temporal key's epoch.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

class Window;

inline constexpr uint64_t kFnvOffsetBasis = 0xCBF29CE484222325ull;

// 64-bit FNV-1a with each value folded as one xor-multiply step.
uint64_t fold_settings_hash(std::span<const uint64_t> values);

// The enhancement settings whose change invalidates the temporal history, in hash order.
std::vector<uint64_t> settings_hash_values(const simulation::GameSimulation& game);

// The hash of the enhancement settings while the options overlay is open; the offset basis
// while it is closed.
uint64_t frame_settings_hash(const simulation::GameSimulation& game);

struct StereoValues {
  uint32_t separation = 16;
  uint32_t convergence = 1024;
  bool operator==(const StereoValues&) const = default;
};

// STEREO_SEPARATION with 0 counting as 1, capped at 512; STEREO_CONVERGENCE at least 16.
StereoValues frame_stereo_values(uint16_t separation, uint16_t convergence);

// The clock of the time-driven effects, in seconds: the steady clock, or in a test run with
// ZORVANE_TEST_TEMPORAL_FPS the frames counted at that rate, so those effects repeat exactly.
class TemporalClock {
 public:
  explicit TemporalClock(std::optional<uint32_t> test_fps = std::nullopt) : test_fps_(test_fps) {}
  // One frame's reading.
  double seconds(uint64_t now_ns);

 private:
  std::optional<uint32_t> test_fps_;
  uint64_t frames_ = 0;
};

class WindowFrameSync {
 public:
  explicit WindowFrameSync(std::optional<uint32_t> temporal_test_fps = std::nullopt)
      : clock_(temporal_test_fps) {}

  // Integer scaling applies to every frame; the rest only to frames of the scene road, whose
  // frame time the temporal clock gives at `now_ns`.
  void apply_integer_scaling(Window& window, const simulation::GameSimulation& game);
  void apply_scene(Window& window, const simulation::GameSimulation& game, uint32_t temporal_key,
                   uint64_t now_ns);

  uint64_t temporal_epoch() const { return temporal_epoch_; }

 private:
  TemporalClock clock_;
  uint8_t motion_blur_ = 0;
  uint64_t settings_hash_ = kFnvOffsetBasis;
  uint32_t temporal_key_ = 0;
  uint64_t map_identity_ = 0;
  uint64_t temporal_epoch_ = 0;
  bool started_ = false;
};

}  // namespace zorvane::app
