// The window's copies that frame preparation keeps in step with the settings each frame: integer
// scaling, the stereo values, the motion-blur level and the settings hash, each change resetting
// the window's temporal history as far as it must; and the temporal key's epoch.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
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

// A test run's switches that ask for the temporal inputs whatever the settings say.
struct TemporalSwitches {
  bool inputs = false;               // ZORVANE_TEST_TEMPORAL_INPUTS
  bool motion_blur_capture = false;  // ZORVANE_TEST_MOTION_BLUR_CAPTURE
  bool motion_blur_live = false;     // ZORVANE_TEST_MOTION_BLUR_LIVE
  bool taa = false;                  // ZORVANE_TEST_TAA
};

struct TemporalInputsFrame {
  TemporalSwitches switches{};
  bool gpu_renderer = false;  // the window's renderer mode is GPU
  uint8_t motion_blur = 0;    // MOTION_BLUR
  uint8_t fsr1_mode = 0;      // the window's FSR1 mode this frame
  bool native_gpu_enabled = false;
  bool taa_setting = false;  // AA_TYPE 4 with anti-aliasing on
};

// The frame prepares motion vectors and history for the window's TAA, FSR1 and motion blur.
bool temporal_inputs_wanted(const TemporalInputsFrame& frame);

// The frame's scene-road values beyond the game's.
struct SceneSyncFrame {
  uint32_t temporal_key = 0;
  uint64_t now_ns = 0;  // the temporal clock's reading
  uint8_t fsr1_mode = 0;
  bool native_gpu_enabled = false;
};

class WindowFrameSync {
 public:
  explicit WindowFrameSync(std::optional<uint32_t> temporal_test_fps = std::nullopt,
                           TemporalSwitches temporal_switches = {})
      : clock_(temporal_test_fps), temporal_switches_(temporal_switches) {}

  // Integer scaling applies to every frame; the rest only to frames of the scene road.
  void apply_integer_scaling(Window& window, const simulation::GameSimulation& game);
  void apply_scene(Window& window, const simulation::GameSimulation& game,
                   const SceneSyncFrame& frame);

  uint64_t temporal_epoch() const { return temporal_epoch_; }
  // Whether this frame prepares the temporal inputs, and how many frames have so far.
  bool temporal_inputs() const { return temporal_inputs_; }
  uint64_t temporal_frame_index() const { return temporal_frame_index_; }

 private:
  // A change of the answer, and while the inputs are wanted a change of the scene they follow,
  // drops the window's temporal history.
  void apply_temporal_inputs(Window& window, const simulation::GameSimulation& game,
                             const SceneSyncFrame& frame);

  TemporalClock clock_;
  TemporalSwitches temporal_switches_;
  bool temporal_inputs_ = false;
  uint64_t temporal_frame_index_ = 0;
  std::optional<std::pair<uint64_t, uint32_t>> temporal_scene_;  // map identity, temporal key
  uint8_t motion_blur_ = 0;
  uint64_t settings_hash_ = kFnvOffsetBasis;
  uint32_t temporal_key_ = 0;
  uint64_t map_identity_ = 0;
  uint64_t temporal_epoch_ = 0;
  bool started_ = false;
};

}  // namespace zorvane::app
