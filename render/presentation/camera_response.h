// The picture's reaction to the game: the view shakes when the player's health drops and kicks
// back when the player fires. Fed once per presented frame; the pose it produces is applied by
// the camera warp (CPU) or the GPU effects chain.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_set>

namespace zorvane::render {

// Rotations in radians about the view's first, second and third axis.
struct CameraResponsePose {
  double x = 0;
  double y = 0;
  double z = 0;  // the response itself never turns about the view axis

  bool operator==(const CameraResponsePose&) const = default;
};

// Turns each frame's list of live shot ids into a count of frames on which a new shot appeared.
class CameraShotTracker {
 public:
  // The firing count of `stream`; the first observation of a stream counts nothing.
  uint64_t observe(uint64_t stream, std::span<const uint64_t> shot_ids);

  const std::unordered_set<uint64_t>& previous_shots() const { return previous_shots_; }
  uint64_t firing_frames() const { return firing_frames_; }

 private:
  std::unordered_set<uint64_t> previous_shots_;
  uint64_t stream_ = 0;
  uint64_t firing_frames_ = 0;
  bool valid_ = false;
};

// Shake amplitude by level 0-3, radians.
inline constexpr std::array<double, 4> kShakeAmplitude{0, 0.006, 0.012, 0.024};
// Kick amplitude by level 0-3, radians.
inline constexpr std::array<double, 4> kKickAmplitude{0, 0.004, 0.01, 0.02};

class CameraResponse {
 public:
  // `mode` bits 0-1 shake level, 2-3 kick level. A new stream or mode, a non-finite time, time
  // running backwards or a gap above a second (unless paused) restarts and gives a zero pose.
  // While paused the pose is frozen and the running effects resume from the same phase.
  CameraResponsePose update(double time, uint64_t stream, uint32_t mode, uint32_t health,
                            uint64_t firing_count, bool paused);

  double impact_strength() const { return impact_strength_; }
  double recoil_strength() const { return recoil_strength_; }
  const CameraResponsePose& pose() const { return pose_; }

 private:
  void restart(double time, uint64_t stream, uint32_t mode, uint32_t health, uint64_t firing_count);

  double last_time_ = -1;
  double impact_start_ = -1;
  double recoil_start_ = -1;
  double impact_strength_ = 0;
  double recoil_strength_ = 0;
  uint64_t stream_ = 0;
  uint64_t shots_ = 0;
  uint32_t mode_ = 0;
  uint32_t health_ = 0;
  CameraResponsePose pose_{};
};

}  // namespace zorvane::render
